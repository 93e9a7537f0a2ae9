#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace PrivateFiles {

static constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
static constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

bool ensureFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, kFolderMode);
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
