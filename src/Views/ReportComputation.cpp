/*
 * Runs at most one report at a time on the Qt thread pool through a watcher this object owns. A
 * request starts at once when idle, otherwise it replaces the single waiting slot. When a run
 * finishes, a waiting request is started instead of delivering the result, so only a run with
 * nothing behind it emits reportReady, carrying the tag of the request it computed.
 */
#include "Views/ReportComputation.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

TimeReport ReportComputation::compute(const Request &request)
{
    return EventDerivations::report(EventDerivations::visibleEvents(request.snapshot), request.interval,
                                    request.snapshot.tags, request.calendar);
}

ReportComputation::ReportComputation(QObject *parent, Compute compute)
    : QObject(parent)
    , m_compute(std::move(compute))
    , m_watcher(new QFutureWatcher<TimeReport>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &ReportComputation::finished);
}

// A computation still running keeps its own copies and ends unobserved.
ReportComputation::~ReportComputation() = default;

void ReportComputation::request(Request request)
{
    // Overwriting the slot drops any older waiting request unseen.
    if (m_running) {
        m_pending = std::move(request);
        return;
    }
    start(std::move(request));
}

void ReportComputation::start(Request request)
{
    m_running = true;
    // The tag is kept here because the request itself is moved into the worker's lambda.
    m_runningTag = request.tag;
    m_watcher->setFuture(QtConcurrent::run(
        [compute = m_compute, request = std::move(request)] { return compute(request); }));
}

void ReportComputation::finished()
{
    // Cleared before emitting, so a request made from a reportReady slot starts immediately
    // instead of waiting.
    m_running = false;
    if (m_pending) {
        // The answer is already stale: a newer request waits.
        Request next = std::move(*m_pending);
        m_pending.reset();
        start(std::move(next));
        return;
    }
    emit reportReady(m_watcher->result(), m_runningTag);
}
