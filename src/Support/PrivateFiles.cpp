#include "Support/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

QString folderKey(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The folders that writes of this process are writing into, with how many writes each.
struct WritesUnderWay {
    QMutex mutex;
    QHash<QString, int> folders;
};

WritesUnderWay &writesUnderWay()
{
    static WritesUnderWay writes;
    return writes;
}

} // namespace

bool ensureFolder(const QString &path)
{
    // The missing folders from the outermost down, so none of them is ever open to others.
    QStringList missing;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Another thread of the program may have made the same folder a moment ago.
        if (!QDir().mkdir(folder, kFolderMode) && !QFileInfo(folder).isDir())
            return false;
        if (!QFile::setPermissions(folder, kFolderMode))
            return false;
    }
    return QFileInfo(path).isDir() && QFile::setPermissions(path, kFolderMode);
}

bool restrictFile(const QString &path)
{
    return QFile::setPermissions(path, kFileMode);
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    const WriteUnderWay writing(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (errorText)
            *errorText = reason;
        // Not committed: the temporary file goes with the object, the old file stays.
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // QSaveFile creates its temporary file 0666 & ~umask; narrow it before any byte is written.
    if (!file.setPermissions(kFileMode))
        return fail(file.errorString());
    // commit() would rename a cut file into place: a write that failed in its buffer (a full disk)
    // or a short direct write is not held against it. So every byte must have reached the file,
    // and the disk, before the commit.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                         : QStringLiteral("Not every byte could be written"));
    if (::fsync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

QString temporaryNames(const QString &targetNames)
{
    return QStringLiteral("(?:%1)\\.[A-Za-z0-9]{6}").arg(targetNames);
}

void removeStaleFiles(const QString &folder, const QString &names)
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(names));
    const QString key = folderKey(folder);
    WritesUnderWay &writes = writesUnderWay();
    // Held throughout, so that no write into the folder can begin between the look and the removal.
    const QMutexLocker locker(&writes.mutex);
    if (writes.folders.value(key) > 0)
        return;
    QDirIterator entries(key, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        if (pattern.match(entries.fileName()).hasMatch())
            QFile::remove(entries.filePath());
    }
}

void removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    removeStaleFiles(target.absolutePath(), temporaryNames(QRegularExpression::escape(target.fileName())));
}

WriteUnderWay::WriteUnderWay(const QString &folder)
    : m_folder(folderKey(folder))
{
    WritesUnderWay &writes = writesUnderWay();
    const QMutexLocker locker(&writes.mutex);
    ++writes.folders[m_folder];
}

WriteUnderWay::~WriteUnderWay()
{
    WritesUnderWay &writes = writesUnderWay();
    const QMutexLocker locker(&writes.mutex);
    if (--writes.folders[m_folder] == 0)
        writes.folders.remove(m_folder);
}

} // namespace PrivateFiles
