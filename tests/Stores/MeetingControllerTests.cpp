// The meeting controller's records, selection, saving and the meeting monitor.
#include "FileFaults.h"
#include "MeetingControllerFixture.h"

#include "Services/CalendarServiceTypes.h"
#include "Support/Json.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

// Expected saveError text after a failed write. Several tests compare it exactly, so any change to
// the controller's wording must be copied here.
const QString kSaveFailed = QStringLiteral("会議記録を保存できませんでした。内容は画面に保持しています。空き容量・アク"
                                           "セス権を確認して再保存するか、テキストを書き出してください。");
// Expected saveError text after a failed history load. Unlike the save message, a later successful
// save leaves it in place, and only a successful reload clears it.
const QString kLoadFailed = QStringLiteral("会議記録を読み込めませんでした。保存フォルダのアクセス権とJSONファイルを確"
                                           "認してください。既存ファイルは変更していません。");

} // namespace

using MeetingControllerTest = MeetingControllerFixture;

// The autosave delay runs from the first unsaved change, not from the last one. A change at 0.5 s
// joins the pending save, which fires at 1.0 s in total. At 0.99 s the file still holds empty
// notes, and the next 0.01 s writes both edits together.
TEST_F(MeetingControllerTest, AutosaveRunsOneSecondAfterTheFirstChangeAndSaveCancelsIt)
{
    const MeetingRecord r = storeRecord(meeting(1));
    MeetingController &c = make();
    QSignalSpy records(&c, &MeetingController::recordsChanged);

    c.updateNotes(QStringLiteral("一"), r.id);
    clock.advance(0.5);
    c.updateNotes(QStringLiteral("一二"), r.id);
    // Each updateNotes emits recordsChanged, including one made while a save is already pending.
    EXPECT_EQ(records.count(), 2);
    clock.advance(0.49);
    EXPECT_EQ(stored().first().notes, QString()); // the later change joined the pending save
    clock.advance(0.01);
    EXPECT_EQ(stored().first().notes, QStringLiteral("一二"));

    // A new change starts a new delay; an explicit save cancels it.
    c.updateNotes(QStringLiteral("三"), r.id);
    // The only pending sleep is the autosave delay started by this change, so the earlier delay is
    // gone once it has fired.
    EXPECT_EQ(clock.pendingSleeps().size(), 1u);
    EXPECT_TRUE(TestSupport::run(c.save()));
    // Settling lets the cancelled autosave task end, so its sleep leaves the clock's pending list.
    ManualClock::settle();
    EXPECT_TRUE(clock.pendingSleeps().empty());
    EXPECT_EQ(stored().first().notes, QStringLiteral("三"));

    // Unknown ids change nothing.
    c.updateNotes(QStringLiteral("x"), Fixtures::id(999));
    // An id that matches no record must not start an autosave delay.
    EXPECT_TRUE(clock.pendingSleeps().empty());
}

TEST_F(MeetingControllerTest, RecordsAreWrittenOnTheWriterThreadAndAChangeDuringTheWriteIsKept)
{
    // The fixture then runs writes on a separate writer thread instead of inline, so a save can
    // still be in flight while the test edits.
    threadedWrites = true;
    const MeetingRecord r = storeRecord(meeting(1));
    MeetingController &c = make();
    c.updateNotes(QStringLiteral("一"), r.id);
    QCoro::Task<bool> first = c.save();
    // The records to write were taken when the save began; this change comes after.
    c.updateNotes(QStringLiteral("二"), r.id);
    // The second save queues behind the first and writes the later edit, so the file ends with the
    // second note and nothing stays dirty.
    QCoro::Task<bool> second = c.save();  // waits for the first
    EXPECT_TRUE(TestSupport::run(std::move(first)));
    EXPECT_TRUE(TestSupport::run(std::move(second)));
    EXPECT_FALSE(c.hasUnsavedChanges());
    EXPECT_EQ(stored().first().notes, QStringLiteral("二"));

    c.updateNotes(QStringLiteral("三"), r.id);
    QCoro::Task<bool> third = c.save();
    c.updateNotes(QStringLiteral("四"), r.id);
    EXPECT_TRUE(TestSupport::run(std::move(third)));
    // The edit made after the third save took its snapshot keeps the controller dirty, even though
    // that save succeeded.
    EXPECT_TRUE(c.hasUnsavedChanges());  // its change started the next autosave
    EXPECT_EQ(stored().first().notes, QStringLiteral("三"));
    // Passing one second fires the autosave started by the last edit. The write completes on the
    // writer thread, so the test waits with settleUntil instead of checking at once.
    clock.advance(1);
    ASSERT_TRUE(settleUntil([&] { return !c.hasUnsavedChanges(); }));
    EXPECT_EQ(stored().first().notes, QStringLiteral("四"));
}

// open matches the event to an existing record by its shared key and refreshes that record from
// the newer copy. It moves the record to the front, selects it and switches navigation to
// meetings.
TEST_F(MeetingControllerTest, OpeningAnEventFindsOrCreatesItsRecord)
{
    // This record starts later than copyA, so ordering by start alone would not put copyA's record
    // first.
    const MeetingRecord older = storeRecord(meeting(1, 3600));
    MeetingController &c = make();

    // Copies of one meeting in two calendars share the key, and so the record.
    CalendarEvent copyA = meeting(2, -3600);
    copyA.externalUID = QStringLiteral("shared@example.com");
    CalendarEvent copyB = copyA;
    copyB.id = Fixtures::id(300);
    // A plain http link is not carried into the record: the check below expects the record to have
    // no URL at all.
    copyB.meetURL = QUrl(QStringLiteral("http://insecure.example.com"));
    copyB.title = QStringLiteral("新しい名前");
    c.open(copyA);
    ASSERT_EQ(c.records().size(), 2);
    EXPECT_EQ(c.records().first().eventID, copyA.id); // in front, although it starts earlier
    EXPECT_EQ(c.selectedID(), c.records().first().id);
    EXPECT_EQ(sceneState.navigation(), NavigationItem::meetings);
    c.open(copyB);
    ASSERT_EQ(c.records().size(), 2);
    EXPECT_EQ(c.records().first().title, QStringLiteral("新しい名前"));
    EXPECT_FALSE(c.records().first().url);
    // Both records are already on disk without a save call, so opening writes at once.
    EXPECT_EQ(stored().size(), 2);

    // The selected record has no usable URL, so joining reports an error and hands nothing to the
    // opener.
    c.joinSelectedMeeting();
    EXPECT_EQ(c.errorMessage(), QStringLiteral("有効な会議URLがありません。"));
    c.selectRecord(older.id);
    // With openSucceeds false, the fixture's opener reports failure. The URL is still handed over
    // and recorded in opened, and the browser failure message is shown.
    openSucceeds = false;
    c.joinSelectedMeeting();
    EXPECT_EQ(opened, QList<QUrl> {*older.url});
    EXPECT_EQ(c.errorMessage(), QStringLiteral("標準ブラウザで会議を開けませんでした。"));
}

// showMeetings always switches to the meetings page and calls the reveal callback. With no records
// it selects nothing, with records and no selection it selects the first one, and an existing
// selection is kept.
TEST_F(MeetingControllerTest, ShowMeetingsPicksATargetAndRevealsTheWindow)
{
    int reveals = 0;
    sceneState.setRevealMainWindow([&] { ++reveals; });
    MeetingController &empty = make();
    empty.showMeetings();
    EXPECT_FALSE(empty.selectedID());
    EXPECT_EQ(sceneState.navigation(), NavigationItem::meetings);
    EXPECT_EQ(reveals, 1);

    sceneState.selectNavigation(NavigationItem::week);
    // storeRecord makes the running controller reload its history, so these records appear without
    // building a new controller.
    const MeetingRecord a = storeRecord(meeting(1, 0));
    const MeetingRecord b = storeRecord(meeting(2, 600));
    empty.showMeetings();
    EXPECT_EQ(empty.selectedID(), b.id); // the first record: the latest start
    EXPECT_EQ(reveals, 2);
    empty.selectRecord(a.id);
    empty.showMeetings();
    EXPECT_EQ(empty.selectedID(), a.id);
}

TEST_F(MeetingControllerTest, SelectingAStandaloneRecordRefreshesItFromItsEvent)
{
    // This event belongs to the CalendarSource::sorvel() calendar. Its record is refreshed from
    // the event when selected, while the other record keeps its stored title although its event
    // was renamed.
    CalendarEvent local = Fixtures::event(Fixtures::id(50), Fixtures::id(51), CalendarSource::sorvel().id, clock.now(),
        clock.now().addingTimeInterval(60), QStringLiteral("旧"));
    const MeetingRecord standalone = storeRecord(local);
    const MeetingRecord google = storeRecord(meeting(1));
    local.title = QStringLiteral("新");
    CalendarEvent renamed = meeting(1);
    renamed.title = QStringLiteral("変更");
    addEvents({local, renamed});
    MeetingController &c = make();

    c.selectRecord(google.id);
    EXPECT_EQ(recordOf(google.id).title, google.title);
    c.selectRecord(standalone.id);
    EXPECT_EQ(recordOf(standalone.id).title, QStringLiteral("新"));
    // The files are read back to prove the refreshed title was written without an explicit save.
    const QList<MeetingRecord> files = stored();
    EXPECT_TRUE(std::any_of(files.cbegin(), files.cend(), [&](const MeetingRecord &r) {
        return r.id == standalone.id && r.title == QStringLiteral("新"); // saved at once
    }));
}

// A save writes records in list order and stops at the first failure. Here the newest record is
// written, the middle one fails, the oldest is never tried, and every unwritten record stays
// dirty.
TEST_F(MeetingControllerTest, FailedWriteStopsAtTheRecordAndKeepsTheRestDirty)
{
    MeetingController &c = make();
    c.open(meeting(1));
    c.open(meeting(2));
    c.open(meeting(3));
    // open puts each new record in front, so the list runs from meeting 3 down to meeting 1.
    const QList<MeetingRecord> records = c.records(); // 3, 2, 1
    for (const MeetingRecord &r : records)
        c.updateNotes(QStringLiteral("変更"), r.id);
    // A folder where the second record's file belongs cannot be replaced.
    ASSERT_TRUE(QDir(folder()).mkdir(UuidText::upper(records[1].id) + QStringLiteral(".json.tmp")));
    QFile::remove(folder() + u'/' + UuidText::upper(records[1].id) + QStringLiteral(".json"));
    ASSERT_TRUE(QDir(folder()).rename(UuidText::upper(records[1].id) + QStringLiteral(".json.tmp"),
        UuidText::upper(records[1].id) + QStringLiteral(".json")));

    EXPECT_FALSE(TestSupport::run(c.save()));
    EXPECT_EQ(c.saveError(), kSaveFailed);
    // Reads a record's notes straight from its file, returning a marker text when the file cannot
    // be opened. Dates in the files are encoded as seconds since 2001.
    const auto onDisk = [&](const QUuid &id) {
        QFile file(folder() + u'/' + UuidText::upper(id) + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly)
            ? decodeJson<MeetingRecord>(file.readAll(), DateEncoding::secondsSince2001).notes
            : QStringLiteral("<unreadable>");
    };
    EXPECT_EQ(onDisk(records[0].id), QStringLiteral("変更"));
    EXPECT_EQ(onDisk(records[2].id), QString()); // not tried after the failure

    // Still dirty: a reload is refused and nothing is lost.
    c.reloadHistory();
    EXPECT_EQ(c.records().size(), 3);
    EXPECT_EQ(recordOf(records[2].id).notes, QStringLiteral("変更"));
    // Removing the folder clears the fault. The retry then writes the remaining records and clears
    // saveError.
    ASSERT_TRUE(QDir(folder()).rmdir(UuidText::upper(records[1].id) + QStringLiteral(".json")));
    EXPECT_TRUE(TestSupport::run(c.save()));
    EXPECT_FALSE(c.saveError());
    EXPECT_EQ(onDisk(records[2].id), QStringLiteral("変更"));
}

TEST_F(MeetingControllerTest, AutosaveThatTheDiskRefusedKeepsTheRecordUnsavedAndTheFileWhole)
{
    const MeetingRecord r = storeRecord(meeting(1));
    MeetingController &c = make();
    const QString file = folder() + u'/' + UuidText::upper(r.id) + QStringLiteral(".json");
    QFile onDisk(file);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    const QByteArray before = onDisk.readAll();
    onDisk.close();

    // A short note: the disk has room for the old file's size, not for the new one.
    const QString notes = QStringLiteral("決定事項").repeated(200);
    c.updateNotes(notes, r.id);
    {
        // The size limit holds only within this scope. The autosave fires inside it when the clock
        // passes one second.
        const FileFaults::FileSizeLimit full(before.size());
        clock.advance(1);
    }
    EXPECT_EQ(c.saveError(), kSaveFailed);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), before);
    onDisk.close();
    // The history still decodes to the original record, so the refused write left neither a
    // partial file nor a changed one.
    EXPECT_EQ(stored(), QList<MeetingRecord>{r}); // the history still loads

    // Not marked saved: the next save, with room again, writes it.
    EXPECT_TRUE(TestSupport::run(c.save()));
    EXPECT_FALSE(c.saveError());
    EXPECT_EQ(stored().first().notes, notes);
}

// One unreadable file blocks the whole history. Nothing is shown and opening adds no record,
// although navigation still switches. A save succeeds without touching that file or clearing the
// error, and only a reload after the file is gone brings the good record back.
TEST_F(MeetingControllerTest, DamagedHistoryIsReportedLeftAloneAndBlocksNewRecords)
{
    const MeetingRecord good = storeRecord(meeting(1));
    const QString damaged = folder() + QStringLiteral("/damaged.json");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A truncated JSON object that cannot be decoded.
        file.write("{\"id\":");
    }
    MeetingController &c = make();
    EXPECT_FALSE(c.historyLoaded());
    EXPECT_EQ(c.saveError(), kLoadFailed);
    EXPECT_TRUE(c.records().isEmpty());

    c.open(meeting(2));
    EXPECT_TRUE(c.records().isEmpty());
    EXPECT_EQ(sceneState.navigation(), NavigationItem::meetings);
    // The save succeeds because the refused open left nothing to write.
    EXPECT_TRUE(TestSupport::run(c.save()));
    EXPECT_EQ(c.saveError(), kLoadFailed); // a save does not clear the load failure
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"id\":"));
    file.close();

    QFile::remove(damaged);
    c.reloadHistory();
    EXPECT_TRUE(c.historyLoaded());
    EXPECT_FALSE(c.saveError());
    EXPECT_EQ(c.records(), QList<MeetingRecord> {good});
}

namespace {

// History loads held until the test runs them: run() reads the files, deliver() hands the result to
// the controller, so a load can read the files at one moment and arrive at another.
struct HeldLoads {
    // One held load: the read function the controller supplied, the promise whose future the
    // controller awaits, and the read's result once it has run.
    struct Load {
        std::function<bool()> read;
        std::shared_ptr<QPromise<bool>> promise;
        std::optional<bool> result;
    };
    QList<std::shared_ptr<Load>> loads;

    // Returns a reader for the fixture. Each call stores the read, starts a promise and returns
    // its future, and no file is read until run or deliver is called.
    std::function<QFuture<bool>(std::function<bool()>)> reader()
    {
        return [this](std::function<bool()> read) {
            // The promise is held by a shared pointer so that the Load and the returned future
            // outlive the lambda call.
            auto load = std::make_shared<Load>(Load{std::move(read), std::make_shared<QPromise<bool>>(), {}});
            load->promise->start();
            loads.append(load);
            return load->promise->future();
        };
    }
    // The load asked for last (a load that changed the list also hands the old list over to be let go of).
    qsizetype latest() const { return loads.size() - 1; }
    // Runs the read now and keeps its result. This lets the files be read at one moment and the
    // result reach the controller later.
    void run(qsizetype i) { loads[i]->result = loads[i]->read(); }
    // If the read has not run yet, delivering runs it first, then publishes the result and
    // finishes the promise.
    void deliver(qsizetype i)
    {
        if (!loads[i]->result)
            run(i);
        loads[i]->promise->addResult(*loads[i]->result);
        loads[i]->promise->finish();
        // Two event-loop passes let the future's continuation and the controller's queued
        // follow-up work run before the test checks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MeetingControllerTest, TheHistoryShowsWhenItsLoadIsDoneAndAnOvertakenLoadIsDropped)
{
    HeldLoads held;
    reader = held.reader();
    const MeetingRecord first = storeRecord(meeting(1));
    MeetingController &c = make();
    QSignalSpy records(&c, &MeetingController::recordsChanged);
    // Building the controller asks for exactly one load, and the history stays empty until that
    // load is delivered.
    ASSERT_EQ(held.loads.size(), 1);
    EXPECT_FALSE(c.historyLoaded());
    EXPECT_TRUE(c.records().isEmpty());
    // This load reads the files before the second record exists, so its result is stale once the
    // second record is stored.
    held.run(0); // reads the one file there is

    const MeetingRecord second = storeRecord(meeting(2, 600)); // reloads: a second load
    ASSERT_EQ(held.loads.size(), 2);
    held.deliver(1);
    EXPECT_TRUE(c.historyLoaded());
    EXPECT_EQ(c.records(), (QList<MeetingRecord>{second, first}));
    // Delivering the newer load emits recordsChanged exactly once.
    EXPECT_EQ(records.count(), 1);

    // The first load arrives late with what it read before: it is dropped.
    held.deliver(0);
    EXPECT_EQ(c.records(), (QList<MeetingRecord>{second, first}));
    EXPECT_EQ(records.count(), 1);

    // A load that finds the files as shown announces nothing.
    c.reloadHistory();
    held.deliver(held.latest());
    // The reload found the files just as they are shown, so no extra recordsChanged is emitted.
    EXPECT_EQ(records.count(), 1);

    // A failed load keeps the list and says so.
    QFile damaged(folder() + QStringLiteral("/damaged.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"id\":");
    damaged.close();
    c.reloadHistory();
    held.deliver(held.latest());
    // A failed reload turns historyLoaded back to false and sets the load message, but keeps the
    // records already shown.
    EXPECT_FALSE(c.historyLoaded());
    EXPECT_EQ(c.saveError(), kLoadFailed);
    EXPECT_EQ(c.records(), (QList<MeetingRecord>{second, first}));
}

// A machine with one or two cores has as few threads in the shared pool, and that pool may be
// busy: loads of the history, two at once among them, still finish there.
TEST_F(MeetingControllerTest, HistoryLoadsFinishWithTheSharedPoolDownToOneThread)
{
    // The fixture now runs history reads on pool threads instead of inline.
    threadedReads = true;
    QList<MeetingRecord> written;
    for (int n = 1; n <= 6; ++n)
        written.prepend(storeRecord(meeting(n, 3600.0 * n)));
    QThreadPool *shared = QThreadPool::globalInstance();
    const int threadsBefore = shared->maxThreadCount();
    // The scope guard restores the pool's thread count even if an assertion leaves the test early.
    const auto restore = qScopeGuard([&] { shared->setMaxThreadCount(threadsBefore); });
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        shared->setMaxThreadCount(threads);
        MeetingController &first = make();
        // A second controller on the same dependencies reads the same folder. Its explicit
        // reloadHistory puts a second load into the pool while the first controller's load runs.
        MeetingController second(dependencies());
        second.reloadHistory();
        const bool loaded = settleUntil([&] { return first.historyLoaded() && second.historyLoaded(); });
        // Loads stuck in the pool would hold its threads for good: more threads let them end before
        // the test does.
        shared->setMaxThreadCount(threadsBefore);
        ASSERT_TRUE(loaded) << "a history load never finished";
        EXPECT_EQ(first.records(), written);
        EXPECT_EQ(second.records(), written);
        // Destroying the fixture's controller lets the next make build a fresh one for the next
        // thread count.
        controller.reset();
    }
}

// Records edited or opened while a load is in flight keep their local state. Records untouched
// locally take what the load read from the files.
TEST_F(MeetingControllerTest, ChangesMadeWhileTheHistoryLoadsWinOverWhatItRead)
{
    HeldLoads held;
    reader = held.reader();
    const MeetingRecord kept = storeRecord(meeting(1));
    const MeetingRecord edited = storeRecord(meeting(2, 600));
    MeetingController &c = make();
    held.deliver(0);
    ASSERT_TRUE(c.historyLoaded());

    // The files change elsewhere; a load reads them while this program edits one of the notes and
    // opens a new one.
    MeetingRecord elsewhere = kept;
    elsewhere.notes = QStringLiteral("他のパソコンで追記");
    // The files are changed through a separate MeetingRepository on the same folder, not through
    // the controller.
    MeetingRepository(folder()).save(elsewhere);
    MeetingRecord stale = edited;
    stale.notes = QStringLiteral("古い内容");
    MeetingRepository(folder()).save(stale);
    c.reloadHistory();
    const qsizetype load = held.latest();
    // The read happens before the local edit and the open, so its result holds stale notes for one
    // record and lacks the new one.
    held.run(load);
    c.updateNotes(QStringLiteral("この場で編集"), edited.id);
    c.open(meeting(3, 1200));
    ASSERT_EQ(c.records().size(), 3);
    const QUuid opened = c.records().first().id;
    held.deliver(load);

    EXPECT_TRUE(c.historyLoaded());
    ASSERT_EQ(c.records().size(), 3);
    // The record opened during the load stays in front after the merge.
    EXPECT_EQ(c.records()[0].id, opened);
    EXPECT_EQ(recordOf(edited.id).notes, QStringLiteral("この場で編集"));
    EXPECT_EQ(recordOf(kept.id).notes, elsewhere.notes);
    EXPECT_TRUE(TestSupport::run(c.save()));
    // Saving afterwards makes the files match the merged list exactly.
    EXPECT_EQ(stored(), c.records());
}

// reloadRecords merges per record. It replaces changed records, places moved or new ones by start,
// removes the given ids and ignores unknown ones, and emits recordsChanged only when the shown
// list differs.
TEST_F(MeetingControllerTest, NotesWrittenByTheSyncReplaceOnlyThemselves)
{
    const MeetingRecord early = storeRecord(meeting(1, -7200));
    const MeetingRecord middle = storeRecord(meeting(2, -3600));
    const MeetingRecord late = storeRecord(meeting(3));
    // Copies a record with its start moved by the given seconds and its notes replaced.
    const auto changed = [](MeetingRecord r, double startShift, const QString &notes) {
        r.start = r.start.addingTimeInterval(startShift);
        r.notes = notes;
        return r;
    };
    MeetingRecord added(meeting(4, -5400));
    added.notes = QStringLiteral("新しいメモ");
    struct Case {
        const char *name;
        QList<MeetingRecord> written;
        QList<QUuid> removed;
        QList<MeetingRecord> shown;
    };
    // Moving early by 7300 s takes its start from -7200 to +100, after late at 0, so it goes
    // first. The added record at -5400 falls between middle at -3600 and early at -7200.
    const Case cases[] = {
        {"a note changed in place", {changed(middle, 0, QStringLiteral("追記"))}, {},
         {late, changed(middle, 0, QStringLiteral("追記")), early}},
        {"a note whose start moved takes its place by start", {changed(early, 7300, QStringLiteral("移動"))}, {},
         {changed(early, 7300, QStringLiteral("移動")), late, middle}},
        {"a new note joins by its start", {added}, {}, {late, middle, added, early}},
        {"a removed note leaves", {}, {middle.id}, {late, early}},
        {"a removed note that is not shown changes nothing", {}, {Fixtures::id(999)}, {late, middle, early}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MeetingController &c = make();
        ASSERT_EQ(c.records(), (QList<MeetingRecord>{late, middle, early}));
        QSignalSpy records(&c, &MeetingController::recordsChanged);
        c.reloadRecords(k.written, k.removed);
        EXPECT_EQ(c.records(), k.shown);
        // A signal is expected only when the resulting list differs from the starting list.
        const bool same = k.shown == QList<MeetingRecord>{late, middle, early};
        EXPECT_EQ(records.count(), same ? 0 : 1);
    }

    // A note with changes not yet written keeps them.
    MeetingController &c = make();
    c.updateNotes(QStringLiteral("未保存"), middle.id);
    // A record with unsaved changes ignores both a synced replacement and a synced removal.
    c.reloadRecords({changed(middle, 0, QStringLiteral("同期"))}, {});
    EXPECT_EQ(recordOf(middle.id).notes, QStringLiteral("未保存"));
    c.reloadRecords({}, {middle.id});
    EXPECT_EQ(recordOf(middle.id).notes, QStringLiteral("未保存"));
}

TEST_F(MeetingControllerTest, ObservedFieldsNotifyOnlyOnRealChanges)
{
    MeetingController &c = make();
    QSignalSpy closing(&c, &MeetingController::isClosingChanged);
    QSignalSpy selected(&c, &MeetingController::selectedIDChanged);
    // Setting a value equal to the current one emits no notification.
    c.setIsClosing(false);
    c.setSelectedID(std::nullopt);
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(selected.count(), 0);
    c.setIsClosing(true);
    c.setIsClosing(true);
    c.setSelectedID(Fixtures::id(5));
    c.setSelectedID(Fixtures::id(5));
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(selected.count(), 1);
    // The selected id matches no record, so selectedRecord is empty.
    EXPECT_FALSE(c.selectedRecord());
}

TEST_F(MeetingControllerTest, TranscriptionNeedsTheCloudCapability)
{
    // Each make builds a fresh controller. Only after signing in with the second capability string
    // can that controller transcribe, while the first string is not enough.
    EXPECT_FALSE(make().canTranscribe());
    signIn({QStringLiteral("managed-openai")});
    EXPECT_FALSE(make().canTranscribe());
    signIn({QStringLiteral("managed-deepgram")});
    EXPECT_TRUE(make().canTranscribe());
}

// MARK: - Monitor

TEST_F(MeetingControllerTest, MonitorOpensADueMeetingOnceWithinItsWindow)
{
    // With automatic transcription on, the monitor opens the due meeting, flags it as presented
    // automatically, selects it, saves it and starts recording.
    defaults->setValue(QStringLiteral("meetingAutoTranscribe"), true);
    const CalendarEvent due = meeting(1, -100);
    // The later meeting is left alone by the check at 25 s and opened by the check at 35 s, so it
    // counts as due only once the clock is past 30 s.
    const CalendarEvent later = meeting(2, 30);
    addEvents({due, later});
    MeetingController &c = make();
    c.startMonitoring();
    // Starting the monitor a second time adds no second monitor.
    c.startMonitoring(); // one monitor only
    ASSERT_TRUE(settleUntil([&] { return !c.records().isEmpty(); }));

    ASSERT_EQ(c.records().size(), 1);
    const MeetingRecord opened = c.records().first();
    EXPECT_EQ(opened.eventID, due.id);
    EXPECT_TRUE(opened.wasPresentedAutomatically);
    EXPECT_EQ(c.selectedID(), opened.id);
    EXPECT_EQ(sceneState.navigation(), NavigationItem::meetings);
    EXPECT_EQ(stored().size(), 1);
    ASSERT_TRUE(settleUntil([&] { return c.captureState() == MeetingController::CaptureState::recording; }));
    EXPECT_EQ(c.activeID(), opened.id);
    // Stopping the capture keeps a running recording from blocking the automatic start for the
    // next meeting.
    TestSupport::run(c.stop());

    // The second meeting is opened by the check that sees it due, not earlier; the first never again.
    c.selectRecord(opened.id);
    clock.advance(25);
    EXPECT_EQ(c.records().size(), 1);
    clock.advance(10);
    ASSERT_EQ(c.records().size(), 2);
    EXPECT_EQ(c.records().first().eventID, later.id);
    // Two starts in total: the second meeting's transcription was started automatically as well.
    EXPECT_EQ(capture->starts, 2);
    // A further minute opens neither meeting again, and no more captures start.
    clock.advance(60);
    EXPECT_EQ(c.records().size(), 2);
    EXPECT_EQ(capture->starts, 2);

    // One monitor, one refresh check; the monitor's own sleeps only.
    std::vector<std::chrono::milliseconds> sleeps = clock.pendingSleeps();
    std::erase(sleeps, std::chrono::milliseconds(1000));
    std::erase(sleeps, std::chrono::milliseconds(200));
    std::erase(sleeps, std::chrono::milliseconds(30000));
    // Once the 1 s, 200 ms and 30 s sleeps are erased, exactly two remain, so the doubled
    // startMonitoring did not add a second monitor loop.
    EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(MeetingControllerTest, MonitorReusesAHandOpenedRecordAndSurvivesARestart)
{
    const CalendarEvent upcoming = meeting(1, 20);
    addEvents({upcoming});
    MeetingController &first = make();
    // The record opened by hand is reused when the meeting becomes due: the monitor flags it
    // instead of adding a new record.
    first.open(upcoming);
    const QUuid id = first.records().first().id;
    first.startMonitoring();
    clock.advance(25);
    ASSERT_EQ(first.records().size(), 1);
    EXPECT_TRUE(recordOf(id).wasPresentedAutomatically);
    EXPECT_EQ(capture->starts, 0); // automatic transcription is off by default

    // A new controller reads the presented flag from the file.
    controller.reset();
    MeetingController &second = make();
    second.startMonitoring();
    // The second controller reads the presented flag from the file, so the due meeting is not
    // presented again and nothing is selected.
    clock.advance(6);
    EXPECT_FALSE(second.selectedID());
}

TEST_F(MeetingControllerTest, MonitorSettingsAndWhatItReports)
{
    struct Case {
        const char *name;
        QVariant autoOpen;
        bool twoDue;
        bool capturing;
        int records;
        std::optional<QString> message;
    };
    const QString several
        = QStringLiteral("複数の会議が同時に始まります。参加する会議ノートを選んで文字起こしを開始してください。");
    const QString busy = QStringLiteral(
        "別の会議の文字起こしを継続しています。切り替える場合は、いったん停止してからこの会議で開始してください。");
    // An unset meetingAutoOpen opens meetings, and the text "no" still opens one. Two due meetings
    // are both opened with a prompt to pick one and no automatic start. A running capture opens
    // the due meeting and shows the busy message instead of switching.
    const Case cases[] = {
        {"auto open off", false, false, false, 0, std::nullopt},
        {"auto open as text", QStringLiteral("no"), false, false, 1, std::nullopt},
        {"two due", QVariant(), true, false, 2, several},
        {"capture running", QVariant(), false, true, 2, busy},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        controller.reset();
        // Each case starts with an empty folder, no events, a reset store and cleared defaults, so
        // nothing carries over between cases.
        QDir(folder()).removeRecursively();
        service->stored.events.clear();
        resetStore();
        defaults->clear();
        defaults->setValue(QStringLiteral("meetingAutoTranscribe"), true);
        if (cs.autoOpen.isValid())
            defaults->setValue(QStringLiteral("meetingAutoOpen"), cs.autoOpen);
        QList<CalendarEvent> events {meeting(1, -5)};
        if (cs.twoDue)
            events.append(meeting(2, -5));
        addEvents(events);
        MeetingController &c = make();
        if (cs.capturing) {
            c.open(createLocalEvent(QStringLiteral("進行中")));
            TestSupport::run(c.start());
            ASSERT_EQ(c.captureState(), MeetingController::CaptureState::recording);
        }
        const int startsBefore = capture->starts;
        c.startMonitoring();
        ManualClock::settle();
        settleUntil([&] { return c.records().size() >= cs.records; });
        EXPECT_EQ(c.records().size(), cs.records);
        EXPECT_EQ(c.errorMessage(), cs.message);
        // A transcription starts only in the case that opens exactly one record. The
        // capture-running case also shows two records but starts nothing new.
        EXPECT_EQ(capture->starts, startsBefore + (cs.records == 1 ? 1 : 0));
        if (cs.twoDue) {
            // Equal starts: the smaller id text comes first and is selected.
            EXPECT_EQ(c.selectedID(), c.records()[1].id);
            EXPECT_EQ(c.records()[1].eventID, Fixtures::id(101));
            for (const MeetingRecord &r : c.records())
                EXPECT_TRUE(r.wasPresentedAutomatically);
        }
        // prepareToQuit ends the controller's tasks before the next case resets it.
        TestSupport::run(c.prepareToQuit());
    }
}

TEST_F(MeetingControllerTest, SleepStopsCaptureAndQuitRemovesTheObserver)
{
    MeetingController &c = make();
    c.open(meeting(1));
    c.startMonitoring();
    TestSupport::run(c.start());
    ASSERT_EQ(c.captureState(), MeetingController::CaptureState::recording);
    // A sleep notice stops the active capture. The stop completes asynchronously, so the test
    // waits for the idle state.
    sleepNotifier.announceSleep();
    ASSERT_TRUE(settleUntil([&] { return c.captureState() == MeetingController::CaptureState::idle; }));
    EXPECT_EQ(capture->stops, 1);

    ASSERT_TRUE(TestSupport::run(c.prepareToQuit()));
    const int stops = capture->stops;
    // After prepareToQuit, sleep notices no longer reach the capture.
    sleepNotifier.announceSleep();
    ManualClock::settle();
    EXPECT_EQ(capture->stops, stops);
    // The controller is closing, so starting the monitor schedules no sleeps.
    c.startMonitoring(); // closing: nothing starts
    EXPECT_TRUE(clock.pendingSleeps().empty());
}
