/*
 * Exercises LocalCalendarService end to end against a real state file in a per-test temporary
 * folder. Loads fall back to a seed snapshot when there is no file. Unusable files are moved aside
 * with a one-time warning, JSON state is converted to a SQLite database, and a locked database or
 * a FIFO fails the call without touching disk. Each test builds a service through the fixture,
 * drives its coroutine operations to completion with run, and checks both the returned data and
 * the bytes and sibling files on disk. Later tests cover group writes, query and free/busy
 * filters, call ordering on the worker thread, and the preload read-ahead.
 */
#include "FileFaults.h"

#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarStore.h"
#include "Services/LocalCalendarTestData.h"
#include "Services/LocalCalendarTestFiles.h"
#include "Support/JsonWriter.h"
#include "Support/SqliteDatabase.h"
#include "Support/UuidText.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>

using namespace LocalCalendarTestData;
using TestSupport::run;

using namespace LocalCalendarTestFiles;

namespace {

// The exact text the statement observer reports for an event upsert; tests count copies of it to
// learn how many event rows a write touched.
const QString kUpsertEvent = QStringLiteral(
    "INSERT INTO events(id, payload) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload");

// The starting snapshot of these tests: recognisable, unlike the empty one.
AppSnapshot seedSnapshot()
{
    // Differs from the empty snapshot only by holding one calendar, so an equality check against
    // it shows that the seed factory, not an empty default, supplied the data.
    AppSnapshot seed = AppSnapshot::empty();
    seed.calendars = {CalendarSource::sorvel()};
    return seed;
}

// The generator is static and seeded with 11, so every call draws a new id and the sequence
// repeats across runs as long as calls happen in the same order; the caller supplies group,
// calendar and start and end seconds.
CalendarEvent event(const QString &title, QUuid groupID, QUuid calendarID, double start, double end)
{
    static std::mt19937 rng(11);
    CalendarEvent e;
    e.id = makeUuid(rng);
    e.groupID = groupID;
    e.title = title;
    e.calendarID = calendarID;
    e.start = Date(start);
    e.end = Date(end);
    return e;
}

// Reduces events to their titles in list order, so that order and membership can be checked with
// one list comparison.
QStringList titles(const QList<CalendarEvent> &events)
{
    QStringList out;
    for (const CalendarEvent &e : events)
        out.append(e.title);
    return out;
}

// Each test gets a fresh temporary folder that is removed with the fixture; nothing leaks between
// tests.
class LocalCalendarServiceTest : public ::testing::Test {
protected:
    // The state file sits two folders deep, so a test can tell whether an operation created
    // users/W1 or left it absent.
    QString path() const { return m_dir.filePath(QStringLiteral("users/W1/state.json")); }
    std::unique_ptr<LocalCalendarService> makeService() const
    {
        // Every service made here falls back to seedSnapshot, which the tests compare against to
        // detect the fallback.
        return std::make_unique<LocalCalendarService>(path(), [] { return seedSnapshot(); });
    }
    // Writes through the store directly, bypassing any service's memory; a null previous means no
    // earlier snapshot is known.
    void store(const AppSnapshot &snapshot) const { LocalCalendarStore(path()).write(snapshot, nullptr); }
    AppSnapshot loadFresh() const
    {
        // A brand-new service with no seed factory reads the file, so the result reflects what is
        // on disk rather than any cached copy; a warning here would mean the file is unusable.
        const CalendarLoadResult result = run(LocalCalendarService(path()).load());
        EXPECT_FALSE(result.warning);
        return result.snapshot;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LocalCalendarServiceTest, NewWorkspaceStartsFromTheSeedAndTheFirstSaveCreatesTheFile)
{
    const auto service = makeService();
    const CalendarLoadResult first = run(service->load());
    EXPECT_EQ(first.snapshot, seedSnapshot());
    EXPECT_FALSE(first.warning);
    // Loading alone must not create the users/W1 folder; only a save may.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));

    AppSnapshot snapshot = makeSnapshot(10, 21);
    // The snapshot is saved as version 1, but both later loads must report version 2, so the saved
    // data is held and written at version 2.
    snapshot.version = 1;
    run(service->save(snapshot));
    snapshot.version = 2;
    // The first save must produce a SQLite database rather than a JSON file.
    EXPECT_TRUE(LocalCalendarStore(path()).isSQLiteDatabase());
    EXPECT_EQ(run(service->load()).snapshot, snapshot);
    EXPECT_EQ(loadFresh(), snapshot);

    // Once saved, reads never go back to the file.
    QFile::remove(path());
    EXPECT_EQ(run(service->load()).snapshot, snapshot);
    // Accounts also come from the in-memory snapshot after the file is gone.
    EXPECT_EQ(run(service->fetchAccounts()), snapshot.accounts);
}

TEST_F(LocalCalendarServiceTest, UnusableStoredDataIsMovedAsideWithItsBytesAndTheSeedIsUsed)
{
    const AppSnapshot good = makeSnapshot(40, 22);
    // The rest of a legacy JSON object after its opening brace: prefixed with "{" it has no
    // version field, and prefixed with a version-3 field it is otherwise well-formed.
    const QByteArray legacyTail = R"("accounts":[],"calendars":[],"events":[],"tags":[],"preferences":{"mergeDuplicates":true,)"
                                  R"("crossAccountAvailability":true,"automaticBusyBlocks":true,"busyBlockScope":"all",)"
                                  R"("customBusyBlockCalendarIDs":[],"includePastSearchResults":false}})";
    // label is the word expected just before ".json" in the backup name; version is set only for
    // cases that must report an unsupported version, and holds that version.
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        const char *label;
        std::optional<qint64> version;
    };
    const Case cases[] = {
        {"randomBytes", [](const QString &p) {
             // 4096 bytes from a generator seeded with 3, so the content is the same on every run.
             std::mt19937 r(3);
             QByteArray bytes;
             for (int i = 0; i < 4096; ++i)
                 bytes.append(static_cast<char>(r()));
             writeFile(p, bytes);
         }, "corrupt", std::nullopt},
        {"emptyFile", [](const QString &p) { writeFile(p, QByteArray()); }, "corrupt", std::nullopt},
        {"truncatedDatabase", [&](const QString &p) {
             LocalCalendarStore(p).write(makeSnapshot(300, 23), nullptr);
             QFile file(p);
             // Halving a 300-event database cuts off real pages rather than only slack space.
             ASSERT_TRUE(file.resize(file.size() / 2));
         }, "corrupt", std::nullopt},
        {"metadataNamesAnEventWithoutRow", [&](const QString &p) {
             LocalCalendarStore(p).write(good, nullptr);
             // Deletes a row that the metadata's event order still names.
             runSql(p, u"DELETE FROM events WHERE id = '%1'"_qs.arg(UuidText::upper(good.events[7].id)));
         }, "corrupt", std::nullopt},
        {"databaseWithoutEventsTable", [&](const QString &p) {
             LocalCalendarStore(p).write(good, nullptr);
             runSql(p, u"DROP TABLE events"_qs);
         }, "corrupt", std::nullopt},
        {"databaseFromVersion3", [&](const QString &p) {
             AppSnapshot newer = good;
             newer.version = 3;
             LocalCalendarStore(p).write(newer, nullptr);
         }, "unsupported", 3},
        {"databaseWithVersionMinus1", [&](const QString &p) {
             AppSnapshot odd = good;
             odd.version = -1;
             LocalCalendarStore(p).write(odd, nullptr);
         }, "unsupported", -1},
        {"jsonWithoutVersion", [&](const QString &p) { writeFile(p, "{" + legacyTail); }, "corrupt", std::nullopt},
        {"jsonNotAnObject", [](const QString &p) { writeFile(p, "[2]"); }, "corrupt", std::nullopt},
        {"jsonWithBadDate", [&](const QString &p) {
             AppSnapshot legacy = good;
             QByteArray json = encodeJson(legacy);
             // Every capital T in the encoded document becomes lowercase; the case expects the
             // dates to stop parsing as a result.
             json.replace("T", "t");
             writeFile(p, json);
         }, "corrupt", std::nullopt},
        {"jsonFromVersion3", [&](const QString &p) { writeFile(p, "{\"version\":3," + legacyTail); }, "unsupported", 3},
        {"jsonFromVersion3OtherwiseUnreadable", [](const QString &p) { writeFile(p, "{\"version\":3,\"events\":{}}"); },
         "unsupported", 3},
        {"jsonWithVersionMinus1", [](const QString &p) { writeFile(p, "{\"version\":-1}"); }, "unsupported", -1},
        {"jsonRepeatingAnEventID", [&](const QString &p) {
             AppSnapshot legacy = good;
             // A JSON document that lists one event twice counts as corrupt, not as a duplicate to
             // drop.
             legacy.events.append(legacy.events[0]);
             writeFile(p, encodeJson(legacy));
         }, "corrupt", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole folder clears both the state file and the backups left by the
        // previous case.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        c.make(path());
        // Captured before loading so the backup can be compared byte for byte with what was there.
        const QByteArray original = fileBytes(path());

        const auto service = makeService();
        const CalendarLoadResult result = run(service->load());
        EXPECT_EQ(result.snapshot, seedSnapshot());
        ASSERT_TRUE(result.warning);
        const QString backup = result.warning->backupPath();
        if (c.version) {
            ASSERT_TRUE(result.warning->asUnsupportedVersion());
            EXPECT_EQ(result.warning->asUnsupportedVersion()->version, *c.version);
        } else {
            EXPECT_TRUE(result.warning->asCorruptData());
        }
        // The backup name ends in ".<label>.json" even when the file moved aside was a database.
        EXPECT_TRUE(backup.endsWith(u'.' + QLatin1String(c.label) + u".json"_qs)) << backup.toStdString();
        EXPECT_EQ(QFileInfo(backup).absolutePath(), QFileInfo(path()).absolutePath());
        // The user-facing text must name the backup so the user can find the moved file.
        EXPECT_TRUE(result.warning->localizedDescription().contains(backup));
        EXPECT_EQ(fileBytes(backup), original);
        // The state path is empty after the move, and the backup is the only other file in the
        // folder.
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_EQ(otherFiles(path()), QStringList{QFileInfo(backup).fileName()});

        // The warning is given once; the next load answers from memory.
        const CalendarLoadResult again = run(service->load());
        // The second load has no warning, and the seed is still the answer.
        EXPECT_EQ(again.snapshot, seedSnapshot());
        EXPECT_FALSE(again.warning);

        // The next save starts a new database and leaves the backup alone.
        run(service->save(good));
        // The new database holds the saved snapshot, and the backup bytes stay unchanged.
        EXPECT_EQ(loadFresh(), good);
        EXPECT_EQ(fileBytes(backup), original);
    }
}

TEST_F(LocalCalendarServiceTest, ALockedDatabaseFailsWithoutMovingAnythingAside)
{
    const AppSnapshot stored = makeSnapshot(12, 24);
    store(stored);
    const QByteArray before = fileBytes(path());
    // A second connection holds an exclusive transaction, so the service can neither read nor
    // write the file.
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other->execute("BEGIN EXCLUSIVE"), SQLITE_OK);

    const auto service = makeService();
    try {
        run(service->load());
        ADD_FAILURE() << "loaded";
    } catch (const SorvelError &error) {
        // The error carries the general load-failure sentence.
        EXPECT_EQ(error.localizedDescription(), u"保存済みのカレンダーを読み込めませんでした。"_qs);
        const auto *persistence = dynamic_cast<const SQLitePersistenceError *>(&error);
        ASSERT_TRUE(persistence);
        // The error kind is operation rather than corrupt, which is why nothing is moved aside.
        EXPECT_EQ(persistence->kind(), SQLitePersistenceError::Kind::operation);
    }
    // A write operation's own load fails the same way.
    EXPECT_THROW(run(service->deleteEvents(stored.events[0].groupID)), SQLitePersistenceError);
    // Neither failure changed the file or left a backup beside it.
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_TRUE(otherFiles(path()).isEmpty());

    other->execute("ROLLBACK");
    // Once the lock is released, the same service reads the file, so the earlier failure was not
    // kept as its answer.
    EXPECT_EQ(run(service->load()).snapshot, stored);

    // A save that meets the lock fails as a whole and leaves memory and file as they were.
    ASSERT_EQ(other->execute("BEGIN IMMEDIATE"), SQLITE_OK);
    // While the other connection holds a write lock, this save must fail as a whole.
    AppSnapshot changed = stored;
    changed.events[3].title = u"変更"_qs;
    try {
        run(service->save(changed));
        ADD_FAILURE() << "saved";
    } catch (const CalendarServiceError &error) {
        // A save failure uses the save-failure sentence, not the load one.
        EXPECT_EQ(error.localizedDescription(), u"データを保存できませんでした。"_qs);
    }
    EXPECT_THROW(run(service->createEvents({changed.events[3]})), CalendarServiceError);
    // Memory still holds the stored snapshot, not the changed one: a failed save leaves the cached
    // copy untouched.
    EXPECT_EQ(run(service->load()).snapshot, stored);
    // Destroying the other connection ends its transaction and releases the lock.
    other.reset();
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_TRUE(otherFiles(path()).isEmpty());
    // With the lock gone, the same change saves, and a fresh reader sees it.
    run(service->save(changed));
    EXPECT_EQ(loadFresh(), changed);
}

TEST_F(LocalCalendarServiceTest, OlderVersionsLoadAsVersionTwo)
{
    AppSnapshot older = makeSnapshot(6, 25);
    older.version = 1;
    store(older);
    const QByteArray before = fileBytes(path());
    const auto service = makeService();
    AppSnapshot expected = older;
    expected.version = 2;
    EXPECT_EQ(run(service->load()).snapshot, expected);
    // The file keeps its version until the next save.
    EXPECT_EQ(fileBytes(path()), before);
    // Saving the loaded snapshot writes it back at version 2.
    run(service->save(run(service->load()).snapshot));
    EXPECT_EQ(LocalCalendarStore(path()).readDatabase().version, 2);
}

TEST_F(LocalCalendarServiceTest, JsonFileIsConvertedOnItsFirstLoadAndKeptAsLegacyBackup)
{
    // JSON versions 0, 1 and 2 are all accepted and converted.
    for (const int version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        AppSnapshot legacy = makeSnapshot(15, 26);
        legacy.version = version;
        const QByteArray json = encodeJson(legacy);
        writeFile(path(), json);

        // A single load converts the JSON file to a database without raising any warning.
        const CalendarLoadResult result = run(makeService()->load());
        // After conversion the data is expected at version 2, whatever version the JSON carried.
        legacy.version = 2;
        EXPECT_EQ(result.snapshot, legacy);
        EXPECT_FALSE(result.warning);
        EXPECT_TRUE(LocalCalendarStore(path()).isSQLiteDatabase());
        const QStringList others = otherFiles(path());
        ASSERT_EQ(others.size(), 1);
        // The JSON file is kept as the only other file, named with ".legacy.json" and holding the
        // original bytes.
        EXPECT_TRUE(others[0].endsWith(u".legacy.json"_qs));
        EXPECT_EQ(fileBytes(QFileInfo(path()).dir().filePath(others[0])), json);
        // A fresh service reads the converted database, so the conversion really reached disk.
        EXPECT_EQ(loadFresh(), legacy);
    }
}

TEST_F(LocalCalendarServiceTest, AFifoInPlaceOfTheStateFileFailsTheLoadWithoutWaitingAndStays)
{
    // Whatever a writer at the other end would send, an early version's JSON document or a
    // database header, the FIFO is not read.
    const QByteArray contents[] = {encodeJson(makeSnapshot(3, 27)),
                                   QByteArray(LocalCalendarStore::sqliteHeader.data(), 16) + QByteArray(84, '\0')};
    // Both payloads fit in 100 bytes; the second is the 16-byte SQLite header followed by 84 zero
    // bytes.
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.left(15).toStdString());
        // Puts a FIFO at the state path with content waiting on the writer side; the load must
        // fail rather than block on it.
        const FileFaults::FifoWithWriter writer(path(), content);
        ASSERT_TRUE(writer.isValid());
        EXPECT_EQ(TestSupport::errorText(TestSupport::failure(makeService()->load())),
                  u"保存済みのカレンダーを読み込めませんでした。"_qs);
        const QFileInfo state(path());
        // The FIFO is still in place and not moved aside as a backup.
        EXPECT_TRUE(state.exists() && !state.isFile());
        EXPECT_TRUE(otherFiles(path()).isEmpty()) << otherFiles(path()).join(u' ').toStdString();
        // Removed so the next payload gets a new FIFO at the same path.
        QFile::remove(path());
    }
}

TEST_F(LocalCalendarServiceTest, FirstReadOnACorruptStoreAnswersFromTheSeedAndSwallowsTheWarning)
{
    // Content that is neither a database nor JSON.
    writeFile(path(), "not json");
    const auto service = makeService();
    // The first call on the service is a fetch, which loads through the same path and answers from
    // the seed.
    EXPECT_EQ(run(service->fetchAccounts()), seedSnapshot().accounts);
    EXPECT_EQ(run(service->fetchCalendars(std::nullopt)), seedSnapshot().calendars);
    // The warning from that first load is not passed on to a later load.
    EXPECT_FALSE(run(service->load()).warning);
    // The corrupt file has still been moved aside, leaving exactly one other file.
    EXPECT_EQ(otherFiles(path()).size(), 1);
}

TEST_F(LocalCalendarServiceTest, SaveIntoAnUnwritableFolderFailsAndChangesNothing)
{
    // A regular file named "blocker" stands where a folder is needed, so blocker/W1 can never be
    // created.
    writeFile(m_dir.filePath(u"blocker"_qs), "x");
    LocalCalendarService service(m_dir.filePath(u"blocker/W1/state.json"_qs), [] { return seedSnapshot(); });
    // Loading succeeds with the seed because there is no file to read.
    EXPECT_EQ(run(service.load()).snapshot, seedSnapshot());
    EXPECT_THROW(run(service.save(makeSnapshot(3, 27))), CalendarServiceError);
    // After the failed save, memory still holds the seed, and no events were added.
    EXPECT_EQ(run(service.load()).snapshot, seedSnapshot());
    EXPECT_EQ(run(service.fetchEvents({})), QList<CalendarEvent>());
}

TEST_F(LocalCalendarServiceTest, GroupWritesKeepStoredOrderAndSaveEveryTime)
{
    const QUuid calendar = CalendarSource::sorvel().id;
    const QUuid g1 = QUuid::createUuid(), g2 = QUuid::createUuid(), g3 = QUuid::createUuid();
    AppSnapshot base = seedSnapshot();
    // The groups are interleaved: g1 at positions 1 and 6, g2 at 2 and 5, g3 at 3, 4 and 7
    // (counting from 1).
    base.events = {event(u"1"_qs, g1, calendar, 0, 10), event(u"2"_qs, g2, calendar, 0, 10),
                   event(u"3"_qs, g3, calendar, 0, 10), event(u"4"_qs, g3, calendar, 0, 10),
                   event(u"5"_qs, g2, calendar, 0, 10), event(u"6"_qs, g1, calendar, 0, 10),
                   event(u"7"_qs, g3, calendar, 0, 10)};
    store(base);
    const auto service = makeService();
    QStringList statements;
    // Records each SQL statement the store runs from here on.
    run(service->setStatementObserver([&](std::string_view sql) { statements.append(QString::fromUtf8(sql)); }));

    const QList<CalendarEvent> updated = run(service->updateEvents(
        g2, {event(u"a"_qs, g2, calendar, 0, 10), event(u"b"_qs, g2, calendar, 0, 10)}));
    // The two replacements take the place of g2's first member at position 2, and its member at
    // position 5 is dropped: 1,2,3,4,5,6,7 becomes 1,a,b,3,4,6,7.
    EXPECT_EQ(titles(updated), QStringList({u"1"_qs, u"a"_qs, u"b"_qs, u"3"_qs, u"4"_qs, u"6"_qs, u"7"_qs}));
    // Two upserts for the new ids and two deletes for the old rows; the unchanged events are not
    // rewritten.
    EXPECT_EQ(statements.count(kUpsertEvent), 2);
    EXPECT_EQ(statements.count(u"DELETE FROM events WHERE id = ?"_qs), 2);

    const QUuid unknown = QUuid::createUuid();
    // Updating a group that has no events appends the new events at the end.
    const QList<CalendarEvent> appended = run(service->updateEvents(unknown, {event(u"n"_qs, unknown, calendar, 0, 10)}));
    EXPECT_EQ(titles(appended), QStringList({u"1"_qs, u"a"_qs, u"b"_qs, u"3"_qs, u"4"_qs, u"6"_qs, u"7"_qs, u"n"_qs}));

    // createEvents appends at the end even when the group already has events earlier in the list.
    const QList<CalendarEvent> created = run(service->createEvents({event(u"c"_qs, g1, calendar, 0, 10)}));
    EXPECT_EQ(titles(created).last(), u"c"_qs);

    // Removes g3's three events (3, 4 and 7) and keeps the order of the rest.
    EXPECT_EQ(titles(run(service->deleteEvents(g3))),
              QStringList({u"1"_qs, u"a"_qs, u"b"_qs, u"6"_qs, u"n"_qs, u"c"_qs}));

    statements.clear();
    // Deleting a group with no events changes nothing, yet still writes.
    const QList<CalendarEvent> same = run(service->deleteEvents(QUuid::createUuid()));
    EXPECT_EQ(same.size(), 6);
    // The write is a transaction that holds only the metadata upsert.
    EXPECT_EQ(statements, QStringList({u"BEGIN IMMEDIATE"_qs,
                                       u"INSERT INTO metadata(id, payload) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET "
                                       u"payload = excluded.payload"_qs,
                                       u"COMMIT"_qs}));
    EXPECT_EQ(loadFresh().events, same);

    // A write that repeats an id is refused as a whole.
    EXPECT_THROW(run(service->createEvents({same[0]})), CalendarServiceError);
    // After the refusal, both memory and disk still hold the six events.
    EXPECT_EQ(run(service->fetchEvents({})), same);
    EXPECT_EQ(loadFresh().events, same);
}

TEST_F(LocalCalendarServiceTest, QueriesAndFreeBusyFollowTheirFilters)
{
    const QUuid work = QUuid::createUuid(), home = QUuid::createUuid();
    const QUuid account = QUuid::createUuid();
    AppSnapshot snapshot = seedSnapshot();
    CalendarSource workCalendar;
    workCalendar.id = work;
    workCalendar.accountID = account;
    CalendarSource homeCalendar;
    homeCalendar.id = home;
    homeCalendar.accountID = QUuid::createUuid();
    snapshot.calendars = {CalendarSource::sorvel(), workCalendar, homeCalendar};

    const QUuid edited = QUuid::createUuid();
    // Work events cover the edge cases: a free event, a generated busy block, an all-day task, an
    // event of the excluded group, one that ends where the interval starts, and one that ends
    // before it starts.
    CalendarEvent busy = event(u"busy"_qs, QUuid::createUuid(), work, 100, 200);
    CalendarEvent free = event(u"free"_qs, QUuid::createUuid(), work, 100, 200);
    free.availability = Availability::free;
    CalendarEvent block = event(u"block"_qs, QUuid::createUuid(), work, 150, 400);
    block.isGeneratedBusyBlock = true;
    CalendarEvent task = event(u"task"_qs, QUuid::createUuid(), work, 0, 86400);
    task.kind = EventKind::task;
    task.isAllDay = true;
    CalendarEvent own = event(u"own"_qs, edited, work, 100, 200);
    CalendarEvent touching = event(u"touching"_qs, QUuid::createUuid(), work, 50, 100);
    CalendarEvent backwards = event(u"backwards"_qs, QUuid::createUuid(), work, 180, 120);
    CalendarEvent elsewhere = event(u"elsewhere"_qs, QUuid::createUuid(), home, 100, 200);
    snapshot.events = {busy, free, block, task, own, touching, backwards, elsewhere};
    store(snapshot);
    const auto service = makeService();

    // An empty calendar set matches nothing, while the default filter on the next line matches all
    // eight events.
    EXPECT_TRUE(run(service->fetchEvents({QSet<QUuid>{}, std::nullopt, true})).isEmpty());
    EXPECT_EQ(run(service->fetchEvents({})).size(), 8);
    // Over [100,160] on the work calendar with the flag false: "block" overlaps but is left out,
    // "touching" ends at 100 and does not overlap, "backwards" starts at 180, and "elsewhere" is
    // on another calendar.
    EXPECT_EQ(titles(run(service->fetchEvents({QSet<QUuid>{work}, DateInterval{Date(100), Date(160)}, false}))),
              QStringList({u"busy"_qs, u"free"_qs, u"task"_qs, u"own"_qs}));

    // No filter returns all three calendars, an empty set returns none, and an account set returns
    // that account's calendars only.
    EXPECT_EQ(run(service->fetchCalendars(std::nullopt)).size(), 3);
    EXPECT_TRUE(run(service->fetchCalendars(QSet<QUuid>{})).isEmpty());
    EXPECT_EQ(run(service->fetchCalendars(QSet<QUuid>{account})), QList<CalendarSource>{workCalendar});

    // The backwards event passes the overlap test for this interval but makes no busy time.
    const QList<CalendarBusyInterval> intervals =
        run(service->freeBusy({work}, DateInterval{Date(100), Date(200)}, edited));
    // "free" is dropped for its availability and "touching" for ending at 100; the generated block
    // and the all-day task both count as busy.
    EXPECT_EQ(intervals, (QList<CalendarBusyInterval>{
                             {busy.id, work, {Date(100), Date(200)}},
                             {block.id, work, {Date(150), Date(400)}},
                             {task.id, work, {Date(0), Date(86400)}},
                         }));
}

TEST_F(LocalCalendarServiceTest, OperationsRunOnTheWorkerThreadOneAfterAnotherInCallOrder)
{
    QSemaphore released;
    QThread *seedThread = nullptr;
    bool seedSawTheRelease = false;
    // The seed factory runs on whatever thread does the load; it records that thread and waits up
    // to 5000 ms for the semaphore.
    LocalCalendarService service(path(), [&] {
        seedThread = QThread::currentThread();
        // Blocks the worker until the caller's event loop has run a timer: a load on the
        // caller's thread would never see it.
        seedSawTheRelease = released.tryAcquire(1, 5000);
        return seedSnapshot();
    });
    // A zero-delay timer fires only once the caller's event loop runs, which happens inside run.
    QTimer::singleShot(0, [&] { released.release(); });
    // The load starts before the observer call, and both are queued before either is awaited.
    auto loading = service.load();
    QList<QThread *> statementThreads;
    auto observing =
        service.setStatementObserver([&](std::string_view) { statementThreads.append(QThread::currentThread()); });
    EXPECT_EQ(run(std::move(loading)).snapshot, seedSnapshot());
    run(std::move(observing));
    EXPECT_TRUE(seedSawTheRelease);
    // The seed was built off the caller's thread.
    EXPECT_NE(seedThread, QThread::currentThread());

    // Started together, applied in call order, each to the list the previous one left.
    const QUuid calendar = CalendarSource::sorvel().id;
    // All six creates and the read are started before any of them is awaited.
    std::vector<QCoro::Task<QList<CalendarEvent>>> writes;
    for (int i = 0; i < 6; ++i)
        writes.push_back(service.createEvents({event(QString::number(i), QUuid::createUuid(), calendar, 0, 1)}));
    auto reading = service.fetchEvents({});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(run(std::move(writes[static_cast<size_t>(i)])).size(), i + 1);
    // The read was queued after the writes, so it sees all six, in creation order.
    EXPECT_EQ(titles(run(std::move(reading))), QStringList({u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
    ASSERT_FALSE(statementThreads.isEmpty());
    // Every observed statement ran off the caller's thread.
    for (QThread *thread : statementThreads)
        EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(LocalCalendarServiceTest, ReadingAheadChangesNothingOnDiskAndLoadsAnswerAsWithoutIt)
{
    const AppSnapshot good = makeSnapshot(40, 27);
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"database", [&](const QString &p) { LocalCalendarStore(p).write(good, nullptr); }},
        {"databaseFromVersion1", [&](const QString &p) {
             AppSnapshot older = good;
             older.version = 1;
             LocalCalendarStore(p).write(older, nullptr);
         }},
        {"databaseFromVersion3", [&](const QString &p) {
             AppSnapshot newer = good;
             newer.version = 3;
             LocalCalendarStore(p).write(newer, nullptr);
         }},
        {"metadataNamesAnEventWithoutRow", [&](const QString &p) {
             LocalCalendarStore(p).write(good, nullptr);
             runSql(p, u"DELETE FROM events WHERE id = '%1'"_qs.arg(UuidText::upper(good.events[7].id)));
         }},
        {"randomBytes", [](const QString &p) { writeFile(p, QByteArray(4096, '\x5A')); }},
        {"jsonDocument", [&](const QString &p) { writeFile(p, encodeJson(good)); }},
        {"noFile", [](const QString &) {}},
    };
    // A second folder gets the same content and is loaded without a read-ahead, as the reference
    // result.
    const QString plainPath = m_dir.filePath(QStringLiteral("plain/state.json"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        QDir(QFileInfo(plainPath).absolutePath()).removeRecursively();
        c.make(path());
        c.make(plainPath);
        const QByteArray before = fileBytes(path());

        const auto service = makeService();
        // Starts reading the state in the background without returning anything to wait on.
        service->preload();
        // Operations run in call order: this one waits for the read ahead.
        run(service->setStatementObserver({}));
        // The read-ahead created no file where none existed, left the bytes alone and moved
        // nothing aside.
        EXPECT_EQ(QFileInfo::exists(path()), QFileInfo::exists(plainPath));
        EXPECT_EQ(fileBytes(path()), before);
        EXPECT_TRUE(otherFiles(path()).isEmpty());

        // Backups, version upgrades and warnings must come out the same as for the plain load.
        const CalendarLoadResult ahead = run(service->load());
        const CalendarLoadResult plain = run(LocalCalendarService(plainPath, [] { return seedSnapshot(); }).load());
        EXPECT_EQ(ahead.snapshot, plain.snapshot);
        EXPECT_EQ(ahead.warning.has_value(), plain.warning.has_value());
        if (ahead.warning && plain.warning) {
            // Only the last two dot-separated parts, the label and "json", are compared, since the
            // rest of a backup name differs between files.
            EXPECT_EQ(QFileInfo(ahead.warning->backupPath()).fileName().section(u'.', -2),
                      QFileInfo(plain.warning->backupPath()).fileName().section(u'.', -2));
        }
        EXPECT_EQ(otherFiles(path()).size(), otherFiles(plainPath).size());
    }
}

TEST_F(LocalCalendarServiceTest, AReadAheadThatMeetsALockLeavesTheReadToTheLoad)
{
    const AppSnapshot stored = makeSnapshot(12, 28);
    store(stored);
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    // Held during the read-ahead, then released before the real load.
    ASSERT_EQ(other->execute("BEGIN EXCLUSIVE"), SQLITE_OK);
    const auto service = makeService();
    service->preload();
    run(service->setStatementObserver({}));
    other.reset();
    // The load rereads the file instead of replaying the read-ahead's failure, so it gets the
    // stored data with no warning.
    const CalendarLoadResult result = run(service->load());
    EXPECT_EQ(result.snapshot, stored);
    EXPECT_FALSE(result.warning);
}
