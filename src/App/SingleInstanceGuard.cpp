#include "App/SingleInstanceGuard.h"

#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"

#include <QDir>
#include <QLockFile>

SingleInstanceGuard::SingleInstanceGuard(QString folder)
    : m_folder(std::move(folder))
{ }

SingleInstanceGuard::~SingleInstanceGuard() = default;

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire()
{
    if (m_lock && m_outcome == Outcome::acquired)
        return m_outcome;
    if (!PrivateFiles::ensureFolder(m_folder)) {
        m_detail = QDir::toNativeSeparators(m_folder);
        return m_outcome = Outcome::failed;
    }
    const QString path = QDir(m_folder).filePath(QStringLiteral("sorvel.lock"));
    // An existing lock is read to see whether its owner still runs: whatever cannot be read
    // without waiting (a FIFO) is no lock this program can use.
    if (RegularFile::isPresentButUnreadable(path)) {
        m_detail = QDir::toNativeSeparators(path);
        return m_outcome = Outcome::failed;
    }
    m_lock = std::make_unique<QLockFile>(path);
    // The lock lives as long as the program: it must never be judged stale by its age, only
    // because its process has gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        PrivateFiles::restrictFile(path);
        return m_outcome = Outcome::acquired;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError)
        return m_outcome = Outcome::alreadyRunning;
    m_detail = QDir::toNativeSeparators(path);
    return m_outcome = Outcome::failed;
}

QString SingleInstanceGuard::message() const
{
    switch (m_outcome) {
    case Outcome::acquired:
        return {};
    case Outcome::alreadyRunning:
        return QStringLiteral("Sorvelはすでに起動しています。");
    case Outcome::failed:
        break;
    }
    return QStringLiteral("Sorvelを起動できませんでした。%1 にロックファイルを作成できません。").arg(m_detail);
}
