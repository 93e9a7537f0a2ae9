// The local calendar store at 10k and 100k events of realistic size (BenchSupport.h).
//
// Every benchmark times its goal and its floor in the same iterations, one after the other, and
// reports the medians of both and of their ratio ("ratio" = goal / floor):
//   Load          service load from a fresh service   vs  bare "SELECT id, payload" scan + decode
//   ChangeOne     save with one event changed          vs  bare BEGIN IMMEDIATE + upsert of the same
//                                                           metadata bytes + one event row + COMMIT
//                 (floor_bare: the same transaction without the metadata row)
//   AddOne        save with one event appended         vs  bare transaction: resized metadata + one insert
//   DeleteOne     save with one event removed          vs  bare transaction: resized metadata + one delete
//   FullRewrite   first save into an empty place       vs  bare build: new file, schema, one insert
//                 (new database by replacement)             statement run per row, encode of every event
// Saves go through LocalCalendarService, worker thread and all.

#include "BenchSupport.h"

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

void runSave(benchmark::State &state, Edit edit)
{
    ensureApplication();
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.db"));
    LocalCalendarService service(path);
    await(service.save(snapshotOf(count)));
    AppSnapshot current = await(service.load()).snapshot;
    copyFile(path, floorPath);
    std::mt19937_64 rng(99);
    Timings timings, bareTimings;
    int step = 0;
    for (auto _ : state) {
        // The caller's part, not timed: the next snapshot.
        AppSnapshot next = current;
        const qsizetype at = static_cast<qsizetype>(rng() % static_cast<quint64>(next.events.size()));
        const CalendarEvent *changed = nullptr;
        std::optional<QUuid> removed;
        if (edit == Edit::change) {
            next.events[at].title = QStringLiteral("changed %1").arg(++step);
            changed = &next.events[at];
        } else if (edit == Edit::add) {
            next.events.append(makeEvent(rng, current.calendars[1].id, 1'000'000 + ++step));
            changed = &next.events.last();
        } else {
            removed = next.events[at].id;
            next.events.removeAt(at);
        }

        auto start = Clock::now();
        await(service.save(next));
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);

        // Floor on a copy of the same size, with the metadata bytes the save just wrote.
        const QByteArray metadata = metadataPayload(path);
        start = Clock::now();
        bareTransaction(floorPath, &metadata, changed, removed ? &*removed : nullptr);
        timings.add(elapsed, millisecondsSince(start));
        if (edit == Edit::change) {
            start = Clock::now();
            bareTransaction(floorPath, nullptr, changed, nullptr);
            bareTimings.add(elapsed, millisecondsSince(start));
        }
        current = std::move(next);
    }
    report(state, timings);
    if (edit == Edit::change)
        report(state, bareTimings, "_bare");
}

void BM_ChangeOne(benchmark::State &state)
{
    runSave(state, Edit::change);
}

void BM_AddOne(benchmark::State &state)
{
    runSave(state, Edit::add);
}

void BM_DeleteOne(benchmark::State &state)
{
    runSave(state, Edit::remove);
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
        start = Clock::now();
        await(service.save(snapshot));
        const double elapsed = millisecondsSince(start);
        timings.add(elapsed, floor);
        state.SetIterationTime(elapsed / 1000.0);
    }
    report(state, timings);
}

} // namespace

BENCHMARK(BM_Load)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ChangeOne)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AddOne)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DeleteOne)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FullRewrite)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
