/*
 * Tests an AppStore over the real local calendar service, whose data lives in a file under a
 * temporary folder. Each fixture saves a seed through a short-lived LocalCalendarService, then
 * restart() builds a fresh service and store over the same path and loads it, so every later check
 * starts from what is on disk. The edit tests compare the store's event list with the service's
 * fetch and with a direct read of the file. They also check that the list's buffer is kept, that
 * eventsChanged fires the expected number of times, and that a write blocked by a second SQLite
 * connection holding a write lock restores the earlier state. The shared-list tests hold the list
 * as a worker reader would and check that no edit alters that reader's copy.
 */
#include "AppStoreTestHarness.h"

#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarStore.h"
#include "Support/SqliteDatabase.h"

#include <QTemporaryDir>

#include <sqlite3.h>

using TestSupport::run;

// The store over the real local back end on a temporary folder: what it saves survives a restart.
class AppStoreLocalTest : public AppStoreTestBase {
protected:
    // Holds every file these tests write; the folder is removed when the test object is destroyed.
    QTemporaryDir folder;
    // Kept beside the store so tests can fetch, load or save through the same service the store
    // uses.
    std::shared_ptr<LocalCalendarService> local;

    // The seeding services, the store's service and the direct file reads all use this one path,
    // so they all see the same data.
    QString statePath() const { return folder.filePath(QStringLiteral("users/W/state.json")); }

    void restart()
    {
        // The store goes first because it was built with a share of the old service; only then is
        // the test's own reference dropped.
        store.reset();
        local.reset();
        local = std::make_shared<LocalCalendarService>(statePath());
        // No Google account service and an empty path, so this store works on local data only.
        store = std::make_unique<AppStore>(local, nullptr, QString(), calendar, EventMutationEngine());
        // An ASSERT failing in this helper returns only from restart(), so callers still run their
        // own checks afterwards.
        run(store->load());
        ASSERT_TRUE(store->didLoad());
        ASSERT_EQ(store->lastError(), std::nullopt);
    }
};

TEST_F(AppStoreLocalTest, SavedGroupAndSettingsSurviveARestart)
{
    ASSERT_TRUE(folder.isValid());
    {
        // Scoped so this service is destroyed before restart() opens another over the same file.
        LocalCalendarService first(statePath());
        run(first.save(seed()));
    }
    restart();
    EXPECT_EQ(store->snapshot(), seed());

    // A group in two calendars of two accounts, with its busy block in the third calendar that takes them.
    AppSnapshot withBlocks = seed();
    // Index 2 is CC, which the seed creates without busy blocks.
    withBlocks.calendars[2].receivesBusyBlocks = true;
    {
        LocalCalendarService reset(statePath());
        run(reset.save(withBlocks));
    }
    restart();
    EventDraft draft;
    draft.title = QStringLiteral("合同会議");
    draft.start = at(15, 14);
    draft.end = at(15, 15, 30);
    draft.calendarIDs = {CA, CB};
    draft.location = QStringLiteral("本社 3F");
    // A draft in CA and CB gives three events: the two copies and a generated busy block in CC,
    // which comes last in the group.
    ASSERT_TRUE(run(store->saveEvent(draft, std::nullopt)));
    const QUuid groupID = store->events().last().groupID;
    const QList<CalendarEvent> created = group(groupID);
    ASSERT_EQ(created.size(), 3);
    EXPECT_TRUE(created[2].isGeneratedBusyBlock);
    EXPECT_EQ(created[2].calendarID, CC);

    // Moving one copy moves the whole group, busy block included, as the loop after the second
    // restart checks.
    ASSERT_TRUE(run(store->moveEvent(created[1].id, DateInterval{at(16, 9), at(16, 10)})));
    ASSERT_TRUE(run(store->toggleCalendarVisibility(CB)));
    // No seed event carries Y, so this changes only the tags.
    ASSERT_TRUE(run(store->deleteTag(Y)));
    ASSERT_TRUE(run(store->createStandaloneMeeting(QStringLiteral("1on1"), at(17, 9), at(17, 10))).has_value());
    // Taken after every edit, so the restart must reproduce all of them exactly.
    const AppSnapshot before = store->snapshot();

    restart();
    EXPECT_EQ(store->snapshot(), before);
    const QList<CalendarEvent> reloaded = group(groupID);
    ASSERT_EQ(reloaded.size(), 3);
    for (const CalendarEvent &copy : reloaded) {
        SCOPED_TRACE(copy.calendarID.toString().toStdString());
        EXPECT_EQ(copy.start, at(16, 9));
        EXPECT_EQ(copy.end, at(16, 10));
    }
    EXPECT_EQ(reloaded[0].location, QStringLiteral("本社 3F"));
    EXPECT_FALSE(store->calendars()[1].isVisible);
    // The seed has only three calendars, yet the reloaded list ends with CalendarSource::sorvel().
    EXPECT_EQ(store->calendars().last(), CalendarSource::sorvel());
}

namespace {

// expectEqualToServiceAndFile relies on this query returning the same full list that the store
// holds.
const CalendarEventQuery kEveryEvent{std::nullopt, std::nullopt, true};

} // namespace

// Over the local back end the store changes its own list in place and the service confirms it:
// the list must stay equal to the service's and the file's, and the views hear once of each change
// they can see.
class AppStoreLocalEditTest : public AppStoreLocalTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The task's two copies stand apart, as a list written by another version may hold them.
        AppSnapshot stored = seed();
        stored.calendars[2].receivesBusyBlocks = true;
        // Gives the order e1, t1, e2, t2.
        stored.events = {stored.events[0], stored.events[2], stored.events[1], stored.events[3]};
        {
            LocalCalendarService first(statePath());
            run(first.save(stored));
        }
        restart();
    }

    // The same list has to show up in three places: in memory, from the service, and in the file.
    void expectEqualToServiceAndFile()
    {
        EXPECT_EQ(store->events(), run(local->fetchEvents(kEveryEvent)));
        EXPECT_EQ(store->snapshot(), LocalCalendarStore(statePath()).readDatabase());
    }
};

TEST_F(AppStoreLocalEditTest, EditsChangeTheListInPlaceAndKeepItEqualToTheFile)
{
    QSignalSpy changes(store.get(), &AppStore::eventsChanged);
    // Each step compares against this pointer, so a changed buffer means the store replaced or
    // detached its list.
    const CalendarEvent *storage = store->events().constData();
    const auto step = [&](const char *name, bool done, int expectedChanges) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(done);
        EXPECT_EQ(changes.count(), expectedChanges);
        // Cleared so each step counts only the signals it caused itself.
        changes.clear();
        EXPECT_EQ(store->events().constData(), storage) << "the list was copied";
        EXPECT_EQ(store->lastError(), std::nullopt);
        expectEqualToServiceAndFile();
    };

    // Ticked in place first; the confirmed write brings the group's copies together.
    step("task", run(store->toggleTaskCompletion(TASK1)), 2);
    // After the confirmed write the order is e1, t1, t2, e2.
    EXPECT_EQ(store->events()[1].id, TASK1);
    EXPECT_EQ(store->events()[2].id, TASK2);

    EventDraft draft;
    draft.title = QStringLiteral("合同会議");
    draft.start = at(15, 14);
    draft.end = at(15, 15);
    draft.calendarIDs = {CA, CB};
    step("create", run(store->saveEvent(draft, std::nullopt)), 1);
    const QUuid created = store->events().last().groupID;
    // Three events: the two copies and the busy block in CC.
    ASSERT_EQ(group(created).size(), 3);
    step("move", run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})), 1);
    // The draft is built from E1 as it already is, so nothing changes and no signal fires.
    step("unchanged save", run(store->saveEvent(draftFor(E1), E1)), 0);
    // Visibility touches only the calendars, so eventsChanged stays silent.
    step("visibility", run(store->toggleCalendarVisibility(CC)), 0);
    // Deleting one copy removes the whole group, busy block included.
    step("delete", run(store->deleteEvent(group(created)[1].id)), 1);
    EXPECT_TRUE(group(created).isEmpty());

    // A change of the events through a snapshot save, then a group write that is confirmed again.
    ASSERT_TRUE(run(store->createStandaloneMeeting(QStringLiteral("1on1"), at(17, 9), at(17, 10))).has_value());
    expectEqualToServiceAndFile();
    // The snapshot save's signals are not part of the count, and storage is taken again from the
    // list that save left.
    changes.clear();
    storage = store->events().constData();
    step("move after a snapshot save", run(store->moveEvent(E2, DateInterval{at(3, 9), at(3, 10)})), 1);
}

TEST_F(AppStoreLocalEditTest, AFailedEditPutsTheListBackAndTheNextOneIsConfirmed)
{
    // Built element by element so it owns its own buffer and cannot be changed through the store's
    // list.
    const QList<CalendarEvent> before(store->events().cbegin(), store->events().cend());
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(statePath(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on this second connection, so the service's writes fail
    // until other is reset.
    ASSERT_EQ(other->execute("BEGIN IMMEDIATE"), SQLITE_OK);

    QSignalSpy changes(store.get(), &AppStore::eventsChanged);
    EXPECT_FALSE(run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})));
    EXPECT_FALSE(run(store->deleteEvent(TASK2)));
    EXPECT_FALSE(run(store->toggleTaskCompletion(TASK1)));
    // Six signals: each of the three failed edits fires once for the change in place and once for
    // putting it back.
    EXPECT_EQ(changes.count(), 6);
    EXPECT_EQ(store->events(), before);
    EXPECT_EQ(store->lastError(), QStringLiteral("データを保存できませんでした。"));

    other.reset();
    // The same move succeeds once the lock is gone, and it clears lastError.
    EXPECT_TRUE(run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})));
    EXPECT_EQ(store->lastError(), std::nullopt);
    expectEqualToServiceAndFile();
}

TEST_F(AppStoreLocalEditTest, AChangeByAnotherWriterIsShownWithTheNextEdit)
{
    // Written through the service, past the store. With SetUp's order, events[3] is TASK2.
    AppSnapshot foreign = run(local->load()).snapshot;
    foreign.events[3].title = QStringLiteral("別の書き手");
    run(local->save(foreign));

    EXPECT_TRUE(run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})));
    // The store's next confirmed write brings in the other writer's title.
    EXPECT_EQ(event(TASK2)->title, QStringLiteral("別の書き手"));
    expectEqualToServiceAndFile();
    // A second edit checks that the store stays in step after taking in the foreign change.
    EXPECT_TRUE(run(store->moveEvent(E1, DateInterval{at(1, 14), at(1, 15)})));
    expectEqualToServiceAndFile();
}

TEST_F(AppStoreLocalEditTest, SnapshotSavesThatChangeEventsChangeTheListInPlaceAndPutItBack)
{
    const CalendarEvent *storage = store->events().constData();
    const auto expectInPlace = [&](const char *name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store->events().constData(), storage) << "the list was copied";
        EXPECT_EQ(store->lastError(), std::nullopt);
        expectEqualToServiceAndFile();
    };

    const std::optional<CalendarEvent> meeting
        = run(store->createStandaloneMeeting(QStringLiteral("1on1"), at(17, 9), at(17, 10)));
    ASSERT_TRUE(meeting.has_value());
    expectInPlace("create meeting");
    EXPECT_TRUE(run(store->updateStandaloneMeeting(meeting->id, QStringLiteral("1on1 延長"), at(17, 9), at(17, 11))));
    expectInPlace("update meeting");
    EXPECT_EQ(event(meeting->id)->title, QStringLiteral("1on1 延長"));
    // Both copies of the group carry the tag.
    EXPECT_TRUE(run(store->deleteTag(X)));
    expectInPlace("delete tag");
    // Both copies of G1 lose the deleted tag.
    EXPECT_EQ(event(E1)->tagID, std::nullopt);
    EXPECT_EQ(event(E2)->tagID, std::nullopt);

    // With the file locked each write fails and puts the list (and the calendars, tags) back.
    const AppSnapshot before = store->snapshot();
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(statePath(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other->execute("BEGIN IMMEDIATE"), SQLITE_OK);
    // Under the lock, creating a meeting gives no event.
    EXPECT_FALSE(run(store->createStandaloneMeeting(QStringLiteral("朝会"), at(18, 9), at(18, 10))).has_value());
    // The snapshot comparison also covers calendars and tags, not only events.
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_FALSE(run(store->updateStandaloneMeeting(meeting->id, QStringLiteral("中止"), at(17, 9), at(17, 10))));
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_FALSE(run(store->deleteTag(Y)));
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_EQ(store->lastError(), QStringLiteral("データを保存できませんでした。"));

    other.reset();
    EXPECT_TRUE(run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})));
    expectEqualToServiceAndFile();
}

// A view's search or report on a worker shares the store's list while it runs. An edit meanwhile
// must leave that reader's list alone, and (the list being large) must not copy it on the UI
// thread: the store takes a changed copy made on a worker.
class AppStoreLocalSharedListTest : public AppStoreLocalTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppSnapshot stored = seed();
        // Adds 2,500 copies of e1, each with its own id and group, so every one stands alone and
        // the list is large.
        for (int i = 0; i < 2'500; ++i) {
            CalendarEvent filler = stored.events[0];
            filler.id = QUuid::createUuid();
            filler.groupID = QUuid::createUuid();
            filler.title = QStringLiteral("履歴 %1").arg(i);
            stored.events.append(filler);
        }
        {
            LocalCalendarService first(statePath());
            run(first.save(stored));
        }
        restart();
    }
};

TEST_F(AppStoreLocalSharedListTest, AnEditLeavesAReadersListAloneAndStaysEqualToTheFile)
{
    QSignalSpy changes(store.get(), &AppStore::eventsChanged);
    // Each edit runs while a reader holds the list it started from.
    const auto whileRead = [&](auto edit) {
        // This copy shares the store's list the way a running reader would; readerValue is an
        // independent copy used to detect changes.
        const QList<CalendarEvent> reader = store->events();
        const QList<CalendarEvent> readerValue(reader.cbegin(), reader.cend());
        const bool done = edit();
        EXPECT_EQ(reader, readerValue) << "the reader's list changed under it";
        // After an edit the store holds a different list rather than writing into the one the
        // reader shares.
        EXPECT_FALSE(store->events().isSharedWith(reader));
        return done;
    };

    EXPECT_TRUE(whileRead([&] { return run(store->moveEvent(E1, DateInterval{at(1, 12), at(1, 13)})); }));
    // E2 is in E1's group, so it moved with it.
    EXPECT_EQ(event(E2)->start, at(1, 12));
    EXPECT_EQ(changes.count(), 1);
    EventDraft draft;
    draft.title = QStringLiteral("合同会議");
    draft.start = at(15, 14);
    draft.end = at(15, 15);
    draft.calendarIDs = {CA};
    EXPECT_TRUE(whileRead([&] { return run(store->saveEvent(draft, std::nullopt)); }));
    EXPECT_TRUE(std::any_of(store->events().cbegin(), store->events().cend(),
        [](const CalendarEvent &e) { return e.title == QStringLiteral("合同会議"); }));
    EXPECT_TRUE(whileRead([&] { return run(store->deleteEvent(TASK1)); }));
    EXPECT_TRUE(group(T1).isEmpty());
    EXPECT_TRUE(whileRead([&] { return run(store->deleteTag(X)); }));
    EXPECT_EQ(event(E1)->tagID, std::nullopt);
    // Four signals, one for each successful edit.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_EQ(store->snapshot(), LocalCalendarStore(statePath()).readDatabase());

    // A failed edit is put back the same way.
    const QList<CalendarEvent> before(store->events().cbegin(), store->events().cend());
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(statePath(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other->execute("BEGIN IMMEDIATE"), SQLITE_OK);
    // A failed edit also has to leave the reader's list untouched while the store puts its own
    // list back.
    EXPECT_FALSE(whileRead([&] { return run(store->moveEvent(E1, DateInterval{at(1, 14), at(1, 15)})); }));
    EXPECT_EQ(store->events(), before);
    other.reset();
    EXPECT_TRUE(run(store->moveEvent(E1, DateInterval{at(1, 14), at(1, 15)})));
    EXPECT_EQ(run(local->fetchEvents(CalendarEventQuery{std::nullopt, std::nullopt, true})), store->events());
    EXPECT_EQ(store->snapshot(), LocalCalendarStore(statePath()).readDatabase());
}
