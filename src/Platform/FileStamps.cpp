/*
 * Reads file status with POSIX stat calls and packs size, times, device and inode into a
 * FileStamp. `of` looks at one path. `inFolder` reads a folder once and stats each matching entry
 * relative to the open directory; entries that cannot be stat'ed, such as ones removed between the
 * read and the stat, are left out.
 */
#include "Platform/FileStamps.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

qint64 milliseconds(const struct timespec &time)
{
    // Truncates nanoseconds to whole milliseconds: 5 s plus 1,999,999 ns gives 5001.
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

FileStamp stampOf(const struct stat &info)
{
#if defined(__APPLE__)
    return {qint64(info.st_size), milliseconds(info.st_mtimespec), milliseconds(info.st_ctimespec),
            quint64(info.st_dev), quint64(info.st_ino)};
#else
    return {qint64(info.st_size), milliseconds(info.st_mtim), milliseconds(info.st_ctim), quint64(info.st_dev),
            quint64(info.st_ino)};
#endif
}

} // namespace

namespace FileStamps {

std::optional<FileStamp> of(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

QHash<QString, FileStamp> inFolder(const QString &folder, const QString &suffix)
{
    QHash<QString, FileStamp> stamps;
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return stamps;
    // fstatat against the directory's descriptor resolves each bare name inside the open folder
    // without building a full path.
    const int descriptor = ::dirfd(directory);
    const QByteArray ending = QFile::encodeName(suffix);
    while (const struct dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        // The suffix is compared as raw encoded bytes, so matching is case-sensitive. The dot
        // entries are skipped explicitly in case the suffix is empty or a dot.
        if (name == "." || name == ".." || !name.endsWith(ending))
            continue;
        struct stat info {};
        // Flags 0 follow symbolic links, so a dangling link fails here and gets no stamp.
        if (::fstatat(descriptor, entry->d_name, &info, 0) == 0)
            stamps.insert(QFile::decodeName(name), stampOf(info));
    }
    ::closedir(directory);
    return stamps;
}

} // namespace FileStamps
