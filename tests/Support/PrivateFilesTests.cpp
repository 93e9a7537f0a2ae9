// Private files: written whole or not at all, read without ever waiting, and what killed writes
// left behind removed.
#include "FileFaults.h"

#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using FileFaults::FifoWithWriter;

namespace {

// Answers a marker instead of an empty array when the file cannot be opened, so a missing file
// never passes for an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so a symlink reports its own mode. Keeps the permission, setuid, setgid and sticky
// bits, and answers -1 when the path does not exist.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Uses plain QFile, so setting up a file does not depend on PrivateFiles. A failed ASSERT here
// returns only from this helper.
void writePlainly(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(PrivateFilesTest, FoldersThatThreadsCreateAtTheSameMomentAreMadeForEach)
{
    // The program's threads (a note save, the sync's writes, the cloud cache) may each create an
    // account's folder at once; the one that loses the race still has its folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kThreads = 8;
    constexpr int kFolders = 60;
    std::atomic<int> ready = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread counts itself ready and spins until all eight have started. This lines up
        // their ensureFolder calls as closely as it can.
        threads.emplace_back([&] {
            ++ready;
            while (ready < kThreads) {
            }
            // Every thread asks for the same 60 nested paths, so users and each numbered folder
            // are created in a race. A false from any call counts as a failure.
            for (int f = 0; f < kFolders; ++f)
                if (!PrivateFiles::ensureFolder(dir.filePath(QStringLiteral("users/%1/meetings").arg(f))))
                    ++failures;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("users/7/meetings"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PrivateFilesTest, AWriteThatDoesNotReachTheDiskFailsAndLeavesTheOldFile)
{
    // size is the number of bytes written, and room is the largest file size allowed while the
    // write runs.
    struct Case {
        const char *name;
        qsizetype size;
        qint64 room;
    };
    const Case cases[] = {
        // A short note: its bytes wait in the write buffer, and the disk refuses them at the end.
        {"refusedFromTheBuffer", 1000, 100},
        // A long record goes straight to the file and is cut part way.
        {"cutPartWay", 256 * 1024, 20000},
        {"noRoomAtAll", 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.json"));
        ASSERT_TRUE(PrivateFiles::writeAtomically(path, "old content"));
        const QByteArray bytes(c.size, 'n');
        bool written = false;
        QString reason;
        {
            // The size limit holds only inside this block, so it is lifted before the checks and
            // the retry below.
            const FileFaults::FileSizeLimit full(c.room);
            written = PrivateFiles::writeAtomically(path, bytes, &reason);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(bytesOf(path), "old content");
        // Only the target may remain. A temporary left beside it would show up here.
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("note.json")}) << "a temporary file stayed";

        // With room again the same write goes through.
        EXPECT_TRUE(PrivateFiles::writeAtomically(path, bytes));
        EXPECT_EQ(bytesOf(path), bytes);
        EXPECT_EQ(modeOf(path), 0600);
    }
}

TEST(PrivateFilesTest, AFullDiskLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    // SmallFileSystem mounts a 64 KiB file system at disk. When mounting is not allowed, mounted()
    // is false and the test is skipped.
    const FileFaults::SmallFileSystem fileSystem(disk, 64 * 1024);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a file system needs root; the size-limited test shows the same without";
    const QString path = QDir(disk).filePath(QStringLiteral("meeting-guides.json"));
    ASSERT_TRUE(PrivateFiles::writeAtomically(path, "[]"));
    {
        QFile filler(QDir(disk).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Writes unbuffered 4096-byte blocks until one is refused or cut short, so the file system
        // is full. filler stays on disk afterwards.
        while (filler.write(block) == block.size()) { }
    }
    // The 3000 bytes do not fit in what is left, so the write fails. The old [] must stay, and
    // only the two files may remain.
    EXPECT_FALSE(PrivateFiles::writeAtomically(path, QByteArray(3000, 'g')));
    EXPECT_EQ(bytesOf(path), "[]");
    EXPECT_EQ(namesIn(disk), (QStringList{QStringLiteral("filler"), QStringLiteral("meeting-guides.json")}));
}

TEST(PrivateFilesTest, OnlyARegularFileIsOpenedForReadingAndNothingWaits)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file.json"));
    writePlainly(file, "content");
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    const FifoWithWriter writer(fifo, "content");
    ASSERT_TRUE(writer.isValid());
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.json"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling.json"))));
    // Next to the regular file are a FIFO, a link to it, a link to a missing name and a subfolder.
    // Each has a JSON-like name, so only the kind of entry differs.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.json")));

    struct Case {
        const char *name;
        QString path;
        bool opens;
        bool presentButUnreadable;
    };
    // A link is followed to its regular target. A FIFO, a folder, /dev/null and a dangling link
    // count as present but unreadable. Only a missing path is neither present nor openable.
    const Case cases[] = {
        {"regularFile", file, true, false},
        {"linkToARegularFile", dir.filePath(QStringLiteral("link.json")), true, false},
        {"fifo", fifo, false, true},
        {"folder", dir.filePath(QStringLiteral("folder.json")), false, true},
        {"device", QStringLiteral("/dev/null"), false, true},
        {"danglingLink", dir.filePath(QStringLiteral("dangling.json")), false, true},
        {"missing", dir.filePath(QStringLiteral("missing.json")), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile opened;
        QString reason;
        ASSERT_EQ(RegularFile::openForReading(opened, c.path, &reason), c.opens);
        EXPECT_EQ(opened.isOpen(), c.opens);
        EXPECT_EQ(reason.isEmpty(), c.opens);
        if (c.opens) {
            EXPECT_EQ(opened.readAll(), "content");
        }
        EXPECT_EQ(RegularFile::isPresentButUnreadable(c.path), c.presentButUnreadable);
    }
}

TEST(PrivateFilesTest, OnlyTheLeftoversOfKilledWritesAreRemoved)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("document-sync.json"));
    // These names resemble a temporary of the target but differ in suffix text, suffix length,
    // trailing parts or base name, and all must survive. The removed names are the target, a dot
    // and six letters or digits.
    const QStringList kept = {
        QStringLiteral("document-sync.json"),
        QStringLiteral("document-sync.json.tmp"),      // not a name this program makes
        QStringLiteral("document-sync.json.Ab12C"),    // one character short
        QStringLiteral("document-sync.json.Ab12Cd.1"), // longer
        QStringLiteral("other.json.Ab12Cd"),           // another file's
        QStringLiteral("xdocument-sync.json.Ab12Cd"),
    };
    for (const QString &name : kept)
        writePlainly(dir.filePath(name), "x");
    // The folder and the FIFO carry a six-character suffix, yet they are kept because they are not
    // regular files.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("document-sync.json.Fo1der")));
    const FifoWithWriter fifo(dir.filePath(QStringLiteral("document-sync.json.F1f0Aa")), "x");
    writePlainly(dir.filePath(QStringLiteral("document-sync.json.Ab12Cd")), "cut");
    writePlainly(dir.filePath(QStringLiteral("document-sync.json.0zZ9aA")), "cut");

    // A write of this program under way in the folder may own any of them: nothing goes.
    QStringList before = namesIn(dir.path());
    {
        // While a WriteUnderWay for this folder is alive, removeStaleTemporaries removes nothing
        // at all.
        const PrivateFiles::WriteUnderWay writing(dir.path());
        PrivateFiles::removeStaleTemporaries(target);
        EXPECT_EQ(namesIn(dir.path()), before);
    }

    // Once it is gone, only the two regular files with six-character suffixes are removed.
    PrivateFiles::removeStaleTemporaries(target);
    QStringList expected = kept;
    expected << QStringLiteral("document-sync.json.Fo1der") << QStringLiteral("document-sync.json.F1f0Aa");
    expected.sort();
    EXPECT_EQ(namesIn(dir.path()), expected);
}
