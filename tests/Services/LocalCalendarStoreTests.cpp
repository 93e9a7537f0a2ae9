/*
 * Tests LocalCalendarStore directly against SQLite files: the schema and payload layout it
 * creates, file and folder permissions, exact round trips, and which statements a write issues
 * given the previous snapshot. The fixture's record installs a statement observer that appends
 * each statement to m_statements. Tests therefore compare the whole sequence: BEGIN IMMEDIATE, the
 * metadata upsert, per-event upserts and deletes, then COMMIT. Other tests damage a written
 * database with runSql or raw bytes. Reads must then report corrupt, a lock must give an operation
 * error, and refused writes must leave the bytes unchanged. JSON files and journals must move to
 * backups named by the store.
 */
#include "Services/LocalCalendarStore.h"
#include "Services/LocalCalendarTestData.h"
#include "Services/LocalCalendarTestFiles.h"
#include "Support/Json.h"
#include "Support/SqliteDatabase.h"
#include "Support/UuidText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include <sys/stat.h>

using namespace LocalCalendarTestData;
using Kind = SQLitePersistenceError::Kind;

using namespace LocalCalendarTestFiles;

namespace {

// The statement texts exactly as the observer reports them, compared by string equality.
constexpr char kUpsertMetadata[] =
    "INSERT INTO metadata(id, payload) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";
constexpr char kUpsertEvent[] =
    "INSERT INTO events(id, payload) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";
constexpr char kDeleteEvent[] = "DELETE FROM events WHERE id = ?";

// A copy of the list in new storage, so that the store cannot know it from what it wrote.
QList<CalendarEvent> unshared(const QList<CalendarEvent> &events)
{
    // Building from an iterator range gives the list its own storage, whereas a plain copy would
    // share storage under Qt's implicit sharing.
    return QList<CalendarEvent>(events.cbegin(), events.cend());
}

// Permission bits including setuid, setgid and sticky, read with stat; -1 when stat fails, such as
// for a missing path.
int unixMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

QString idText(const QUuid &id)
{
    // The uppercase text form of an id, which these tests use as the events table key.
    return UuidText::upper(id);
}

class LocalCalendarStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("users/W1/state.json")); }

    // The statements of the next calls, as the library runs them.
    void record(LocalCalendarStore &store)
    {
        // Appends to m_statements without clearing it; callers clear it first when they want only
        // later statements.
        store.setStatementObserver([this](std::string_view sql) { m_statements.append(QString::fromUtf8(sql)); });
    }

    AppSnapshot readFresh() const
    {
        // A new store has no memory of earlier writes, so this reads only what is on disk.
        LocalCalendarStore reader(path());
        return reader.readDatabase();
    }

    QTemporaryDir m_dir;
    QStringList m_statements;
};

} // namespace

TEST_F(LocalCalendarStoreTest, NewDatabaseHoldsExactlyTheSchemaAndThePayloads)
{
    const AppSnapshot snapshot = makeSnapshot(5, 1);
    LocalCalendarStore store(path());
    store.write(snapshot, nullptr);

    // The database file is readable only by its owner, and the created folder is private too.
    EXPECT_EQ(unixMode(path()), 0600);
    EXPECT_EQ(unixMode(QFileInfo(path()).absolutePath()), 0700);
    // No journal or temporary file is left next to the database.
    EXPECT_TRUE(otherFiles(path()).isEmpty()) << otherFiles(path()).join(u' ').toStdString();

    SqliteDatabase database;
    ASSERT_EQ(database.open(path(), SQLITE_OPEN_READONLY), SQLITE_OK);
    SqliteStatement objects;
    // Ordered by name: the two tables and the automatic index for the text primary key, whose sql
    // column is null and so reads as empty text.
    ASSERT_EQ(database.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY name", objects), SQLITE_OK);
    QStringList found;
    while (objects.step() == SQLITE_ROW)
        found.append(QString::fromUtf8(objects.columnText(0)) + u'|' + QString::fromUtf8(objects.columnText(1)) + u'|'
                     + QString::fromUtf8(objects.columnText(2)));
    EXPECT_EQ(found, QStringList({
                         u"table|events|CREATE TABLE events (\n    id TEXT PRIMARY KEY,\n    payload BLOB NOT NULL\n)"_qs,
                         u"table|metadata|CREATE TABLE metadata (\n    id INTEGER PRIMARY KEY CHECK (id = 1),\n    "
                         u"payload BLOB NOT NULL\n)"_qs,
                         u"index|sqlite_autoindex_events_1|"_qs,
                     }));
    SqliteStatement version;
    ASSERT_EQ(database.prepare("PRAGMA user_version", version), SQLITE_OK);
    ASSERT_EQ(version.step(), SQLITE_ROW);
    // user_version stays 0; the snapshot's version is kept in the metadata payload instead.
    EXPECT_EQ(version.columnInt(0), 0);

    SqliteStatement metadata;
    ASSERT_EQ(database.prepare("SELECT id, typeof(payload), payload FROM metadata", metadata), SQLITE_OK);
    ASSERT_EQ(metadata.step(), SQLITE_ROW);
    EXPECT_EQ(metadata.columnInt(0), 1);
    EXPECT_EQ(metadata.columnText(1), "blob");
    const JsonDocument document = JsonDocument::parse(metadata.columnBlob(2).toByteArray());
    const JsonObject root = document.root().toObject();
    // The metadata root has exactly two keys: the snapshot without its events, and the event
    // order.
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root.object("snapshot").array("events").size(), 0u);
    EXPECT_EQ(root.object("snapshot").integer("version"), 2);
    QStringList order;
    for (simdjson::dom::element element : root.array("eventOrder"))
        order.append(JsonValue(element).toString());
    QStringList expectedOrder;
    for (const CalendarEvent &event : snapshot.events)
        expectedOrder.append(idText(event.id));
    // eventOrder lists the uppercase ids in the snapshot's order.
    EXPECT_EQ(order, expectedOrder);

    SqliteStatement rows;
    // On a new database the rows are inserted in snapshot order, so rowid order matches; each
    // payload is a blob that decodes to the event.
    ASSERT_EQ(database.prepare("SELECT id, typeof(payload), payload FROM events ORDER BY rowid", rows), SQLITE_OK);
    for (const CalendarEvent &event : snapshot.events) {
        ASSERT_EQ(rows.step(), SQLITE_ROW);
        EXPECT_EQ(QString::fromUtf8(rows.columnText(0)), idText(event.id));
        EXPECT_EQ(rows.columnText(1), "blob");
        EXPECT_EQ(decodeJson<CalendarEvent>(rows.columnBlob(2).toByteArray()), event);
    }
    EXPECT_EQ(rows.step(), SQLITE_DONE);
}

TEST_F(LocalCalendarStoreTest, ReadsBackWhatWasWrittenAtWholeSeconds)
{
    AppSnapshot snapshot = makeSnapshot(40, 2);
    // The fraction is dropped, not rounded: 736000000.75 reads back as 736000000.0, where rounding
    // would give 736000001.
    snapshot.events[3].start = Date(736'000'000.75);
    LocalCalendarStore(path()).write(snapshot, nullptr);

    AppSnapshot expected = snapshot;
    expected.events[3].start = Date(736'000'000.0);
    EXPECT_EQ(readFresh(), expected);
}

TEST_F(LocalCalendarStoreTest, WritesOnlyTheRowsThatChanged)
{
    struct Case {
        const char *name;
        std::function<void(QList<CalendarEvent> &)> edit;
        QStringList eventStatements;
    };
    const QString upsert = QString::fromLatin1(kUpsertEvent);
    const QString remove = QString::fromLatin1(kDeleteEvent);
    // eventStatements lists the event statements expected between the metadata upsert and COMMIT.
    // Moves and swaps need none because order lives only in the metadata. A new id gives one
    // upsert plus a delete, and clearing 20 events gives 20 deletes.
    const Case cases[] = {
        {"unchanged", [](QList<CalendarEvent> &) {}, {}},
        {"oneChangedFirst", [](QList<CalendarEvent> &e) { e[0].title = u"変更"_qs; }, {upsert}},
        {"oneChangedLast", [](QList<CalendarEvent> &e) { e.last().isCompleted = true; }, {upsert}},
        {"oneChangedMiddle", [](QList<CalendarEvent> &e) { e[9].notes.append(u'x'); }, {upsert}},
        {"twoChangedApart", [](QList<CalendarEvent> &e) { e[1].title = u"a"_qs; e[17].title = u"b"_qs; },
         {upsert, upsert}},
        {"oneRemovedMiddle", [](QList<CalendarEvent> &e) { e.removeAt(7); }, {remove}},
        {"oneRemovedLast", [](QList<CalendarEvent> &e) { e.removeLast(); }, {remove}},
        {"oneAddedEnd", [](QList<CalendarEvent> &e) { std::mt19937 r(9); e.append(makeEvent(r, e[0].calendarID, 99)); },
         {upsert}},
        {"oneAddedFront", [](QList<CalendarEvent> &e) { std::mt19937 r(9); e.prepend(makeEvent(r, e[0].calendarID, 99)); },
         {upsert}},
        {"twoSwapped", [](QList<CalendarEvent> &e) { e.swapItemsAt(3, 12); }, {}},
        {"oneMovedToEnd", [](QList<CalendarEvent> &e) { e.move(2, e.size() - 1); }, {}},
        {"replacedByNewId", [](QList<CalendarEvent> &e) { std::mt19937 r(5); e[4].id = makeUuid(r); }, {upsert, remove}},
        {"allRemoved", [](QList<CalendarEvent> &e) { e.clear(); }, QStringList(20, remove)},
    };
    // Each case runs twice: once with the previous snapshot sharing storage with what the store
    // wrote, and once with a copy in new storage. The statements must match either way.
    for (const bool knownPrevious : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (knownPrevious ? " after the store's own write" : " with a foreign previous"));
            QFile::remove(path());
            const AppSnapshot base = makeSnapshot(20, 3);
            LocalCalendarStore store(path());
            store.write(base, nullptr);
            AppSnapshot previous = base;
            if (!knownPrevious)
                previous.events = unshared(base.events);

            AppSnapshot next = base;
            c.edit(next.events);
            m_statements.clear();
            record(store);
            store.write(next, &previous);

            // Every write uses a transaction and upserts the metadata, even when no event changed.
            QStringList expected = {u"BEGIN IMMEDIATE"_qs, QString::fromLatin1(kUpsertMetadata)};
            expected += c.eventStatements;
            expected.append(u"COMMIT"_qs);
            EXPECT_EQ(m_statements, expected);
            EXPECT_EQ(readFresh(), next);
        }
    }
}

TEST_F(LocalCalendarStoreTest, AChangeToAnyFieldOfAnEventIsWrittenAndEqualCopiesAreNot)
{
    struct Case {
        const char *name;
        std::function<void(CalendarEvent &)> edit;
        int upserts;
    };
    const QUuid other = QUuid::createUuid();
    // Each case changes one field of event 3 and expects exactly one upsert. The last case copies
    // values into new storage and expects none.
    const Case cases[] = {
        {"groupID", [&](CalendarEvent &e) { e.groupID = other; }, 1},
        {"sourceEventID", [&](CalendarEvent &e) { e.sourceEventID = other; }, 1},
        {"kind", [](CalendarEvent &e) { e.kind = EventKind::task; }, 1},
        {"title", [](CalendarEvent &e) { e.title += u'!'; }, 1},
        {"start", [](CalendarEvent &e) { e.start = e.start.addingTimeInterval(60); }, 1},
        {"end", [](CalendarEvent &e) { e.end = e.end.addingTimeInterval(60); }, 1},
        {"isAllDay", [](CalendarEvent &e) { e.isAllDay = !e.isAllDay; }, 1},
        {"recurrence", [](CalendarEvent &e) { e.recurrence = EventRecurrence::weekly; }, 1},
        {"calendarID", [&](CalendarEvent &e) { e.calendarID = other; }, 1},
        {"tagID", [&](CalendarEvent &e) { e.tagID = other; }, 1},
        {"location", [](CalendarEvent &e) { e.location.clear(); }, 1},
        {"notes", [](CalendarEvent &e) { e.notes.chop(1); }, 1},
        {"guestStatus", [](CalendarEvent &e) { e.guests[1].status = GuestStatus::declined; }, 1},
        {"notifications", [](CalendarEvent &e) { e.notifications.append(5); }, 1},
        {"meetURLChanged", [](CalendarEvent &e) { e.meetURL = QUrl(u"https://meet.example.com/x"_qs); }, 1},
        {"meetURLRemoved", [](CalendarEvent &e) { e.meetURL = std::nullopt; }, 1},
        {"availability", [](CalendarEvent &e) { e.availability = Availability::free; }, 1},
        {"visibility", [](CalendarEvent &e) { e.visibility = EventVisibility::privateTitle; }, 1},
        {"isCompleted", [](CalendarEvent &e) { e.isCompleted = true; }, 1},
        {"isGeneratedBusyBlock", [](CalendarEvent &e) { e.isGeneratedBusyBlock = !e.isGeneratedBusyBlock; }, 1},
        {"externalUID", [](CalendarEvent &e) { e.externalUID = u"uid@example.com"_qs; }, 1},
        {"googleEventID", [](CalendarEvent &e) { e.googleEventID = u"other"_qs; }, 1},
        {"googleETag", [](CalendarEvent &e) { e.googleETag = u"\"2\""_qs; }, 1},
        {"googleUpdatedAt", [](CalendarEvent &e) { e.googleUpdatedAt = Date(1); }, 1},
        // Equal content in new storage is no change.
        {"sameTextsCopied", [](CalendarEvent &e) {
             e.title = QString(e.title.constData(), e.title.size());
             e.notes = QString(e.notes.constData(), e.notes.size());
             e.guests = QList<Guest>(e.guests.cbegin(), e.guests.cend());
             if (e.meetURL)
                 e.meetURL = QUrl(e.meetURL->toString());
         }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        const AppSnapshot base = makeSnapshot(6, 12);
        LocalCalendarStore store(path());
        store.write(base, nullptr);
        AppSnapshot next = base;
        ASSERT_TRUE(next.events[3].meetURL); // the event under test has a link and no Google fields
        c.edit(next.events[3]);
        m_statements.clear();
        record(store);
        // The previous snapshot is base, which shares storage with next for all untouched events.
        store.write(next, &base);
        EXPECT_EQ(m_statements.count(QString::fromLatin1(kUpsertEvent)), c.upserts);
        EXPECT_EQ(readFresh(), next);
    }
}

TEST_F(LocalCalendarStoreTest, RandomEditSequencesReadBackExactly)
{
    // A fixed seed makes the 150-step sequence the same on every run.
    std::mt19937 rng(20240501);
    LocalCalendarStore store(path());
    AppSnapshot current = makeSnapshot(60, 4);
    store.write(current, nullptr);
    int counter = 1000;
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        AppSnapshot next = current;
        QList<CalendarEvent> &events = next.events;
        // One to four edits per step, each of seven kinds chosen at random.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const qsizetype size = events.size();
            switch (rng() % 7) {
            case 0:
                if (size)
                    events[rng() % size].title = QStringLiteral("edit %1").arg(step);
                break;
            case 1:
                // The insert position ranges from 0 to size, so appending at the end is possible.
                events.insert(size ? rng() % (size + 1) : 0, makeEvent(rng, next.calendars[1].id, ++counter));
                break;
            case 2:
                if (size)
                    events.removeAt(rng() % size);
                break;
            case 3:
                if (size > 1)
                    events.move(rng() % size, rng() % size);
                break;
            case 4: { // a group rewritten in place, as updateEvents does
                if (size < 4)
                    break;
                // at ranges from 0 to size-4, so the three removed events always exist.
                const qsizetype at = rng() % (size - 3);
                events.remove(at, 3);
                for (int k = 0; k < 2; ++k)
                    events.insert(at, makeEvent(rng, next.calendars[1].id, ++counter));
                break;
            }
            case 5:
                // Clears the list only one time in twenty that this kind is picked.
                if (rng() % 20 == 0)
                    events.clear();
                break;
            case 6:
                // A tag rename changes only the metadata payload.
                next.tags[0].name = QStringLiteral("tag %1").arg(step);
                break;
            }
        }
        // Now and then the caller's previous snapshot is a copy the store has never seen.
        AppSnapshot previous = current;
        if (step % 5 == 4)
            previous.events = unshared(current.events);
        store.write(next, &previous);
        // ASSERT stops at the first mismatch because every later step builds on this one.
        ASSERT_EQ(readFresh(), next);
        current = next;
    }
}

TEST_F(LocalCalendarStoreTest, RefusesASnapshotThatRepeatsAnEventID)
{
    struct Case {
        const char *name;
        bool existingDatabase;
        bool knownPrevious;
        std::function<void(QList<CalendarEvent> &)> edit;
    };
    // The repeats fall in different places: a new database, an added event copying an unchanged
    // one at the front or end, one repeat among many additions, a changed event overwritten with
    // its neighbour, and a copy against a previous snapshot in new storage.
    const Case cases[] = {
        {"newDatabase", false, true, [](QList<CalendarEvent> &e) { e.append(e[3]); }},
        {"addedRepeatsUnchangedFront", true, true, [](QList<CalendarEvent> &e) { e.append(e[0]); }},
        {"addedRepeatsUnchangedEnd", true, true, [](QList<CalendarEvent> &e) { e.insert(2, e.last()); }},
        {"manyAddedOneRepeats", true, true, [](QList<CalendarEvent> &e) {
             std::mt19937 r(77);
             for (int i = 0; i < 10; ++i)
                 e.append(makeEvent(r, e[0].calendarID, 500 + i));
             e.append(e[1]);
         }},
        {"changedTwiceInMiddle", true, true, [](QList<CalendarEvent> &e) { e[5] = e[6]; e[5].title = u"x"_qs; }},
        {"foreignPrevious", true, false, [](QList<CalendarEvent> &e) { e[2] = e[8]; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        const AppSnapshot base = makeSnapshot(12, 5);
        LocalCalendarStore store(path());
        if (c.existingDatabase)
            store.write(base, nullptr);
        const QByteArray before = fileBytes(path());
        AppSnapshot previous = base;
        if (!c.knownPrevious)
            previous.events = unshared(base.events);
        AppSnapshot next = base;
        c.edit(next.events);

        try {
            // A new database is written with no previous snapshot.
            store.write(next, c.existingDatabase ? &previous : nullptr);
            ADD_FAILURE() << "written";
        } catch (const SQLitePersistenceError &error) {
            // The refusal is reported as its own kind, not as corrupt or operation.
            EXPECT_EQ(error.kind(), Kind::repeatedEventID);
        }
        // The file keeps its bytes and no temporary file is left, so the check runs before
        // anything is written.
        EXPECT_EQ(fileBytes(path()), before);
        EXPECT_TRUE(otherFiles(path()).isEmpty()) << otherFiles(path()).join(u' ').toStdString();
        if (c.existingDatabase) {
            EXPECT_EQ(readFresh(), base);
            // The store still knows what the file holds: the next good write is incremental.
            AppSnapshot fixed = base;
            fixed.events[0].title = u"fixed"_qs;
            m_statements.clear();
            record(store);
            store.write(fixed, &previous);
            // Only the changed event is upserted, so the refused write did not change what the
            // store takes the file to hold.
            EXPECT_EQ(m_statements.count(QString::fromLatin1(kUpsertEvent)), 1);
            EXPECT_EQ(readFresh(), fixed);
        }
    }
}

TEST_F(LocalCalendarStoreTest, DamagedContentReadsAsCorruptAndStaysInPlace)
{
    const AppSnapshot base = makeSnapshot(6, 6);
    const QString first = idText(base.events[0].id);
    const QString second = idText(base.events[1].id);
    struct Case {
        const char *name;
        std::function<void(const QString &path)> damage;
    };
    // Each case damages a valid database in one way: missing tables, rows or columns, empty or
    // undecodable payloads, and an order that disagrees with the rows. The last two cases damage
    // the bytes of the file.
    const Case cases[] = {
        {"noMetadataRow", [](const QString &p) { runSql(p, u"DELETE FROM metadata"_qs); }},
        {"noMetadataTable", [](const QString &p) { runSql(p, u"DROP TABLE metadata"_qs); }},
        {"noEventsTable", [](const QString &p) { runSql(p, u"DROP TABLE events"_qs); }},
        {"eventsWithoutPayloadColumn", [](const QString &p) {
             runSql(p, u"DROP TABLE events; CREATE TABLE events (id TEXT PRIMARY KEY, body BLOB)"_qs);
         }},
        {"emptyMetadataPayload", [](const QString &p) { runSql(p, u"UPDATE metadata SET payload = X''"_qs); }},
        {"metadataNotJson", [](const QString &p) { runSql(p, u"UPDATE metadata SET payload = CAST('{\"snap' AS BLOB)"_qs); }},
        {"metadataWithoutOrder", [](const QString &p) {
             runSql(p, u"UPDATE metadata SET payload = CAST(json_remove(CAST(payload AS TEXT), '$.eventOrder') AS BLOB)"_qs);
         }},
        {"emptyEventPayload", [&](const QString &p) {
             runSql(p, u"UPDATE events SET payload = X'' WHERE id = '%1'"_qs.arg(second));
         }},
        {"undecodableEvent", [&](const QString &p) {
             runSql(p, u"UPDATE events SET payload = CAST(json_remove(CAST(payload AS TEXT), '$.start') AS BLOB) WHERE id = '%1'"_qs.arg(second));
         }},
        {"twoRowsOneEvent", [&](const QString &p) {
             runSql(p, u"INSERT INTO events VALUES('X', (SELECT payload FROM events WHERE id = '%1'))"_qs.arg(first));
         }},
        {"orderNamesMissingRow", [&](const QString &p) { runSql(p, u"DELETE FROM events WHERE id = '%1'"_qs.arg(second)); }},
        {"rowMissingFromOrder", [&](const QString &p) {
             runSql(p, u"UPDATE metadata SET payload = CAST(json_remove(CAST(payload AS TEXT), '$.eventOrder[1]') AS BLOB)"_qs);
         }},
        {"orderRepeatsAnId", [&](const QString &p) {
             runSql(p, u"UPDATE metadata SET payload = CAST(json_set(CAST(payload AS TEXT), '$.eventOrder[1]', '%1') AS BLOB)"_qs.arg(first));
         }},
        {"headerThenGarbage", [](const QString &p) {
             QByteArray bytes = QByteArray("SQLite format 3\0", 16);
             std::mt19937 r(8);
             for (int i = 0; i < 8192; ++i)
                 bytes.append(static_cast<char>(r()));
             writeFile(p, bytes);
         }},
        {"truncated", [](const QString &p) {
             QFile file(p);
             ASSERT_TRUE(file.resize(file.size() / 2));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        AppSnapshot large = base;
        // The truncation case needs 300 events so that cutting the file in half removes real
        // pages.
        if (std::string_view(c.name) == "truncated")
            large = makeSnapshot(300, 6);
        LocalCalendarStore(path()).write(large, nullptr);
        c.damage(path());
        const QByteArray damaged = fileBytes(path());

        LocalCalendarStore store(path());
        // The header is still intact, so the file is read as a database and must report corrupt
        // rather than not being a database.
        EXPECT_TRUE(store.isSQLiteDatabase());
        try {
            store.readDatabase();
            ADD_FAILURE() << "read";
        } catch (const SQLitePersistenceError &error) {
            EXPECT_EQ(error.kind(), Kind::corrupt) << error.technicalDescription().toStdString();
        }
        // The failed read changed nothing; the file stays where it is.
        EXPECT_EQ(fileBytes(path()), damaged);
    }
}

// Rows are decoded in batches on several threads: damage far from the first row, and a repeated
// event whose copies lie in different batches, are found as they are in a small calendar.
TEST_F(LocalCalendarStoreTest, DamageDeepInALargeCalendarReadsAsCorrupt)
{
    // 1200 events put event 900 well away from the first row.
    const AppSnapshot base = makeSnapshot(1200, 9);
    const QString first = idText(base.events[0].id);
    const QString deep = idText(base.events[900].id);
    const struct {
        const char *name;
        QString sql;
    } cases[] = {
        {"emptyEventPayload", u"UPDATE events SET payload = X'' WHERE id = '%1'"_qs.arg(deep)},
        {"undecodableEvent",
         u"UPDATE events SET payload = CAST(json_remove(CAST(payload AS TEXT), '$.start') AS BLOB) WHERE id = '%1'"_qs.arg(deep)},
        {"lastRowRepeatsTheFirst", u"INSERT INTO events VALUES('X', (SELECT payload FROM events WHERE id = '%1'))"_qs.arg(first)},
        {"deepRowRepeatsTheFirst", u"UPDATE events SET payload = (SELECT payload FROM events WHERE id = '%1') WHERE id = '%2'"_qs.arg(first, deep)},
        {"orderNamesMissingRow", u"DELETE FROM events WHERE id = '%1'"_qs.arg(deep)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        LocalCalendarStore(path()).write(base, nullptr);
        runSql(path(), c.sql);
        try {
            LocalCalendarStore(path()).readDatabase();
            ADD_FAILURE() << "read";
        } catch (const SQLitePersistenceError &error) {
            EXPECT_EQ(error.kind(), Kind::corrupt) << error.technicalDescription().toStdString();
        }
    }

    // Undamaged, every event comes back in its place; a row filed under another key deep in the
    // table is noticed (the next write replaces every row).
    QFile::remove(path());
    LocalCalendarStore(path()).write(base, nullptr);
    // Stores event 900 under a lowercase key; the read must still succeed.
    runSql(path(), u"UPDATE events SET id = lower(id) WHERE id = '%1'"_qs.arg(deep));
    LocalCalendarStore store(path());
    const AppSnapshot read = store.readDatabase();
    EXPECT_EQ(read, base);
    AppSnapshot next = read;
    next.events[5].title = u"changed"_qs;
    record(store);
    store.write(next, &read);
    // The next write replaces the table with a single unconditional delete before rewriting the
    // rows.
    EXPECT_EQ(m_statements.count(u"DELETE FROM events"_qs), 1);
    EXPECT_EQ(readFresh(), next);
}

TEST_F(LocalCalendarStoreTest, RowFiledUnderAnotherKeyIsReadAndMakesTheNextWriteReplaceAllRows)
{
    const AppSnapshot base = makeSnapshot(8, 7);
    LocalCalendarStore(path()).write(base, nullptr);
    // Event 2's row key is made lowercase while its payload is left alone.
    runSql(path(), u"UPDATE events SET id = lower(id) WHERE id = '%1'"_qs.arg(idText(base.events[2].id)));

    LocalCalendarStore store(path());
    const AppSnapshot read = store.readDatabase();
    // The read still returns every event, so the row's key is not required to match the uppercase
    // form.
    EXPECT_EQ(read, base);

    // An incremental write would now add a second row for event 2.
    AppSnapshot next = read;
    next.events[2].title = u"changed"_qs;
    record(store);
    store.write(next, &read);
    EXPECT_EQ(m_statements.count(u"DELETE FROM events"_qs), 1);
    // After the delete, every event is upserted again under its uppercase key.
    EXPECT_EQ(m_statements.count(QString::fromLatin1(kUpsertEvent)), next.events.size());
    EXPECT_EQ(readFresh(), next);

    {
        SqliteDatabase database;
        ASSERT_EQ(database.open(path(), SQLITE_OPEN_READONLY), SQLITE_OK);
        SqliteStatement keys;
        // Counts rows whose key is already uppercase; after the rewrite this equals the number of
        // events.
        ASSERT_EQ(database.prepare("SELECT count(*) FROM events WHERE id = upper(id)", keys), SQLITE_OK);
        ASSERT_EQ(keys.step(), SQLITE_ROW);
        EXPECT_EQ(keys.columnInt(0), next.events.size());
    }

    m_statements.clear();
    AppSnapshot after = next;
    after.events[0].title = u"again"_qs;
    // With the keys repaired, the next write is incremental again: one upsert and no table-wide
    // delete.
    store.write(after, &next);
    EXPECT_EQ(m_statements.count(QString::fromLatin1(kUpsertEvent)), 1);
    EXPECT_EQ(m_statements.count(u"DELETE FROM events"_qs), 0);
}

TEST_F(LocalCalendarStoreTest, HeaderTestLooksAtTheFirstSixteenBytesOnly)
{
    const QByteArray header("SQLite format 3\0", 16);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool database;
    };
    // Only a full 16-byte match counts: 15 bytes, or a last byte other than zero, are rejected,
    // and bytes after the header do not matter.
    const Case cases[] = {
        {"exactHeader", header, true},
        {"headerAndMore", header + "anything", true},
        {"empty", QByteArray(), false},
        {"shortHeader", header.left(15), false},
        {"headerWithoutZero", QByteArray("SQLite format 3X"), false},
        {"json", QByteArray("{\"version\":2}"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), c.bytes);
        EXPECT_EQ(LocalCalendarStore(path()).isSQLiteDatabase(), c.database);
    }
    QFile::remove(path());
    // A missing file throws a file error instead of answering false.
    EXPECT_THROW(LocalCalendarStore(path()).isSQLiteDatabase(), LocalCalendarFileError);
}

TEST_F(LocalCalendarStoreTest, ALockedDatabaseIsAnOperationErrorNotDamage)
{
    const AppSnapshot base = makeSnapshot(5, 8);
    LocalCalendarStore store(path());
    store.write(base, nullptr);
    const QByteArray before = fileBytes(path());

    SqliteDatabase other;
    ASSERT_EQ(other.open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other.execute("BEGIN EXCLUSIVE"), SQLITE_OK);

    LocalCalendarStore reader(path());
    try {
        // A read against the exclusive lock fails as an operation error carrying SQLITE_BUSY, not
        // as damage.
        reader.readDatabase();
        ADD_FAILURE() << "read";
    } catch (const SQLitePersistenceError &error) {
        EXPECT_EQ(error.kind(), Kind::operation);
        EXPECT_EQ(SqliteDatabase::primaryCode(error.sqliteCode()), SQLITE_BUSY);
    }
    AppSnapshot next = base;
    next.events[0].title = u"x"_qs;
    try {
        // The write also fails as an operation error, and the file's bytes stay unchanged.
        store.write(next, &base);
        ADD_FAILURE() << "written";
    } catch (const SQLitePersistenceError &error) {
        EXPECT_EQ(error.kind(), Kind::operation);
    }
    ASSERT_EQ(other.execute("ROLLBACK"), SQLITE_OK);
    other.close();
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(readFresh(), base);
    // The same write succeeds once the lock is released, so the failure did not make the store
    // forget the file.
    store.write(next, &base);
    EXPECT_EQ(readFresh(), next);
}

TEST_F(LocalCalendarStoreTest, JsonStateFileIsReplacedAndKeptAsLegacyBackup)
{
    const QByteArray legacy = R"({"version":1,"accounts":[],"calendars":[],"events":[],"tags":[],)"
                              R"("preferences":{"mergeDuplicates":true,"crossAccountAvailability":true,)"
                              R"("automaticBusyBlocks":true,"busyBlockScope":"all","customBusyBlockCalendarIDs":[],)"
                              R"("includePastSearchResults":false}})";
    writeFile(path(), legacy);
    const AppSnapshot snapshot = makeSnapshot(3, 9);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    LocalCalendarStore(path()).write(snapshot, nullptr);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    EXPECT_EQ(readFresh(), snapshot);
    const QStringList others = otherFiles(path());
    ASSERT_EQ(others.size(), 1) << others.join(u' ').toStdString();
    // The backup is named state.<milliseconds>.<uppercase UUID>.legacy.json.
    const QRegularExpression name(u"^state\\.(\\d+)\\.([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\.legacy\\.json$"_qs);
    const QRegularExpressionMatch match = name.match(others[0]);
    ASSERT_TRUE(match.hasMatch()) << others[0].toStdString();
    // The millisecond field lies between the times taken before and after the write.
    EXPECT_GE(match.captured(1).toLongLong(), before);
    EXPECT_LE(match.captured(1).toLongLong(), after);
    const QString backup = QFileInfo(path()).dir().filePath(others[0]);
    EXPECT_EQ(fileBytes(backup), legacy);
    // The backup gets the same owner-only mode as the database.
    EXPECT_EQ(unixMode(backup), 0600);
}

TEST_F(LocalCalendarStoreTest, FailedReplacementLeavesTheStateFileAndNoTemporaryFile)
{
    writeFile(path(), "{\"version\":2}");
    AppSnapshot repeated = makeSnapshot(4, 10);
    // A repeated id makes the write fail before the JSON file is replaced.
    repeated.events.append(repeated.events[0]);
    EXPECT_THROW(LocalCalendarStore(path()).write(repeated, nullptr), SQLitePersistenceError);
    // The JSON file keeps its bytes, and no temporary or backup file appears.
    EXPECT_EQ(fileBytes(path()), "{\"version\":2}");
    EXPECT_TRUE(otherFiles(path()).isEmpty()) << otherFiles(path()).join(u' ').toStdString();

    // A folder that cannot be created: its parent is a regular file.
    writeFile(m_dir.filePath(u"blocker"_qs), "x");
    LocalCalendarStore blocked(m_dir.filePath(u"blocker/W/state.json"_qs));
    // A folder that cannot be created is a file error, not a persistence error.
    EXPECT_THROW(blocked.write(makeSnapshot(1, 10), nullptr), LocalCalendarFileError);
}

TEST_F(LocalCalendarStoreTest, BackupNamesAreNewEachTimeAndMovesTakeTheJournalAlong)
{
    LocalCalendarStore store(path());
    // Two calls with the same label give different names, both in the state file's folder.
    const QString a = store.backupPath(u"corrupt");
    const QString b = store.backupPath(u"corrupt");
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(u"state."_qs));
    EXPECT_TRUE(a.endsWith(u".corrupt.json"_qs));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(path()).absolutePath());

    writeFile(path(), "data");
    // A file named like a SQLite rollback journal sits next to the state file.
    writeFile(path() + u"-journal"_qs, "journal");
    // The move takes the journal along, renamed to the backup path plus "-journal", and sets the
    // backup to owner-only mode.
    const QString moved = store.moveStateToBackup(u"unsupported");
    EXPECT_TRUE(moved.endsWith(u".unsupported.json"_qs));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_FALSE(QFileInfo::exists(path() + u"-journal"_qs));
    EXPECT_EQ(fileBytes(moved), "data");
    EXPECT_EQ(fileBytes(moved + u"-journal"_qs), "journal");
    EXPECT_EQ(unixMode(moved), 0600);

    // A second move, with no state file left, throws.
    EXPECT_THROW(store.moveStateToBackup(u"corrupt"), LocalCalendarFileError);
}

TEST_F(LocalCalendarStoreTest, DescribesEveryFailureAsTheLoadFailure)
{
    const QString sentence = u"保存済みのカレンダーを読み込めませんでした。"_qs;
    // Corrupt, operation and file errors all carry the same load-failure sentence.
    EXPECT_EQ(SQLitePersistenceError(Kind::corrupt).localizedDescription(), sentence);
    EXPECT_EQ(SQLitePersistenceError(Kind::operation, SQLITE_BUSY).localizedDescription(), sentence);
    EXPECT_EQ(LocalCalendarFileError(u"open"_qs, path(), u"No such file"_qs).localizedDescription(), sentence);
}
