/*
 * Resolves the program's folder, which tests and tools can replace for the whole process, and the
 * per-workspace folder inside it.
 */
#include "Platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {
namespace {
QString &overridePath()
{
    // Created on first use; empty means no override.
    static QString path;
    return path;
}
} // namespace

QString applicationFolder()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("jp.sorvel.app"));
}

void setApplicationFolderOverride(const QString &path)
{
    overridePath() = path;
}

QString workspaceFolder(const QString &workspaceID)
{
    // The workspace id goes into the path unchanged.
    return QDir(applicationFolder()).filePath(QStringLiteral("users/") + workspaceID);
}

} // namespace AppPaths
