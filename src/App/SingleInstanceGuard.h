#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second copy of the program from running for the same user: a lock file in the
// application folder, held for the whole run. A lock left behind by a crashed run is taken over
// (the lock names its process, which no longer exists).
class SingleInstanceGuard {
public:
    enum class Outcome { acquired, alreadyRunning, failed };

    // The lock file is "<folder>/sorvel.lock"; nothing is touched before acquire().
    explicit SingleInstanceGuard(QString folder);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // Creates the folder (0700) when missing and takes the lock without waiting.
    Outcome acquire();
    // The sentence to show when acquire() did not succeed; empty after success.
    QString message() const;

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    Outcome m_outcome = Outcome::failed;
    QString m_detail;
};
