#include "FileFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileFaults {

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // Past the limit the kernel also sends SIGXFSZ, which would end the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    struct rlimit limit = m_previous;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

FifoWithWriter::FifoWithWriter(QString path, QByteArray content)
    : m_path(std::move(path))
    , m_content(std::move(content))
{
    QDir().mkpath(QFileInfo(m_path).path());
    m_valid = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
    if (m_valid)
        m_writer = std::thread([this] { serve(); });
}

FifoWithWriter::~FifoWithWriter()
{
    m_stop = true;
    if (m_writer.joinable())
        m_writer.join();
}

void FifoWithWriter::serve()
{
    // A reader that has gone by the time of the write raises SIGPIPE; it belongs to this thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const QByteArray name = QFile::encodeName(m_path);
    bool served = false;
    while (!m_stop) {
        // Succeeds only while some reader has the FIFO open (or waits in its open).
        const int descriptor = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            if (!served) {
                [[maybe_unused]] const ssize_t written = ::write(descriptor, m_content.constData(), m_content.size());
            }
            served = true;
            ::close(descriptor);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes)
    : m_folder(folder)
{
    if (::geteuid() != 0 || !QDir().mkpath(folder))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
        == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace FileFaults
