#include "Views/SearchQueryRunner.h"

#include "Stores/EventDerivations.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QList<DisplayedEvent> runQuery(const SearchQueryRunner::Query &query)
{
    return EventDerivations::search(query.text, query.accountID, query.now, query.snapshot, query.locale);
}

} // namespace

SearchQueryRunner::SearchQueryRunner(qsizetype inlineLimit, QObject *parent)
    : QObject(parent)
    , m_inlineLimit(inlineLimit)
{
    m_watcher = new QFutureWatcher<QList<DisplayedEvent>>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this] {
        m_running = false;
        // Taken out of the future, so that the list is owned by whoever shows it.
        QFuture<QList<DisplayedEvent>> future = m_watcher->future();
        const QList<DisplayedEvent> results = future.takeResult();
        if (m_runningGeneration == m_generation)
            emit resultsReady(results);
        startPending();
    });
}

// A search still running finishes on its worker; its answer goes nowhere.
SearchQueryRunner::~SearchQueryRunner() = default;

void SearchQueryRunner::request(Query query)
{
    ++m_generation;
    if (!m_running && query.snapshot.events.size() <= m_inlineLimit) {
        m_pending.reset();
        emit resultsReady(runQuery(query));
        return;
    }
    m_pending.emplace(m_generation, std::move(query));
    if (!m_running)
        startPending();
}

void SearchQueryRunner::startPending()
{
    if (!m_pending)
        return;
    auto [generation, query] = std::move(*m_pending);
    m_pending.reset();
    m_running = true;
    m_runningGeneration = generation;
    // The snapshot's lists are shared, not copied; the worker only reads them.
    m_watcher->setFuture(QtConcurrent::run([query = std::move(query)] { return runQuery(query); }));
}
