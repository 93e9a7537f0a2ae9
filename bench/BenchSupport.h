#pragma once

// What the calendar benchmarks share: the generated calendar (events of realistic size, about 850
// bytes of JSON each: two guests, notes, reminders, Google fields on half of them, a link on a
// third), the bare SQLite transaction that is the floor of a save, and per-iteration ratios.

#include "Models/AppSnapshot.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/SqliteDatabase.h"
#include "Support/UuidText.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <time.h>

namespace BenchSupport {

using Clock = std::chrono::steady_clock;

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "sorvel_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline QUuid makeUuid(std::mt19937_64 &rng)
{
    const quint64 high = rng(), low = rng();
    return QUuid(static_cast<uint>(high >> 32), static_cast<ushort>(high >> 16),
                 static_cast<ushort>((high & 0x0FFF) | 0x4000), static_cast<uchar>(((low >> 56) & 0x3F) | 0x80),
                 static_cast<uchar>(low >> 48), static_cast<uchar>(low >> 40), static_cast<uchar>(low >> 32),
                 static_cast<uchar>(low >> 24), static_cast<uchar>(low >> 16), static_cast<uchar>(low >> 8),
                 static_cast<uchar>(low));
}

// Even indexes go to the built-in calendar, odd ones to a Google calendar; every eleventh event
// is a generated busy block.
inline CalendarEvent makeEvent(std::mt19937_64 &rng, const QUuid &calendarID, int index)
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

inline AppSnapshot makeSnapshot(int count)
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

// One generated calendar per size, made once per program.
inline const AppSnapshot &snapshotOf(int count)
{
    static std::map<int, AppSnapshot> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, makeSnapshot(count)).first;
    return it->second;
}

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline void check(int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errstr(rc));
}

inline QByteArray metadataPayload(const QString &path)
{
    SqliteDatabase database;
    check(database.open(path, SQLITE_OPEN_READONLY), "open");
    SqliteStatement statement;
    check(database.prepare("SELECT payload FROM metadata WHERE id = 1", statement), "prepare");
    check(statement.step(), "step");
    return statement.columnBlob(0).toByteArray();
}

// The floor of a save: one transaction with the given metadata bytes (if any) and one row.
inline void bareTransaction(const QString &path, const QByteArray *metadata, const CalendarEvent *upsert,
                            const QUuid *remove)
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

// Lets go of what earlier iterations left behind (objects waiting for the event loop to delete
// them, such as the watchers of finished jobs, which hold the jobs' answers) and hands freed memory
// back to the system. Call before each timed part that allocates a whole calendar, so that goal
// and floor start from the same heap, as a load at start does; otherwise whichever part runs while
// the previous iteration's list is still alive reuses its memory and looks faster.
inline void settleHeap()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

inline void copyFile(const QString &from, const QString &to)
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

// Runs the goal and its floor of one iteration one after the other, the goal first every other
// time, so that neither always finds the other's memory freshly handed back or pays for its writeback.
class TurnAbout {
public:
    template <typename Goal, typename Floor>
    void operator()(Goal &&goal, Floor &&floor)
    {
        if (m_goalFirst) {
            goal();
            floor();
        } else {
            floor();
            goal();
        }
        m_goalFirst = !m_goalFirst;
    }

private:
    bool m_goalFirst = true;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

inline void report(benchmark::State &state, const Timings &timings, const std::string &suffix = {})
{
    std::vector<double> ratios;
    for (size_t i = 0; i < timings.goal.size(); ++i)
        ratios.push_back(timings.goal[i] / timings.floor[i]);
    if (suffix.empty())
        state.counters["goal_ms"] = median(timings.goal);
    state.counters["floor" + suffix + "_ms"] = median(timings.floor);
    state.counters["ratio" + suffix] = median(ratios);
}

} // namespace BenchSupport
