#pragma once

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

// Ways to make the file system misbehave under a test.
namespace FileFaults {

// While it lives, no file of this process can grow past `bytes`: a write beyond fails (EFBIG), as
// on a full disk, at once and the same way on every machine, whoever runs the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

// A tmpfs of the given size mounted at the folder while it lives, when the process may mount one
// (root with the capability; CI runs the tests so). mounted() says whether it is there.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace FileFaults
