/*
 * Tests for a guard that lets one program run per application folder. Each guard is built on a
 * folder and `acquire` reports one of three outcomes: acquired, alreadyRunning or failed. Any
 * outcome other than acquired comes with a user-facing message. The lock file is `sorvel.lock`
 * directly inside the given folder. The tests write stale lock text themselves, as a process id,
 * the program name and this machine's host name on separate lines.
 */
#include "FileFaults.h"

#include "App/SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SingleInstanceGuardTest, SecondStartIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("jp.sorvel.app"));
    // Held in a unique_ptr so the test can destroy the first guard partway through and check that
    // destruction frees the lock.
    auto first = std::make_unique<SingleInstanceGuard>(folder);
    ASSERT_EQ(first->acquire(), SingleInstanceGuard::Outcome::acquired);
    EXPECT_TRUE(first->message().isEmpty());
    // 0x0077 covers Qt's read, write and execute bits for group and other, so any right beyond the
    // owner's fails here.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "the application folder is private";

    SingleInstanceGuard second(folder);
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Outcome::alreadyRunning);
    EXPECT_EQ(second.message(), QStringLiteral("Sorvelはすでに起動しています。"));

    // Destroying the first guard is the only release step; the third guard succeeding shows no
    // lock is left behind.
    first.reset();
    SingleInstanceGuard third(folder);
    EXPECT_EQ(third.acquire(), SingleInstanceGuard::Outcome::acquired);
}

TEST(SingleInstanceGuardTest, LockOfAVanishedProcessIsTakenOver)
{
    QTemporaryDir root;
    // The stale lock goes straight into the root because the guard below is built on the root
    // itself.
    QFile stale(root.filePath(QStringLiteral("sorvel.lock")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // A process id far above any kernel's pid_max on this host.
    stale.write("2147483000\nSorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    // The host name matches this machine's, so the guard has to judge the recorded process on this
    // host and finds it gone.
    SingleInstanceGuard guard(root.path());
    EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Outcome::acquired);
}

TEST(SingleInstanceGuardTest, UnusableFolderFailsWithItsPath)
{
    QTemporaryDir root;
    // A regular file named "file" means nothing can be created beneath it, so the folder path
    // below cannot become a directory.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString folder = root.filePath(QStringLiteral("file/jp.sorvel.app"));
    SingleInstanceGuard guard(folder);
    EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Outcome::failed);
    EXPECT_TRUE(guard.message().startsWith(QStringLiteral("Sorvelを起動できませんでした。")));
    // The path is expected in native separators, which means backslashes on Windows.
    EXPECT_TRUE(guard.message().contains(QDir::toNativeSeparators(folder)));
}

TEST(SingleInstanceGuardTest, ALockThatIsNoRegularFileFailsWithItsPathWithoutWaiting)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("sorvel.lock"));
    // A writer at the FIFO's other end would let a waiting reader through with a stale lock's text.
    const FileFaults::FifoWithWriter writer(path, "2147483000\nSorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    ASSERT_TRUE(writer.isValid());

    SingleInstanceGuard guard(root.path());
    // The outcome must come back as failed while a writer is still attached, rather than the guard
    // reading the FIFO.
    EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Outcome::failed);
    EXPECT_TRUE(guard.message().contains(QDir::toNativeSeparators(path)));
    // The guard leaves the FIFO in place, neither deleting it nor replacing it with a regular
    // file.
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}
