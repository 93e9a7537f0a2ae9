#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <optional>

// Runs derivations that can take longer than a frame off the UI thread, for a view that only
// cares about the newest answer. At most one job runs; a job asked for meanwhile waits for it,
// and of several waiting jobs only the newest runs. Only the answer of the newest job is handed
// to the owner (on the owner's thread), so a view never shows an older answer after a newer one.
// A job must work on its own copies: it may still run after the owner is gone.
template <typename T>
class NewestResultRunner {
public:
    NewestResultRunner(QObject *owner, std::function<void(const T &)> deliver)
        : m_watcher(new QFutureWatcher<T>(owner))
        , m_deliver(std::move(deliver))
    {
        QObject::connect(m_watcher, &QFutureWatcherBase::finished, owner, [this] { finished(); });
    }

    NewestResultRunner(const NewestResultRunner &) = delete;
    NewestResultRunner &operator=(const NewestResultRunner &) = delete;

    void run(std::function<T()> job)
    {
        if (m_running) {
            m_pending = std::move(job);
            return;
        }
        start(std::move(job));
    }

    bool isRunning() const { return m_running; }

private:
    void start(std::function<T()> job)
    {
        m_running = true;
        m_watcher->setFuture(QtConcurrent::run(std::move(job)));
    }

    void finished()
    {
        m_running = false;
        if (m_pending) {
            // This answer is already stale: a newer job waits.
            std::function<T()> next = std::move(*m_pending);
            m_pending.reset();
            start(std::move(next));
            return;
        }
        // Moved out of the future, so that the owner holds the only copy of the answer.
        QFuture<T> future = m_watcher->future();
        m_deliver(future.takeResult());
    }

    QFutureWatcher<T> *m_watcher;
    std::function<void(const T &)> m_deliver;
    bool m_running = false;
    std::optional<std::function<T()>> m_pending;
};
