#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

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

// A FIFO at the path with a writer at its other end. A reader that opens it and waits for a
// writer is let through once with `content` (and later ones with nothing), instead of hanging the
// test for ever: a reader that waited reads the content, one that refuses the FIFO reads nothing.
class FifoWithWriter {
public:
    FifoWithWriter(QString path, QByteArray content);
    ~FifoWithWriter();
    FifoWithWriter(const FifoWithWriter &) = delete;
    FifoWithWriter &operator=(const FifoWithWriter &) = delete;

    bool isValid() const { return m_valid; }

private:
    void serve();

    QString m_path;
    QByteArray m_content;
    bool m_valid = false;
    std::atomic<bool> m_stop {false};
    std::thread m_writer;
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
