#include "Views/Search/SearchQueryRunner.h"

#include "Stores/EventDerivations.h"

namespace {

QList<DisplayedEvent> runQuery(const SearchQueryRunner::Query &query)
{
    return EventDerivations::search(query.text, query.accountID, query.now, query.snapshot, query.locale);
}

} // namespace

SearchQueryRunner::SearchQueryRunner(qsizetype inlineLimit, QObject *parent)
    : QObject(parent)
    , m_inlineLimit(inlineLimit)
    , m_worker(this, [this](const QList<DisplayedEvent> &results) { emit resultsReady(results); })
{
}

// A search still running finishes on its worker; its answer goes nowhere.
SearchQueryRunner::~SearchQueryRunner() = default;

void SearchQueryRunner::request(Query query)
{
    if (!m_worker.isRunning() && query.snapshot.events.size() <= m_inlineLimit) {
        emit resultsReady(runQuery(query));
        return;
    }
    // The snapshot's lists are shared, not copied; the worker only reads them.
    m_worker.run([query = std::move(query)] { return runQuery(query); });
}
