// The local calendar store at 10k and 100k events of realistic size (BenchSupport.h).
//
// Every benchmark times its goal and its floor in the same iterations, one after the other, and
// reports the medians of both and of their ratio ("ratio" = goal / floor):
//   Load          service load from a fresh service   vs  bare "SELECT id, payload" scan + decode
//   ChangeOne     group write of one changed event     vs  bare BEGIN IMMEDIATE + upsert of the same
//                                                           metadata bytes + one event row + COMMIT
//                 (floor_bare: the same transaction without the metadata row)
//   AddOne        group write of one new event         vs  bare transaction: resized metadata + one insert
//   DeleteOne     group write removing one event       vs  bare transaction: resized metadata + one delete
//                 (the group writes as the app store makes them: against its mirror of the list,
//                 EventListMirroring)
//   Save*One      the same three changes handed over as the whole next snapshot (save), against the
//                 same floors: the service compares the events to find the change
//   FullRewrite   first save into an empty place       vs  bare build: new file, schema, one insert
//                 (new database by replacement)             statement run per row, encode of every event
// Saves go through LocalCalendarService, worker thread and all.

#include "BenchSupport.h"

#include "Models/EventListEdit.h"
#include "Services/LocalCalendarService.h"

#include <QTemporaryDir>

namespace {

using namespace BenchSupport;

void BM_Load(benchmark::State &state)
{
    ensureApplication();
    const AppSnapshot &snapshot = snapshotOf(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    {
        LocalCalendarService service(path);
        await(service.save(snapshot));
    }
    qint64 payloadBytes = 0;
    Timings timings;
    for (auto _ : state) {
        // Floor: read every row and decode it into a record.
        settleHeap();
        auto start = Clock::now();
        {
            SqliteDatabase database;
            check(database.open(path, SQLITE_OPEN_READONLY), "open");
            SqliteStatement statement;
            check(database.prepare("SELECT id, payload FROM events", statement), "prepare");
            JsonReusableParser parser;
            QList<CalendarEvent> events;
            events.reserve(snapshot.events.size());
            payloadBytes = 0;
            while (statement.step() == SQLITE_ROW) {
                const QByteArrayView payload = statement.columnBlob(1);
                payloadBytes += payload.size();
                events.append(CalendarEvent::fromJson(
                    parser.parse(std::string_view(payload.data(), static_cast<size_t>(payload.size())))));
            }
            benchmark::DoNotOptimize(events);
        }
        const double floor = millisecondsSince(start);

        settleHeap();
        start = Clock::now();
        LocalCalendarService service(path);
        const CalendarLoadResult result = await(service.load());
        const double elapsed = millisecondsSince(start);
        timings.add(elapsed, floor);
        if (result.snapshot.events.size() != snapshot.events.size())
            state.SkipWithError("wrong load");
        state.SetIterationTime(elapsed / 1000.0);
    }
    report(state, timings);
    state.counters["payload_bytes"] = static_cast<double>(payloadBytes) / static_cast<double>(snapshot.events.size());
}

enum class Edit { change, add, remove };

// How the caller hands the change over: as the group write that makes it, confirmed against the
// caller's mirror of the list (what the app store does), or as the whole next snapshot (what a
// caller that edits snapshots does).
enum class Path { groupWrite, snapshotSave };

void runSave(benchmark::State &state, Edit edit, Path path)
{
    ensureApplication();
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("state.json"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.db"));
    {
        LocalCalendarService writer(statePath);
        await(writer.save(snapshotOf(count)));
    }
    copyFile(statePath, floorPath);
    LocalCalendarService service(statePath);
    // The caller's own copy of the calendar, its mirror of the service's list.
    AppSnapshot current = await(service.load()).snapshot;
    current.events = await(service.fetchMirroredEvents());
    std::mt19937_64 rng(99);
    Timings timings, bareTimings;
    int step = 0;
    for (auto _ : state) {
        // The caller's part, not timed: the change and, for a snapshot save, the next snapshot.
        const qsizetype at = static_cast<qsizetype>(rng() % static_cast<quint64>(current.events.size()));
        std::optional<CalendarEvent> changed;
        std::optional<QUuid> removed;
        AppSnapshot next;
        if (path == Path::snapshotSave)
            next = current;
        QList<CalendarEvent> &events = path == Path::snapshotSave ? next.events : current.events;
        // Every event of the generated calendar is a group of its own.
        EventListEdit groupEdit;
        if (edit == Edit::change) {
            changed = events[at];
            changed->title = QStringLiteral("changed %1").arg(++step);
            groupEdit = EventListEdit::replacingGroup(events, changed->groupID, {*changed});
        } else if (edit == Edit::add) {
            changed = makeEvent(rng, current.calendars[1].id, 1'000'000 + ++step);
            groupEdit = EventListEdit::appending(events, {*changed});
        } else {
            removed = events[at].id;
            changed = events[at];
            groupEdit = EventListEdit::replacingGroup(events, changed->groupID, {});
        }
        groupEdit.apply(events);

        auto start = Clock::now();
        std::optional<QList<CalendarEvent>> answer;
        if (path == Path::snapshotSave)
            await(service.save(next));
        else if (edit == Edit::change)
            answer = await(service.updateMirroredEvents(changed->groupID, {*changed}, groupEdit.removed));
        else if (edit == Edit::add)
            answer = await(service.createMirroredEvents({*changed}));
        else
            answer = await(service.deleteMirroredEvents(changed->groupID, groupEdit.removed));
        const double elapsed = millisecondsSince(start);
        if (answer) {
            state.SkipWithError("the mirror fell out of step");
            return;
        }
        state.SetIterationTime(elapsed / 1000.0);

        // Floor on a copy of the same size, with the metadata bytes the save just wrote.
        const QByteArray metadata = metadataPayload(statePath);
        const CalendarEvent *upsert = removed ? nullptr : &*changed;
        start = Clock::now();
        bareTransaction(floorPath, &metadata, upsert, removed ? &*removed : nullptr);
        timings.add(elapsed, millisecondsSince(start));
        if (edit == Edit::change) {
            start = Clock::now();
            bareTransaction(floorPath, nullptr, upsert, nullptr);
            bareTimings.add(elapsed, millisecondsSince(start));
        }
        if (path == Path::snapshotSave)
            current = std::move(next);
    }
    report(state, timings);
    if (edit == Edit::change)
        report(state, bareTimings, "_bare");
}

void BM_ChangeOne(benchmark::State &state)
{
    runSave(state, Edit::change, Path::groupWrite);
}

void BM_AddOne(benchmark::State &state)
{
    runSave(state, Edit::add, Path::groupWrite);
}

void BM_DeleteOne(benchmark::State &state)
{
    runSave(state, Edit::remove, Path::groupWrite);
}

void BM_SaveChangeOne(benchmark::State &state)
{
    runSave(state, Edit::change, Path::snapshotSave);
}

void BM_SaveAddOne(benchmark::State &state)
{
    runSave(state, Edit::add, Path::snapshotSave);
}

void BM_SaveDeleteOne(benchmark::State &state)
{
    runSave(state, Edit::remove, Path::snapshotSave);
}

void BM_FullRewrite(benchmark::State &state)
{
    ensureApplication();
    const AppSnapshot &snapshot = snapshotOf(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.db"));
    Timings timings;
    for (auto _ : state) {
        QFile::remove(path);
        QFile::remove(floorPath);

        // Floor: encode every event and build a new database with one statement run per row.
        settleHeap();
        auto start = Clock::now();
        {
            QList<QByteArray> payloads;
            payloads.reserve(snapshot.events.size());
            for (const CalendarEvent &event : snapshot.events)
                payloads.append(encodeJson(event));
            SqliteDatabase database;
            check(database.open(floorPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), "open");
            check(database.execute("CREATE TABLE metadata (id INTEGER PRIMARY KEY CHECK (id = 1), payload BLOB NOT "
                                   "NULL); CREATE TABLE events (id TEXT PRIMARY KEY, payload BLOB NOT NULL);"),
                  "schema");
            check(database.execute("BEGIN IMMEDIATE"), "begin");
            SqliteStatement statement;
            check(database.prepare("INSERT INTO events(id, payload) VALUES(?, ?)", statement), "prepare");
            char key[36];
            for (qsizetype i = 0; i < snapshot.events.size(); ++i) {
                UuidText::writeUpperUtf8(snapshot.events[i].id, key);
                check(statement.bindText(1, std::string_view(key, 36), false), "bind");
                check(statement.bindBlob(2, payloads[i], false), "bind");
                check(statement.step(), "step");
                statement.reset();
            }
            statement.finalize();
            check(database.execute("COMMIT"), "commit");
        }
        const double floor = millisecondsSince(start);

        LocalCalendarService service(path);
        await(service.load());
        settleHeap();
        start = Clock::now();
        await(service.save(snapshot));
        const double elapsed = millisecondsSince(start);
        timings.add(elapsed, floor);
        state.SetIterationTime(elapsed / 1000.0);
    }
    report(state, timings);
}

} // namespace

BENCHMARK(BM_Load)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ChangeOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AddOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DeleteOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveChangeOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveAddOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SaveDeleteOne)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FullRewrite)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
