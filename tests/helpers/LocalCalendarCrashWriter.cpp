// Child process of the local calendar crash test.
//
//   local_calendar_crash_writer <state file> loop
//       loads the store, then saves one crash-test snapshot after another until it is killed,
//       reporting "loaded N", "begin N" and "saved N" on standard output as it goes;
//   local_calendar_crash_writer <state file> die-in-transaction
//       scribbles over every event row inside a transaction, lets the changes reach the
//       database file, and kills itself before committing;
//   local_calendar_crash_writer <state file> die-in-conversion
//       loads an early version's JSON state file and kills itself while the load builds the
//       database that replaces it.

#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarTestData.h"
#include "Support/SqliteDatabase.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Unbuffered, so that the parent sees each line before the process can die.
void report(const char *what, int iteration)
{
    const std::string line = std::string(what) + ' ' + std::to_string(iteration) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
}

int saveInALoop(const QString &path)
{
    LocalCalendarService service(path);
    const CalendarLoadResult loaded = TestSupport::run(service.load());
    if (loaded.warning)
        return 3;
    int iteration = LocalCalendarTestData::iterationOf(loaded.snapshot);
    if (iteration < 0)
        return 4;
    report("loaded", iteration);
    QElapsedTimer alive;
    alive.start();
    // The parent kills us long before; the limit only stops an orphan.
    while (alive.elapsed() < 60'000) {
        ++iteration;
        AppSnapshot next = LocalCalendarTestData::snapshotForIteration(iteration);
        report("begin", iteration);
        TestSupport::run(service.save(std::move(next)));
        report("saved", iteration);
    }
    return 0;
}

int dieInTransaction(const QString &path)
{
    SqliteDatabase database;
    if (database.open(path, SQLITE_OPEN_READWRITE) != SQLITE_OK)
        return 5;
    // A tiny page cache makes the library write changed pages into the database file before the
    // commit, so that only the journal can restore it.
    if (database.execute("PRAGMA cache_size = 2") != SQLITE_OK || database.execute("BEGIN IMMEDIATE") != SQLITE_OK
        || database.execute("UPDATE events SET payload = zeroblob(3000)") != SQLITE_OK)
        return 6;
    report("dirty", 0);
    std::raise(SIGKILL);
    return 7;
}

int dieInConversion(const QString &path)
{
    LocalCalendarService service(path);
    TestSupport::run(service.setStatementObserver([](std::string_view sql) {
        static int rows = 0;
        if (sql.starts_with("INSERT INTO events") && ++rows == 50)
            std::raise(SIGKILL);
    }));
    TestSupport::run(service.load());
    return 8;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    try {
        if (mode == "loop")
            return saveInALoop(path);
        if (mode == "die-in-transaction")
            return dieInTransaction(path);
        if (mode == "die-in-conversion")
            return dieInConversion(path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 2;
}
