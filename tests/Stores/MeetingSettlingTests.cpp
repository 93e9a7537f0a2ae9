// Titles and calendar write-back, the support cycle, quit, sign-out and export.
#include "MeetingControllerFixture.h"

#include "Models/MeetingCaptureError.h"
#include "Services/CalendarServiceTypes.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>

namespace {

using State = MeetingController::CaptureState;

// A linear search over store.events() that returns the address of the matching element, or
// nullptr. Callers dereference the result directly, so they rely on the event still existing.
const CalendarEvent *eventWithID(const AppStore &store, const QUuid &id)
{
    for (const CalendarEvent &e : store.events())
        if (e.id == id)
            return &e;
    return nullptr;
}

} // namespace

// Unlike MeetingJobsTest, there is no setup override here; each test calls make itself.
class MeetingSettlingTest : public MeetingControllerFixture {
protected:
    // A meeting of the built-in calendar with a record, selected.
    QUuid localMeeting(const QString &title = QStringLiteral("社内"))
    {
        // The event is kept in local so tests can look it up by local.id and check what was
        // written back to the calendar.
        local = createLocalEvent(title, 600);
        controller->open(local);
        return *controller->selectedID();
    }

    CalendarEvent local;
};

TEST_F(MeetingSettlingTest, TitleEditsAreCutAndWrittenBackAfterTheAutosave)
{
    make();
    // The comma operator opens meeting(1) first, then reads the selected id.
    const QUuid google = (controller->open(meeting(1)), *controller->selectedID());
    // The title of this event, from meeting(1), cannot be edited; the record keeps 会議1.
    controller->editTitle(QStringLiteral("無視"), google);
    EXPECT_EQ(recordOf(google).title, QStringLiteral("会議1"));

    const QUuid id = localMeeting();
    // 150 characters with a leading space. The stored title is the first 100, with the space kept,
    // so edits are cut but not trimmed.
    const QString pasted = QStringLiteral(" ") + QString(149, u'名');
    controller->editTitle(pasted, id);
    EXPECT_EQ(recordOf(id).title, pasted.left(100));
    EXPECT_EQ(recordOf(id).titleWasEdited, true);
    // Advancing the clock one second fires the autosave, which writes the title back to the event.
    clock.advance(1);
    ASSERT_TRUE(settleUntil([&] { return eventWithID(*store, local.id)->title == pasted.left(100); }));
    EXPECT_EQ(stored().first().title, pasted.left(100));
    // Returns true because the autosave already wrote the title, leaving nothing pending.
    EXPECT_TRUE(TestSupport::run(controller->syncStandaloneMeeting(id))); // not pending any more

    // Times: refused when not after the start, or while recording.
    EXPECT_FALSE(TestSupport::run(controller->updateTimes(id, clock.now(), clock.now())));
    const Date newStart = clock.now().addingTimeInterval(3600);
    // The start moves one hour later with a 60-second length, and the calendar event's start
    // follows.
    EXPECT_TRUE(TestSupport::run(controller->updateTimes(id, newStart, newStart.addingTimeInterval(60))));
    EXPECT_EQ(eventWithID(*store, local.id)->start, newStart);
    TestSupport::run(controller->start());
    // Refused while recording, even though the times are valid.
    EXPECT_FALSE(TestSupport::run(controller->updateTimes(id, newStart, newStart.addingTimeInterval(120))));
    TestSupport::run(controller->stop());
}

TEST_F(MeetingSettlingTest, FailedWriteBackStaysPendingAndADeletedEventIsLetGo)
{
    make();
    const QUuid id = localMeeting();
    // The calendar's save fails, so writing the title back fails.
    service->script.fail(QStringLiteral("save"), CalendarServiceError());
    controller->editTitle(QStringLiteral("新しい名前"), id);
    EXPECT_FALSE(TestSupport::run(controller->syncStandaloneMeeting(id)));
    // The controller shows the store's own error.
    EXPECT_EQ(controller->errorMessage(), store->lastError());
    ASSERT_TRUE(controller->errorMessage());
    EXPECT_EQ(eventWithID(*store, local.id)->title, QStringLiteral("社内"));
    // Still pending: the next try writes it.
    EXPECT_TRUE(TestSupport::run(controller->syncStandaloneMeeting(id)));
    EXPECT_EQ(eventWithID(*store, local.id)->title, QStringLiteral("新しい名前"));

    // The event is gone: the write-back lets go and reports success.
    ASSERT_TRUE(TestSupport::run(store->deleteEvent(local.id)));
    controller->editTitle(QStringLiteral("もう一度"), id);
    EXPECT_TRUE(TestSupport::run(controller->syncStandaloneMeeting(id)));
    EXPECT_TRUE(TestSupport::run(controller->syncStandaloneMeeting(id)));
}

TEST_F(MeetingSettlingTest, AnEditDuringTheWriteBackKeepsTheRecordPending)
{
    make();
    const QUuid id = localMeeting();
    controller->editTitle(QStringLiteral("一回目"), id);
    // The calendar save is held, so a second edit can land mid-write.
    const auto held = service->script.hold(QStringLiteral("save"));
    QCoro::Task<bool> first = controller->syncStandaloneMeeting(id);
    ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));
    controller->editTitle(QStringLiteral("二回目"), id);
    held->open();
    EXPECT_TRUE(TestSupport::run(std::move(first)));
    // The write that was under way carries only the first title, but the record stays pending for
    // the second.
    EXPECT_EQ(eventWithID(*store, local.id)->title, QStringLiteral("一回目"));
    clock.advance(1); // the autosave writes the newer title back
    ASSERT_TRUE(settleUntil([&] { return eventWithID(*store, local.id)->title == QStringLiteral("二回目"); }));
}

TEST_F(MeetingSettlingTest, GeneratedTitlesAreAppliedOnlyToUntouchedUntitledMeetings)
{
    make();
    const QUuid id = localMeeting(QString());
    // No recording has ended yet, so no title request is sent.
    TestSupport::run(controller->generateTitle(id)); // no recording end yet
    EXPECT_TRUE(assistant->titleRequests.isEmpty());
    TestSupport::run(controller->start());
    controller->updateNotes(QStringLiteral("議題"), id);
    TestSupport::run(controller->stop());

    // The user types a title while the request runs: the answer is dropped, so is a failure.
    auto held = assistant->holdTitle();
    assistant->titles = {QStringLiteral("提案")};
    QCoro::Task<void> naming = controller->generateTitle(id);
    // While a request is out, the record's id is listed in namingIDs.
    EXPECT_TRUE(controller->namingIDs().contains(id));
    // A second call for the same record sends nothing.
    TestSupport::run(controller->generateTitle(id)); // one request per record at a time
    EXPECT_EQ(assistant->titleRequests.size(), 1);
    controller->editTitle(QStringLiteral("手入力"), id);
    held->open();
    TestSupport::run(std::move(naming));
    EXPECT_EQ(recordOf(id).title, QStringLiteral("手入力"));
    EXPECT_TRUE(controller->namingIDs().isEmpty());

    // A failure is kept per record until the next request or edit.
    controller.reset();
    // The title and titleWasEdited are cleared so the record counts as untouched and untitled
    // again.
    MeetingRecord untitled = stored().first();
    untitled.title.clear();
    untitled.titleWasEdited.reset();
    MeetingRepository(folder()).save(untitled);
    make();
    assistant->titleErrors = {std::make_exception_ptr(
        MeetingCaptureError(QStringLiteral("会議名を生成できませんでした。再試行するか、会議名を入力してください。")))};
    // The error is kept in titleErrors under the record's id.
    TestSupport::run(controller->generateTitle(id));
    EXPECT_EQ(controller->titleErrors().value(id),
        QStringLiteral("会議名を生成できませんでした。再試行するか、会議名を入力してください。"));
    assistant->titles = {QStringLiteral("提案")};
    // Success clears the error and writes the title to both the record and the calendar event.
    TestSupport::run(controller->generateTitle(id));
    EXPECT_TRUE(controller->titleErrors().isEmpty());
    EXPECT_EQ(recordOf(id).title, QStringLiteral("提案"));
    EXPECT_EQ(eventWithID(*store, local.id)->title, QStringLiteral("提案"));
}

TEST_F(MeetingSettlingTest, GuidesAndSupportUpdates)
{
    make();
    const QUuid id = localMeeting();
    MeetingGuide guide = MeetingGuide::defaults().first();
    // A message is put on the guide, but the stored guide comes back without messages.
    guide.messages = {{Fixtures::id(5), QStringLiteral("user"), QStringLiteral("相談")}};
    controller->selectGuide(guide, id);
    ASSERT_TRUE(recordOf(id).support);
    EXPECT_TRUE(recordOf(id).support->guide.messages.isEmpty());

    // Capture starts the cycle at once, then every 30 s.
    TestSupport::run(controller->start());
    // The first update is sent as soon as capture starts, marked as not manual.
    ASSERT_TRUE(settleUntil([&] { return assistant->updates.size() == 1; }));
    EXPECT_EQ(assistant->manualFlags, QList<bool> {false});
    // After 29 seconds there is still one update; the second comes at 30.
    clock.advance(29);
    EXPECT_EQ(assistant->updates.size(), 1);
    clock.advance(1);
    EXPECT_EQ(assistant->updates.size(), 2);
    // While the assistant is unavailable, the tick at 60 seconds sends nothing.
    assistant->available = false;
    clock.advance(30);
    EXPECT_EQ(assistant->updates.size(), 2);
    assistant->available = true;

    // An accepted report is merged into the record; a rejected one leaves it as it was.
    assistant->merges = {[](MeetingRecord &r, Date) { r.support->analyzedNotes = QStringLiteral("分析済み"); },
        [](MeetingRecord &r, Date) {
            // The second merge changes the record and then throws. The check below shows the
            // change was not kept, and the report counts as rejected.
            r.support->analyzedNotes = QStringLiteral("途中");
            throw MeetingCaptureError(QStringLiteral("不正な応答"));
        }};
    TestSupport::run(controller->updateSupport(id, true));
    EXPECT_EQ(recordOf(id).support->analyzedNotes, QStringLiteral("分析済み"));
    // The record still holds the first merge's value.
    TestSupport::run(controller->updateSupport(id, true));
    EXPECT_EQ(recordOf(id).support->analyzedNotes, QStringLiteral("分析済み"));
    EXPECT_EQ(assistant->rejected.size(), 1);

    // Choosing a guide while its meeting's request runs cancels it; stopping capture ends the cycle.
    auto held = assistant->holdUpdate();
    QCoro::Task<void> running = controller->updateSupport(id, true);
    EXPECT_EQ(assistant->updatingID(), id);
    const int cancels = assistant->cancels;
    // Clearing the guide cancels the running request and removes the record's support.
    controller->selectGuide(std::nullopt, id);
    EXPECT_EQ(assistant->cancels, cancels + 1);
    EXPECT_FALSE(recordOf(id).support);
    held->open();
    TestSupport::run(std::move(running));
    TestSupport::run(controller->stop());
    const qsizetype updates = assistant->updates.size();
    // After stop, 60 more seconds bring no updates.
    clock.advance(60);
    EXPECT_EQ(assistant->updates.size(), updates);
}

TEST_F(MeetingSettlingTest, QuitStopsCaptureWaitsForSavesAndWriteBacks)
{
    make();
    const QUuid id = localMeeting();
    controller->startMonitoring();
    TestSupport::run(controller->start());
    controller->updateNotes(QStringLiteral("最後のメモ"), id);
    controller->editTitle(QStringLiteral("最後の名前"), id);
    // The held calendar save keeps quit waiting on the title write-back.
    const auto held = service->script.hold(QStringLiteral("save"));
    QCoro::Task<bool> quitting = controller->prepareToQuit();
    EXPECT_TRUE(controller->isClosing());
    ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));
    // Quit is not finished while the write-back is held.
    EXPECT_FALSE(quitting.isReady());
    held->open();
    EXPECT_TRUE(TestSupport::run(std::move(quitting)));
    // Once quit finishes, capture is stopped, the notes and recording end are stored, and the
    // title is written to the event.
    EXPECT_EQ(controller->captureState(), State::idle);
    EXPECT_TRUE(controller->isClosing());
    EXPECT_EQ(stored().first().notes, QStringLiteral("最後のメモ"));
    EXPECT_TRUE(stored().first().recordingEndedAt);
    EXPECT_EQ(eventWithID(*store, local.id)->title, QStringLiteral("最後の名前"));
    // Nothing new starts while closing.
    TestSupport::run(controller->start());
    EXPECT_EQ(controller->captureState(), State::idle);
    controller->beginNewMeeting();
    EXPECT_FALSE(controller->isCreatingMeeting());
}

TEST_F(MeetingSettlingTest, AFailedQuitReopensAndSignOutThrowsTheSentence)
{
    make();
    const QUuid id = localMeeting();
    controller->updateNotes(QStringLiteral("失われては困る"), id);
    // The meeting folder becomes a plain file: nothing can be written.
    QDir(folder()).removeRecursively();
    {
        // A plain file now sits at the folder's path, so no record can be saved. The scope closes
        // it at once.
        QFile blocker(folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Quit fails and the controller reopens: it is not closing, monitoring is scheduled again, and
    // the notes are kept in memory.
    EXPECT_FALSE(TestSupport::run(controller->prepareToQuit()));
    EXPECT_FALSE(controller->isClosing());
    EXPECT_FALSE(clock.pendingSleeps().empty()); // monitoring again
    EXPECT_EQ(recordOf(id).notes, QStringLiteral("失われては困る"));

    std::optional<QString> thrown;
    try {
        // Sign-out throws a MeetingCaptureError whose message equals the controller's save error.
        TestSupport::run(controller->prepareForLogout());
    } catch (const MeetingCaptureError &error) {
        thrown = error.message();
    }
    EXPECT_EQ(thrown, controller->saveError());
    ASSERT_TRUE(thrown);

    // A write-back failure is the sentence when the save works.
    QFile::remove(folder());
    // With the folder writable again, only the calendar write-back fails, so sign-out throws the
    // store's error.
    service->script.fail(QStringLiteral("save"), CalendarServiceError());
    controller->editTitle(QStringLiteral("変更"), id);
    thrown.reset();
    try {
        TestSupport::run(controller->prepareForLogout());
    } catch (const MeetingCaptureError &error) {
        thrown = error.message();
    }
    EXPECT_EQ(thrown, store->lastError());
    // Quit still reports true after this.
    EXPECT_TRUE(TestSupport::run(controller->prepareToQuit()));
}

TEST_F(MeetingSettlingTest, ExportWritesThePlainText)
{
    make();
    // Nothing is selected, so no dialog is shown.
    controller->exportSelected(); // nothing selected: no dialog
    const QUuid id = localMeeting(QStringLiteral("書き出し"));
    controller->updateNotes(QStringLiteral("本文"), id);
    // No path stands for a cancelled dialog; nothing is written.
    exportPath.reset();
    controller->exportSelected(); // cancelled
    exportPath = temp.filePath(QStringLiteral("会議ノート.txt"));
    controller->exportSelected();
    QFile file(*exportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the record's plain text, rendered with the fixture's calendar.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), recordOf(id).plainText(calendar));
    EXPECT_FALSE(controller->errorMessage());

    // The path lies below a file, so the write fails and the controller shows the export sentence.
    exportPath = temp.filePath(QStringLiteral("会議ノート.txt/x.txt")); // below a file
    controller->exportSelected();
    EXPECT_EQ(
        controller->errorMessage(), QStringLiteral("テキストを書き出せませんでした。別の保存先を選んでください。"));
}
