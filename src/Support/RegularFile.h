#pragma once

#include <QString>

class QFile;

// Files the program reads (at start above all) are opened so that nothing found at their path can
// stop the reader: opening a FIFO for reading waits for a writer that may never come. The open
// itself never waits, and anything but a regular file (a FIFO, a device, a socket, a folder) is
// refused as a file that cannot be opened.
namespace RegularFile {

// Opens the regular file at the path for reading into `file`, which then reads as usual. False
// when there is no such file, it cannot be opened or it is not a regular file; errorText says why.
bool openForReading(QFile &file, const QString &path, QString *errorText = nullptr);

// Whether the path names something that openForReading would refuse: a file that is there but is
// not a regular file, or cannot be opened. False when nothing is at the path.
bool isPresentButUnreadable(const QString &path, QString *errorText = nullptr);

} // namespace RegularFile
