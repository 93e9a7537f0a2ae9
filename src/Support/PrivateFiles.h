#pragma once

#include <QByteArray>
#include <QString>

// Files that belong to the user alone: folders 0700, files 0600, written whole and atomically.
namespace PrivateFiles {

// Creates the folder and its missing parents, each new folder 0700, and sets the folder itself to
// 0700 (also when it existed). False on failure.
bool ensureFolder(const QString &path);
// Sets 0600 on an existing file.
bool restrictFile(const QString &path);
// Writes the bytes to a temporary file beside the target, sets 0600, makes sure every byte is on
// the disk, then moves it into place. The folder must exist. On failure (a full disk included) the
// old file is untouched, no temporary file stays and errorText says why.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *errorText = nullptr);

} // namespace PrivateFiles
