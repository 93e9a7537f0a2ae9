#pragma once

#include "Models/AppSnapshot.h"
#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/Parts/NewestResultRunner.h"

#include <QObject>

#include <functional>
#include <utility>

// Computes time reports off the UI thread (a report of a large calendar takes longer than a frame),
// delivering only the answer to the newest request.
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
    bool isComputing() const { return m_runner.isRunning(); }

signals:
    void reportReady(const TimeReport &report, quint64 tag);

private:
    Compute m_compute;
    NewestResultRunner<std::pair<TimeReport, quint64>> m_runner;
};
