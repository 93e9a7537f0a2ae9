#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFiles {

static constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
static constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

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
    for (const QString &folder : std::as_const(missing))
        if (!QDir().mkdir(folder, kFolderMode) || !QFile::setPermissions(folder, kFolderMode))
            return false;
    return QFileInfo(path).isDir() && QFile::setPermissions(path, kFolderMode);
}

bool restrictFile(const QString &path)
{
    return QFile::setPermissions(path, kFileMode);
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // QSaveFile creates its temporary file 0666 & ~umask; narrow it before any byte is written.
    if (!file.setPermissions(kFileMode) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace PrivateFiles
