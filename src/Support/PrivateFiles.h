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

// A regular expression of upper-case UUID text, for file names made of ids.
inline constexpr auto kIdNames = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
// A regular expression of the names writeAtomically gives its temporary files (the target's name,
// a dot and six letters or digits) for targets whose names match the expression `targetNames`.
QString temporaryNames(const QString &targetNames);
// Removes the regular files of the folder whose whole names match the regular expression: what
// writes of this program left behind when it was killed before they finished. The expression
// must match only the program's own temporary names. Nothing is removed while a write of this
// program into the folder is under way.
void removeStaleFiles(const QString &folder, const QString &names);
// removeStaleFiles for the temporary files of writeAtomically(path).
void removeStaleTemporaries(const QString &path);

// Marks a write into the folder as under way while it lives: removeStaleFiles leaves the folder
// alone meanwhile. writeAtomically marks its own writes.
class WriteUnderWay {
public:
    explicit WriteUnderWay(const QString &folder);
    ~WriteUnderWay();
    WriteUnderWay(const WriteUnderWay &) = delete;
    WriteUnderWay &operator=(const WriteUnderWay &) = delete;

private:
    QString m_folder;
};

} // namespace PrivateFiles
