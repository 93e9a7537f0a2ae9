// The local calendar store at 10k and 100k events of realistic size (about 850 bytes of JSON
// each: two guests, notes, reminders, Google fields on half of them, a link on a third).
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

#include "Models/AppSnapshot.h"
#include "Services/LocalCalendarService.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/SqliteDatabase.h"
#include "Support/UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_local_store";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

QUuid makeUuid(std::mt19937_64 &rng)
{
    const quint64 high = rng(), low = rng();
    return QUuid(static_cast<uint>(high >> 32), static_cast<ushort>(high >> 16),
                 static_cast<ushort>((high & 0x0FFF) | 0x4000), static_cast<uchar>(((low >> 56) & 0x3F) | 0x80),
                 static_cast<uchar>(low >> 48), static_cast<uchar>(low >> 40), static_cast<uchar>(low >> 32),
                 static_cast<uchar>(low >> 24), static_cast<uchar>(low >> 16), static_cast<uchar>(low >> 8),
                 static_cast<uchar>(low));
}

CalendarEvent makeEvent(std::mt19937_64 &rng, const QUuid &calendarID, int index)
{
    CalendarEvent e;
    e.id = makeUuid(rng);
    e.groupID = makeUuid(rng);
    e.title = QStringLiteral("定例ミーティング %1").arg(index);
    e.start = Date(700'000'000.0 + 1800.0 * index);
    e.end = e.start.addingTimeInterval(1800.0 * static_cast<double>(1 + rng() % 4));
    e.calendarID = calendarID;
    e.location = QStringLiteral("東京本社 12F 会議室 %1").arg(QChar(u'A' + static_cast<char16_t>(rng() % 6)));
    e.notes = QStringLiteral("議題: 今週の優先事項\nPlease bring the Q3 numbers. #%1").arg(rng());
    for (int g = 0; g < 2; ++g) {
        Guest guest;
        guest.id = makeUuid(rng);
        guest.name = QStringLiteral("参加者 %1").arg(g + 1);
        guest.email = QStringLiteral("guest%1.%2@example.com").arg(g).arg(index);
        guest.status = static_cast<GuestStatus>(rng() % 4);
        e.guests.append(guest);
    }
    e.notifications = {10, 60};
    if (index % 3 == 0)
        e.meetURL = QUrl(QStringLiteral("https://meet.example.com/abc-defg-%1").arg(index));
    e.isGeneratedBusyBlock = index % 11 == 0;
    if (index % 2 == 0) {
        e.googleEventID = QStringLiteral("evt%1x%2").arg(index).arg(rng());
        e.googleETag = QStringLiteral("\"3391%1\"").arg(rng());
        e.googleUpdatedAt = Date(699'000'000.0 + index);
    }
    return e;
}

AppSnapshot makeSnapshot(int count)
{
    std::mt19937_64 rng(20240501u + static_cast<unsigned>(count));
    AppSnapshot s = AppSnapshot::empty();
    Account account;
    account.id = makeUuid(rng);
    account.name = QStringLiteral("仕事");
    account.email = QStringLiteral("me@work.example.com");
    account.kind = AccountKind::work;
    account.isConnected = true;
    account.googleSubject = QStringLiteral("1098765");
    s.accounts = {account};
    CalendarSource work;
    work.id = makeUuid(rng);
    work.accountID = account.id;
    work.name = QStringLiteral("仕事");
    work.colorHex = QStringLiteral("#3366FF");
    work.googleCalendarID = QStringLiteral("me@work.example.com");
    s.calendars = {CalendarSource::sorvel(), work};
    s.events.reserve(count);
    for (int i = 0; i < count; ++i)
        s.events.append(makeEvent(rng, i % 2 ? work.id : CalendarSource::sorvel().id, i));
    return s;
}

const AppSnapshot &snapshotOf(int count)
{
    static std::map<int, AppSnapshot> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, makeSnapshot(count)).first;
    return it->second;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errstr(rc));
}

QByteArray metadataPayload(const QString &path)
{
    SqliteDatabase database;
    check(database.open(path, SQLITE_OPEN_READONLY), "open");
    SqliteStatement statement;
    check(database.prepare("SELECT payload FROM metadata WHERE id = 1", statement), "prepare");
    check(statement.step(), "step");
    return statement.columnBlob(0).toByteArray();
}

// The floor of a save: one transaction with the given metadata bytes (if any) and one row.
void bareTransaction(const QString &path, const QByteArray *metadata, const CalendarEvent *upsert, const QUuid *remove)
{
    SqliteDatabase database;
    check(database.open(path, SQLITE_OPEN_READWRITE), "open");
    check(database.execute("BEGIN IMMEDIATE"), "begin");
    if (metadata) {
        SqliteStatement statement;
        check(database.prepare("INSERT INTO metadata(id, payload) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET payload "
                               "= excluded.payload",
                               statement),
              "prepare");
        check(statement.bindBlob(1, *metadata, false), "bind");
        check(statement.step(), "step");
    }
    if (upsert) {
        const QByteArray id = UuidText::upperUtf8(upsert->id);
        const QByteArray payload = encodeJson(*upsert);
        SqliteStatement statement;
        check(database.prepare("INSERT INTO events(id, payload) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET payload = "
                               "excluded.payload",
                               statement),
              "prepare");
        check(statement.bindText(1, std::string_view(id.constData(), 36), false), "bind");
        check(statement.bindBlob(2, payload, false), "bind");
        check(statement.step(), "step");
    }
    if (remove) {
        const QByteArray id = UuidText::upperUtf8(*remove);
        SqliteStatement statement;
        check(database.prepare("DELETE FROM events WHERE id = ?", statement), "prepare");
        check(statement.bindText(1, std::string_view(id.constData(), 36), false), "bind");
        check(statement.step(), "step");
    }
    check(database.execute("COMMIT"), "commit");
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("copy");
}

// Goal and floor of each iteration. The machine is shared, so the reported ratio is the median of
// the per-iteration ratios: a disk stall hits one pair, not the whole run.
struct Timings {
    std::vector<double> goal;
    std::vector<double> floor;

    void add(double goalMs, double floorMs)
    {
        goal.push_back(goalMs);
        floor.push_back(floorMs);
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void report(benchmark::State &state, const Timings &timings, const char *suffix = "")
{
    std::vector<double> ratios;
    for (size_t i = 0; i < timings.goal.size(); ++i)
        ratios.push_back(timings.goal[i] / timings.floor[i]);
    const std::string s(suffix);
    if (s.empty())
        state.counters["goal_ms"] = median(timings.goal);
    state.counters["floor" + s + "_ms"] = median(timings.floor);
    state.counters["ratio" + s] = median(ratios);
}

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
