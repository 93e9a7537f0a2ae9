#pragma once

#include <QString>

// Where the program keeps its files: "<generic data location>/jp.sorvel.app".
namespace AppPaths {

QString applicationFolder();
// Tests and tools point the program at another folder; an empty path restores the default.
void setApplicationFolderOverride(const QString &path);

// "users/<workspace id>" inside the application folder.
QString workspaceFolder(const QString &workspaceID);

} // namespace AppPaths
