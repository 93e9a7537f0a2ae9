#pragma once

#include "Models/AppSnapshot.h"
#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <QObject>

#include <functional>
#include <optional>

template <typename T> class QFutureWatcher;

// Computes time reports off the UI thread: a report of a large calendar takes longer than a frame.
// At most one computation runs; a request made meanwhile waits for it, and of several waiting
// requests only the newest is computed. Only the answer to the newest request is delivered, so
// the pane never shows a stale report after a newer one.
class ReportComputation final : public QObject {
    Q_OBJECT

public:
    struct Request {
        // The lists are shared, not copied, when taken from the store.
        AppSnapshot snapshot;
        DateInterval interval;
        CalendarContext calendar;
        // Handed back with the answer.
        quint64 tag = 0;
    };
    using Compute = std::function<TimeReport(const Request &)>;

    // The pure work: the report of the interval over the events of visible calendars.
    static TimeReport compute(const Request &request);

    explicit ReportComputation(QObject *parent = nullptr, Compute compute = &ReportComputation::compute);
    ~ReportComputation() override;

    void request(Request request);
    bool isComputing() const { return m_running; }

signals:
    void reportReady(const TimeReport &report, quint64 tag);

private:
    void start(Request request);
    void finished();

    Compute m_compute;
    QFutureWatcher<TimeReport> *m_watcher = nullptr;
    bool m_running = false;
    quint64 m_runningTag = 0;
    std::optional<Request> m_pending;
};
