// Group writes of the local store and service: rows written without comparing the calendar, the
// kept list changed in place, and the mirror the app store keeps.

#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarStore.h"
#include "Services/LocalCalendarTestData.h"
#include "Services/LocalCalendarTestFiles.h"
#include "Support/SqliteDatabase.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>

using namespace LocalCalendarTestData;
using namespace LocalCalendarTestFiles;
using TestSupport::run;

namespace {

// Exact SQL texts that the statement observer reports. The tests compare them verbatim, so any
// change in the store's SQL wording breaks these expectations.
const QString kBegin = QStringLiteral("BEGIN IMMEDIATE");
const QString kCommit = QStringLiteral("COMMIT");
const QString kUpsertMetadata = QStringLiteral(
    "INSERT INTO metadata(id, payload) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload");
const QString kUpsertEvent = QStringLiteral(
    "INSERT INTO events(id, payload) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload");
const QString kDeleteEvent = QStringLiteral("DELETE FROM events WHERE id = ?");

// Used by serviceEvents to fetch the service's whole event list.
const CalendarEventQuery kEveryEvent{std::nullopt, std::nullopt, true};

// Keeps the group's members in their list order.
QList<CalendarEvent> groupOf(const QList<CalendarEvent> &events, const QUuid &groupID)
{
    QList<CalendarEvent> group;
    for (const CalendarEvent &e : events)
        if (e.groupID == groupID)
            group.append(e);
    return group;
}

// The list as the edit leaves it, computed on a copy of its own.
QList<CalendarEvent> edited(QList<CalendarEvent> events, const EventListEdit &edit)
{
    // detach gives this copy its own storage before apply runs. An edit that changes the list in
    // place therefore cannot reach the caller's list or a list shared with the store.
    events.detach();
    edit.apply(events);
    return events;
}

class LocalCalendarGroupWriteTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("users/W1/state.json")); }

    // Twenty events; the fifth to seventh form group G (two copies and their busy block).
    static AppSnapshot base()
    {
        // Events 4, 5 and 6 (zero-based) take event 4's group id, and the last of them is marked
        // as a busy block.
        AppSnapshot s = makeSnapshot(20, 7);
        for (const int i : {5, 6})
            s.events[i].groupID = s.events[4].groupID;
        s.events[6].isGeneratedBusyBlock = true;
        return s;
    }
    // Rebuilt from base() on each call, so it matches the stored group only while makeSnapshot
    // gives the same group ids for the same arguments.
    static QUuid G() { return base().events[4].groupID; }

    void record(LocalCalendarStore &store)
    {
        // Appends each SQL text the store executes to m_statements, in order.
        store.setStatementObserver([this](std::string_view sql) { m_statements.append(QString::fromUtf8(sql)); });
    }
    // A separate store reads the file, so the result shows what was persisted, not the recording
    // store's in-memory list.
    AppSnapshot readFresh() const { return LocalCalendarStore(path()).readDatabase(); }

    QTemporaryDir m_dir;
    QStringList m_statements;
};

TEST_F(LocalCalendarGroupWriteTest, AGroupEditWritesOnlyTheRowsOfTheGroupThatChanged)
{
    struct Case {
        const char *name;
        std::function<EventListEdit(const QList<CalendarEvent> &)> edit;
        QStringList eventStatements;
    };
    std::mt19937 rng(3);
    const CalendarEvent fresh = makeEvent(rng, CalendarSource::sorvel().id, 50);
    // Builds a case's edit: take G's current members, apply the change, and replace the group with
    // the result.
    const auto replacing = [](std::function<void(QList<CalendarEvent> &)> change) {
        return [change](const QList<CalendarEvent> &events) {
            QList<CalendarEvent> group = groupOf(events, G());
            change(group);
            return EventListEdit::replacingGroup(events, G(), group);
        };
    };
    // Each case lists the event-row statements expected between the metadata upsert and the
    // commit. An unchanged or only reordered group writes no rows. A new id upserts the new row
    // and deletes the old one. Clearing G deletes its three rows.
    const Case cases[] = {
        {"oneCopyChanged", replacing([](QList<CalendarEvent> &g) { g[1].title = QStringLiteral("変更"); }), {kUpsertEvent}},
        {"unchanged", replacing([](QList<CalendarEvent> &) {}), {}},
        {"reordered", replacing([](QList<CalendarEvent> &g) { g.swapItemsAt(0, 1); }), {}},
        {"copyAdded", replacing([&](QList<CalendarEvent> &g) {
             // The fresh event joins G at index 1.
             CalendarEvent copy = fresh;
             copy.groupID = G();
             g.insert(1, copy);
         }), {kUpsertEvent}},
        {"copyRemoved", replacing([](QList<CalendarEvent> &g) { g.removeAt(1); }), {kDeleteEvent}},
        {"replacedByNewId", replacing([&](QList<CalendarEvent> &g) { g[0].id = fresh.id; }), {kUpsertEvent, kDeleteEvent}},
        {"groupRemoved", replacing([](QList<CalendarEvent> &g) { g.clear(); }), {kDeleteEvent, kDeleteEvent, kDeleteEvent}},
        {"newGroupAppended", [&](const QList<CalendarEvent> &events) { return EventListEdit::appending(events, {fresh}); },
         {kUpsertEvent}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file, so an earlier case leaves no rows behind.
        QFile::remove(path());
        LocalCalendarStore store(path());
        store.write(base(), nullptr);
        // The edit is built from the store's recorded list, which equals base() right after the
        // write.
        const EventListEdit edit = c.edit(store.recordedEvents());
        AppSnapshot expected = base();
        expected.events = edited(expected.events, edit);

        m_statements.clear();
        record(store);
        // The metadata row is upserted on every edit, even when no event row changes.
        store.writeEdit(base(), edit);
        EXPECT_EQ(m_statements, QStringList({kBegin, kUpsertMetadata}) + c.eventStatements + QStringList({kCommit}));
        EXPECT_EQ(store.recordedEvents(), expected.events);
        EXPECT_EQ(readFresh(), expected);
    }
}

TEST_F(LocalCalendarGroupWriteTest, AnEditThatRepeatsAnIdIsRefusedAndChangesNothing)
{
    // idOfARowThatStays gives a member of G the id of event 0, which is outside G. oneIdTwice puts
    // one id on two members.
    const struct Case {
        const char *name;
        std::function<QList<CalendarEvent>(const QList<CalendarEvent> &)> group;
    } cases[] = {
        {"idOfARowThatStays", [](const QList<CalendarEvent> &events) {
             QList<CalendarEvent> g = groupOf(events, G());
             g[0].id = events[0].id;
             return g;
         }},
        {"oneIdTwice", [](const QList<CalendarEvent> &events) {
             QList<CalendarEvent> g = groupOf(events, G());
             g[1].id = g[0].id;
             return g;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        LocalCalendarStore store(path());
        store.write(base(), nullptr);
        const QByteArray before = fileBytes(path());
        try {
            // The group is built from base().events, which equal the recorded list at this point.
            store.writeEdit(base(), EventListEdit::replacingGroup(store.recordedEvents(), G(), c.group(base().events)));
            ADD_FAILURE() << "written";
        } catch (const SQLitePersistenceError &error) {
            // Only SQLitePersistenceError is caught; any other exception fails the test.
            EXPECT_EQ(error.kind(), SQLitePersistenceError::Kind::repeatedEventID);
        }
        // A refused edit leaves both the file bytes and the recorded list as they were before the
        // call.
        EXPECT_EQ(fileBytes(path()), before);
        EXPECT_EQ(store.recordedEvents(), base().events);

        // The store goes on from what it holds.
        QList<CalendarEvent> group = groupOf(base().events, G());
        group[0].title = QStringLiteral("次");
        // A valid edit after the refusal must still be written, which shows the record was not
        // left half-changed.
        store.writeEdit(base(), EventListEdit::replacingGroup(store.recordedEvents(), G(), group));
        EXPECT_EQ(readFresh().events, edited(base().events, EventListEdit::replacingGroup(base().events, G(), group)));
    }
}

// A file that went away or was replaced after the last write does not hold the record's rows: the
// edit is written as a whole new file.
TEST_F(LocalCalendarGroupWriteTest, AnEditAfterTheFileWasRemovedOrReplacedWritesTheWholeCalendar)
{
    const struct Case {
        const char *name;
        // notADatabase overwrites the file with JSON text.
        std::function<void(const QString &)> change;
    } cases[] = {
        {"removed", [](const QString &file) { QFile::remove(file); }},
        {"notADatabase", [](const QString &file) { writeFile(file, QByteArrayLiteral("{\"version\":1}")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        LocalCalendarStore store(path());
        store.write(base(), nullptr);
        c.change(path());

        QList<CalendarEvent> group = groupOf(base().events, G());
        group[0].title = QStringLiteral("移動後");
        group.removeLast();
        // The edit is built from the record, which no longer matches the file on disk.
        const EventListEdit edit = EventListEdit::replacingGroup(store.recordedEvents(), G(), group);
        AppSnapshot expected = base();
        expected.events = edited(expected.events, edit);
        store.writeEdit(base(), edit);
        EXPECT_EQ(store.recordedEvents(), expected.events);
        // The file read back must hold the whole edited calendar, not only the group's rows.
        EXPECT_EQ(readFresh(), expected);
    }
}

// Group edits, snapshot saves over the record and saves with a caller's previous snapshot in any
// mix; groups made of events far apart included.
TEST_F(LocalCalendarGroupWriteTest, RandomEditsAndSavesReadBackExactlyAndKeepTheRecordsStorage)
{
    // A fixed seed makes the 150 steps repeat exactly.
    std::mt19937 rng(20240614);
    LocalCalendarStore store(path());
    AppSnapshot current = makeSnapshot(40, 5);
    for (int i = 0; i < 12; ++i)
        current.events[rng() % 40].groupID = current.events[rng() % 40].groupID;
    store.write(current, nullptr);
    // After this, the store's record is the only holder of its list, which the storage check below
    // depends on.
    current.events.detach(); // the record now holds its list alone
    int counter = 500;
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        // A reference into the store, so it shows the record as it stands after each write.
        const QList<CalendarEvent> &events = store.recordedEvents();
        const qsizetype size = events.size();
        // Kinds 0 and 1 edit one group, so group edits are twice as likely. Kind 2 appends one new
        // event, and kind 3 saves a changed whole snapshot.
        const int kind = static_cast<int>(rng() % 4);
        if (kind <= 1 && size > 0) {
            const QUuid groupID = events[rng() % size].groupID;
            QList<CalendarEvent> group = groupOf(events, groupID);
            // Retitling, adding and removing are each chosen at random; all three may be skipped,
            // leaving the group unchanged.
            if (!group.isEmpty() && rng() % 2)
                group[rng() % group.size()].title = QStringLiteral("step %1").arg(step);
            if (rng() % 3 == 0) {
                // counter gives each new event its own number, starting at 501.
                CalendarEvent added = makeEvent(rng, current.calendars[1].id, ++counter);
                added.groupID = groupID;
                group.append(added);
            }
            if (!group.isEmpty() && rng() % 4 == 0)
                group.removeAt(rng() % group.size());
            const EventListEdit edit = EventListEdit::replacingGroup(events, groupID, group);
            current.events = edited(current.events, edit);
            // Storage should stay the same only when the edit keeps positions and the record's
            // list is not shared. Both the flag and the pointer are taken before the write,
            // because events is a live reference.
            const bool keepsStorage = edit.keepsPositions() && events.isDetached();
            const CalendarEvent *storage = events.constData();
            store.writeEdit(current, edit);
            if (keepsStorage) {
                EXPECT_EQ(store.recordedEvents().constData(), storage);
            }
        } else if (kind == 2) {
            current.events.append(makeEvent(rng, current.calendars[1].id, ++counter));
            // events still refers to the record as it was before the append.
            store.writeEdit(current, EventListEdit::appending(events, {current.events.last()}));
        } else {
            AppSnapshot next = current;
            // Detached so changes to next do not reach current, which serves as the previous
            // snapshot below.
            next.events.detach();
            for (int k = static_cast<int>(rng() % 3); k > 0 && size > 0; --k)
                next.events[rng() % size].title = QStringLiteral("save %1 %2").arg(step).arg(k);
            if (size > 1 && rng() % 2)
                next.events.move(rng() % size, rng() % size);
            if (size > 0 && rng() % 2)
                next.events.removeAt(rng() % size);
            // The insert position ranges over 0 to size inclusive, so appending at the end is
            // possible.
            if (rng() % 3 == 0)
                next.events.insert(rng() % (next.events.size() + 1), makeEvent(rng, current.calendars[1].id, ++counter));
            // The tag rename changes the metadata on every save.
            next.tags[0].name = QStringLiteral("tag %1").arg(step);
            // Alternates at random between saving over the record and saving against an explicit
            // previous snapshot.
            if (rng() % 2) {
                store.writeOverRecord(next);
            } else {
                const AppSnapshot previous = current;
                store.write(next, &previous);
            }
            current = next;
        }
        // ASSERT stops at the first step that diverges, and SCOPED_TRACE names that step.
        ASSERT_EQ(store.recordedEvents(), current.events);
        ASSERT_EQ(readFresh(), current);
    }
}

TEST_F(LocalCalendarGroupWriteTest, ARecordListHeldElsewhereIsCopiedNotChanged)
{
    LocalCalendarStore store(path());
    store.write(base(), nullptr);
    // kept shares the record's list, so the store must copy it before changing anything.
    const QList<CalendarEvent> kept = store.recordedEvents();
    QList<CalendarEvent> group = groupOf(kept, G());
    group[0].title = QStringLiteral("変更");
    store.writeEdit(base(), EventListEdit::replacingGroup(kept, G(), group));
    EXPECT_EQ(kept, base().events);
    // Index 4 is G's first member in base().
    EXPECT_EQ(store.recordedEvents()[4].title, QStringLiteral("変更"));
}

class LocalCalendarMirrorTest : public LocalCalendarGroupWriteTest {
protected:
    void SetUp() override
    {
        // The file is written before the service opens it.
        LocalCalendarStore(path()).write(base(), nullptr);
        service = std::make_unique<LocalCalendarService>(path());
        // The mirror starts out as the service's own list.
        mirror = run(service->fetchMirroredEvents());
    }

    QList<CalendarEvent> serviceEvents() { return run(service->fetchEvents(kEveryEvent)); }

    // The caller's side of a mirrored group write: its own change by the rule, then the write with
    // the positions the group had (or others, when given).
    std::optional<QList<CalendarEvent>> update(QList<CalendarEvent> group,
                                               std::optional<QList<qsizetype>> positions = std::nullopt)
    {
        // The removed positions come from applying the same edit to the mirror, as a caller would.
        const EventListEdit edit = EventListEdit::replacingGroup(mirror, G(), group);
        edit.apply(mirror);
        // The tests read nullopt as confirmation that the write matched the mirror, and a returned
        // list as the service's whole list for the caller to adopt.
        return run(service->updateMirroredEvents(G(), group, positions.value_or(edit.removed)));
    }

    std::unique_ptr<LocalCalendarService> service;
    QList<CalendarEvent> mirror;
};

TEST_F(LocalCalendarMirrorTest, TheMirrorHoldsItsListAloneOnceTheServiceHasRunItsNextOperation)
{
    // Handed over as the service's own list; a first change of a list still shared would copy
    // every event on the caller's thread.
    run(service->setStatementObserver({}));
    EXPECT_TRUE(mirror.isDetached());
    mirror[4].title = QStringLiteral("変更");
    // Changing the mirror leaves the service's list untouched.
    EXPECT_EQ(serviceEvents(), base().events);
}

TEST_F(LocalCalendarMirrorTest, WritesAreConfirmedWhileTheMirrorIsInStepAndAnsweredInFullAfterAnotherWriter)
{
    EXPECT_EQ(mirror, base().events);
    // The mirror equals the service's list but shares no storage with a freshly fetched copy.
    EXPECT_FALSE(mirror.isSharedWith(serviceEvents()));

    QList<CalendarEvent> group = groupOf(mirror, G());
    group[0].title = QStringLiteral("更新");
    // nullopt: after the write, the service's list matches the mirror.
    EXPECT_EQ(update(group), std::nullopt);
    EXPECT_EQ(mirror, serviceEvents());

    std::mt19937 rng(8);
    const CalendarEvent added = makeEvent(rng, CalendarSource::sorvel().id, 70);
    mirror.append(added);
    EXPECT_EQ(run(service->createMirroredEvents({added})), std::nullopt);
    const QUuid removed = mirror[1].groupID;
    const EventListEdit deletion = EventListEdit::replacingGroup(mirror, removed, {});
    deletion.apply(mirror);
    // The positions the mirror's own deletion removed are passed to the service.
    EXPECT_EQ(run(service->deleteMirroredEvents(removed, deletion.removed)), std::nullopt);
    EXPECT_EQ(mirror, serviceEvents());

    // Positions that do not hold the group are not taken: the service finds the group itself.
    group = groupOf(mirror, G());
    group[0].title = QStringLiteral("位置違い");
    // Positions 0 and 1 do not hold G's members, so they are wrong on purpose.
    EXPECT_EQ(update(group, QList<qsizetype>{0, 1}), std::nullopt);
    EXPECT_EQ(mirror, serviceEvents());

    // A snapshot save of the caller whose events did not change, and one whose events did.
    AppSnapshot snapshot = run(service->load()).snapshot;
    snapshot.tags[0].name = QStringLiteral("改名");
    snapshot.events = mirror;
    QStringList statements;
    run(service->setStatementObserver([&](std::string_view sql) { statements.append(QString::fromUtf8(sql)); }));
    // true: the events are passed as unchanged, and the observed statements show that only
    // metadata is written.
    run(service->saveMirrored(snapshot, true));
    EXPECT_EQ(statements, QStringList({kBegin, kUpsertMetadata, kCommit}));
    mirror[0].notes = QStringLiteral("メモ");
    snapshot.events = mirror;
    // false: the events changed, so the service must also take the note on mirror[0].
    run(service->saveMirrored(snapshot, false));
    EXPECT_EQ(serviceEvents(), mirror);
    group = groupOf(mirror, G());
    group[1].title = QStringLiteral("再更新");
    EXPECT_EQ(update(group), std::nullopt);

    // Another writer changes the list: the next write answers the whole list, then all is in step.
    AppSnapshot foreign = run(service->load()).snapshot;
    foreign.events.removeFirst();
    // save changes the list without the mirror knowing; here the first event is dropped.
    run(service->save(foreign));
    group[1].title = QStringLiteral("三度目");
    const std::optional<QList<CalendarEvent>> answer = update(group);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, serviceEvents());
    // The answer differs from the stale mirror, which still holds the dropped event.
    EXPECT_NE(*answer, mirror);
    mirror = *answer;
    group[1].title = QStringLiteral("四度目");
    // After adopting the answer, the mirror is back in step and writes are confirmed again.
    EXPECT_EQ(update(group), std::nullopt);
    EXPECT_EQ(mirror, serviceEvents());
    EXPECT_EQ(LocalCalendarStore(path()).readDatabase().events, mirror);
}

TEST_F(LocalCalendarMirrorTest, AFailedWriteChangesNeitherTheServiceNorTheFile)
{
    // A second connection holds a write transaction, so the service's writes fail.
    auto other = std::make_unique<SqliteDatabase>();
    ASSERT_EQ(other->open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other->execute("BEGIN IMMEDIATE"), SQLITE_OK);
    const QByteArray before = fileBytes(path());

    QList<CalendarEvent> group = groupOf(mirror, G());
    group[0].title = QStringLiteral("失敗");
    // G's positions in the mirror, found by replacing the group with nothing; the mirror itself is
    // not changed here.
    const QList<qsizetype> positions = EventListEdit::replacingGroup(mirror, G(), {}).removed;
    EXPECT_THROW(run(service->updateMirroredEvents(G(), group, positions)), CalendarServiceError);
    EXPECT_THROW(run(service->deleteMirroredEvents(G(), positions)), CalendarServiceError);
    EXPECT_EQ(serviceEvents(), base().events);
    // Closing the other connection ends its open transaction; the file must still hold the bytes
    // read before the failed calls.
    other.reset();
    EXPECT_EQ(fileBytes(path()), before);

    // The caller put its mirror back; the mirror is still in step.
    EXPECT_EQ(update(group), std::nullopt);
    EXPECT_EQ(LocalCalendarStore(path()).readDatabase().events, mirror);
}

TEST_F(LocalCalendarMirrorTest, ListsHandedOutKeepTheirEventsWhenLaterWritesChangeTheServicesListInPlace)
{
    QList<CalendarEvent> group = groupOf(base().events, G());
    group[0].title = QStringLiteral("一");
    // Each call returns the service's whole list as it stands at that point.
    const QList<CalendarEvent> first = run(service->updateEvents(G(), group));
    const AppSnapshot loaded = run(service->load()).snapshot;
    group[0].title = QStringLiteral("二");
    const QList<CalendarEvent> second = run(service->updateEvents(G(), group));
    // Removes event 0's group; the last check expects one event fewer.
    run(service->deleteEvents(base().events[0].groupID));

    // Lists handed out earlier keep their values although the service later changes its own list
    // in place.
    EXPECT_EQ(first[4].title, QStringLiteral("一"));
    EXPECT_EQ(loaded.events, first);
    EXPECT_EQ(second[4].title, QStringLiteral("二"));
    EXPECT_EQ(second.size(), base().events.size());
    EXPECT_EQ(serviceEvents().size(), base().events.size() - 1);
}

} // namespace
