#pragma once

#include "Models/AppSnapshot.h"
#include "Models/DisplayedEvent.h"
#include "Support/Date.h"
#include "Views/Parts/NewestResultRunner.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// Runs the search view's searches so that typing never waits for one: small calendars are searched
// at once, large ones on a worker thread. At most one search runs at a time; while it runs only the
// newest request waits, and only the answer to the newest request is delivered, so an older query
// never overwrites a newer one.
class SearchQueryRunner final : public QObject {
    Q_OBJECT

public:
    struct Query {
        QString text;
        std::optional<QUuid> accountID;
        Date now;
        AppSnapshot snapshot;
        QLocale locale;
    };

    // Snapshots of at most inlineLimit events are searched on the calling thread.
    explicit SearchQueryRunner(qsizetype inlineLimit = 10'000, QObject *parent = nullptr);
    ~SearchQueryRunner() override;

    void request(Query query);
    // A search runs or waits on the worker.
    bool isSearching() const { return m_worker.isRunning(); }

signals:
    // The results of the newest request.
    void resultsReady(const QList<DisplayedEvent> &results);

private:
    const qsizetype m_inlineLimit;
    NewestResultRunner<QList<DisplayedEvent>> m_worker;
};
