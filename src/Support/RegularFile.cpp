/*
 * Opens a path in a way that cannot block and accepts only regular files. The descriptor is opened
 * with O_NONBLOCK and checked with fstat, then switched back to blocking mode and handed to QFile,
 * which closes it from then on. isPresentButUnreadable reuses that same open as a throwaway probe.
 */
#include "Support/RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

void describe(QString *errorText, int error)
{
    if (errorText)
        *errorText = qt_error_string(error);
}

} // namespace

bool openForReading(QFile &file, const QString &path, QString *errorText)
{
    const QByteArray name = QFile::encodeName(path);
    int descriptor = -1;
    // The open below is retried whenever a signal interrupts it (EINTR).
    do
        descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        describe(errorText, errno);
        return false;
    }
    struct stat info {};
    const bool known = ::fstat(descriptor, &info) == 0;
    // errno is saved at once because the close in the branch below may overwrite it before the
    // message is built.
    const int statError = errno;
    if (!known || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        if (errorText)
            *errorText = !known                  ? qt_error_string(statError)
                       : S_ISDIR(info.st_mode) ? qt_error_string(EISDIR)
                                               : QStringLiteral("Not a regular file");
        return false;
    }
    // Reads of a regular file never wait anyway; the flag only mattered for the open.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    // When this succeeds QFile owns the descriptor and closes it; when it fails the descriptor is
    // closed by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

bool isPresentButUnreadable(const QString &path, QString *errorText)
{
    struct stat info {};
    // Any lstat failure other than a missing entry still counts as present, and the probe open
    // then decides.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
        return false;
    QFile probe;
    return !openForReading(probe, path, errorText);
}

} // namespace RegularFile
