// Private files: written whole or not at all.
#include "FileFaults.h"

#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(PrivateFilesTest, AWriteThatDoesNotReachTheDiskFailsAndLeavesTheOldFile)
{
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
            const FileFaults::FileSizeLimit full(c.room);
            written = PrivateFiles::writeAtomically(path, bytes, &reason);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(bytesOf(path), "old content");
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
    const FileFaults::SmallFileSystem fileSystem(disk, 64 * 1024);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "mounting a file system needs root; the size-limited test shows the same without";
    const QString path = QDir(disk).filePath(QStringLiteral("meeting-guides.json"));
    ASSERT_TRUE(PrivateFiles::writeAtomically(path, "[]"));
    {
        QFile filler(QDir(disk).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) { }
    }
    EXPECT_FALSE(PrivateFiles::writeAtomically(path, QByteArray(3000, 'g')));
    EXPECT_EQ(bytesOf(path), "[]");
    EXPECT_EQ(namesIn(disk), (QStringList{QStringLiteral("filler"), QStringLiteral("meeting-guides.json")}));
}
