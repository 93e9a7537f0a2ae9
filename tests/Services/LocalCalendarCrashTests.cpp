/*
 * Runs a separate writer process against a state file in a temporary directory, kills it or lets
 * it crash, then checks that LocalCalendarService::load gets back a whole snapshot. The child
 * prints progress lines made of a word and a number, such as "loaded N", "begin N" and "saved N".
 * start waits for a given word, and parseReport turns the output into the last iteration loaded,
 * begun and saved. fileBytes and otherFiles inspect the state file and what lies beside it. Each
 * test writes a starting state, drives the child, then loads and compares against the expected
 * snapshot.
 */
#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarStore.h"
#include "Services/LocalCalendarTestData.h"
#include "Support/JsonWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <signal.h>

using namespace LocalCalendarTestData;
using TestSupport::run;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList otherFiles(const QString &statePath)
{
    // Hidden and system entries are listed too, so dot-files are not missed. Only files count;
    // subdirectories are left out.
    QStringList names = QFileInfo(statePath).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(statePath).fileName());
    return names;
}

// Each field stays -1 when the child never printed the matching word.
struct ChildReport {
    int loaded = -1;
    int lastBegun = -1;
    int lastSaved = -1;
};

ChildReport parseReport(const QByteArray &output)
{
    ChildReport report;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Lines that are not exactly two space-separated parts are skipped, including the empty
        // tail after the last newline. A later line with the same word overwrites an earlier one,
        // so each field ends with the last value reported.
        if (parts.size() != 2)
            continue;
        const int value = parts[1].toInt();
        if (parts[0] == "loaded")
            report.loaded = value;
        else if (parts[0] == "begin")
            report.lastBegun = value;
        else if (parts[0] == "saved")
            report.lastSaved = value;
    }
    return report;
}

class LocalCalendarCrashTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, so the state file and its neighbours start out
    // absent.
    QString path() const { return m_dir.filePath(QStringLiteral("users/W1/state.json")); }

    // Starts the child and answers its output up to the point where it reported the word.
    bool start(QProcess &child, const char *mode, const QByteArray &word, QByteArray &output)
    {
        // The child gets the state path and a mode string as its two arguments.
        child.start(QStringLiteral(SORVEL_CRASH_WRITER), {path(), QString::fromLatin1(mode)});
        if (!child.waitForStarted(10'000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // Output builds up in the caller's buffer, so text printed after the word is kept for
        // parsing later. The wait fails if the child exits first or 30 seconds pass without the
        // word.
        while (!output.contains(word)) {
            if (waited.elapsed() > 30'000 || child.state() == QProcess::NotRunning)
                return false;
            // Short waits keep the timeout and exit checks responsive.
            child.waitForReadyRead(50);
            output += child.readAllStandardOutput();
        }
        return true;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LocalCalendarCrashTest, AWriterKilledAtAnyMomentLeavesOneWholeSavedSnapshot)
{
    LocalCalendarStore(path()).write(snapshotForIteration(0), nullptr);
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 rng(73);
    int previous = 0;
    int roundsWithJournal = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QByteArray output;
        ASSERT_TRUE(start(child, "loop", "loaded", output)) << child.readAllStandardError().toStdString();
        // The delay is 20 to 419 ms; for example, rng() % 400 == 137 gives 157 ms.
        const int delay = 20 + static_cast<int>(rng() % 400);
        QElapsedTimer running;
        running.start();
        // Stdout keeps draining while waiting, so the lines printed before the kill are captured.
        while (running.elapsed() < delay) {
            child.waitForReadyRead(2);
            output += child.readAllStandardOutput();
        }
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10'000));
        output += child.readAllStandardOutput();
        const ChildReport report = parseReport(output);
        // Each round's child must load what the previous round left, starting from iteration 0
        // written above.
        ASSERT_EQ(report.loaded, previous);
        // When nothing was saved this round, lastSaved is -1 and the loaded iteration stands in.
        const int lastSaved = std::max(report.lastSaved, report.loaded);
        // A non-empty journal means the kill landed inside a transaction. It is only counted, for
        // the recorded property.
        if (QFileInfo(path() + QStringLiteral("-journal")).size() > 0)
            ++roundsWithJournal;

        const CalendarLoadResult result = run(LocalCalendarService(path()).load());
        EXPECT_FALSE(result.warning) << result.warning->localizedDescription().toStdString();
        const int found = iterationOf(result.snapshot);
        // A save counts as in flight only when the last begun iteration is the one right after the
        // last saved. With saved 5 and begun 6, either 5 or 6 is accepted; with begun 5, only 5
        // is.
        const bool saveInFlight = report.lastBegun == lastSaved + 1;
        EXPECT_TRUE(found == lastSaved || (saveInFlight && found == report.lastBegun))
            << "found " << found << ", saved " << lastSaved << ", begun " << report.lastBegun;
        AppSnapshot expected = snapshotForIteration(found);
        // A loaded snapshot carries version 2, so the expectation is raised to match.
        expected.version = 2;
        EXPECT_EQ(result.snapshot, expected);
        // Nothing was taken for damage. (A journal the writer had only begun is not played back and
        // may stay until the next write removes it.)
        QStringList others = otherFiles(path());
        others.removeAll(QStringLiteral("state.json-journal"));
        EXPECT_TRUE(others.isEmpty()) << others.join(u' ').toStdString();
        // The next round's child must report this iteration as loaded.
        previous = found;
    }
    RecordProperty("roundsKilledInsideATransaction", roundsWithJournal);
}

TEST_F(LocalCalendarCrashTest, AnInterruptedTransactionIsPlayedBackOnLoadNotMovedAside)
{
    const AppSnapshot stored = makeSnapshot(400, 41);
    LocalCalendarStore(path()).write(stored, nullptr);
    const QByteArray before = fileBytes(path());

    QProcess child;
    QByteArray output;
    // The child reports "dirty" and then crashes on its own; the test sends no signal.
    ASSERT_TRUE(start(child, "die-in-transaction", "dirty", output)) << child.readAllStandardError().toStdString();
    ASSERT_TRUE(child.waitForFinished(10'000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The crash must leave a non-empty journal and a changed main file, so the load below has
    // something to play back.
    ASSERT_GT(QFileInfo(path() + QStringLiteral("-journal")).size(), 0);
    EXPECT_NE(fileBytes(path()), before);

    const CalendarLoadResult result = run(LocalCalendarService(path()).load());
    EXPECT_FALSE(result.warning);
    // Playback restores exactly what was stored before the child began, not the child's partial
    // change, and moves nothing aside.
    EXPECT_EQ(result.snapshot, stored);
    EXPECT_TRUE(otherFiles(path()).isEmpty()) << otherFiles(path()).join(u' ').toStdString();
}

TEST_F(LocalCalendarCrashTest, WhatAConversionKilledHalfWayLeftIsRemovedWhenTheFileIsNextLoaded)
{
    AppSnapshot legacy = makeSnapshot(400, 43);
    // The state file starts as raw JSON text rather than what the store writes.
    const QByteArray json = encodeJson(legacy);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(json), json.size());
    }
    // Someone else's files beside the state file stay whatever their names.
    const QStringList foreign = {QStringLiteral(".state.json.tmp"), QStringLiteral("state.json.tmp-journal")};
    for (const QString &name : foreign) {
        QFile file(QFileInfo(path()).dir().filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QProcess child;
    child.start(QStringLiteral(SORVEL_CRASH_WRITER), {path(), QStringLiteral("die-in-conversion")});
    ASSERT_TRUE(child.waitForFinished(30'000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    // The killed conversion must leave the JSON file byte for byte as it was.
    EXPECT_EQ(fileBytes(path()), json);
    QStringList left = otherFiles(path());
    for (const QString &name : foreign)
        left.removeAll(name);
    // This makes sure the cleanup check after loading has something to prove.
    ASSERT_FALSE(left.isEmpty()) << "the conversion left nothing to clean up";

    const CalendarLoadResult result = run(LocalCalendarService(path()).load());
    EXPECT_FALSE(result.warning);
    // Converted snapshots load as version 2.
    legacy.version = 2;
    EXPECT_EQ(result.snapshot, legacy);
    QStringList others = otherFiles(path());
    for (const QString &name : foreign)
        EXPECT_TRUE(others.removeAll(name) == 1) << name.toStdString();
    // Of the store's own files beside the state file, only the one ending in ".legacy.json" may
    // remain.
    ASSERT_EQ(others.size(), 1) << others.join(u' ').toStdString();
    EXPECT_TRUE(others[0].endsWith(QStringLiteral(".legacy.json")));
}
