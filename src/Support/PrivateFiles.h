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
// Writes the bytes to a temporary file beside the target, sets 0600, then moves it into place.
// The folder must exist. On failure the old file is untouched and errorText says why.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *errorText = nullptr);

} // namespace PrivateFiles
