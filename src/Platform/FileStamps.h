#pragma once

#include <QHash>
#include <QString>

#include <optional>

// What identifies one version of a file without reading it: its size, the times of its last
// content and status changes (milliseconds since 1970) and its file number (a file replaced by a
// rename is another file, even when written within the same millisecond at the same size).
// Symbolic links are followed; a file that cannot be looked at (gone, a dangling link) has no stamp.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

namespace FileStamps {

std::optional<FileStamp> of(const QString &path);
// The stamps of the folder's entries (hidden ones included) whose names end in the suffix, by
// name; empty when the folder cannot be read. One directory read and one status call per entry.
QHash<QString, FileStamp> inFolder(const QString &folder, const QString &suffix);

} // namespace FileStamps
