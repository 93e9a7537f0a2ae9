/*
 * Runs report computations through a runner that hands back only the newest result, and re-emits
 * that result as reportReady with the caller's tag.
 */
#include "Views/Report/ReportComputation.h"

TimeReport ReportComputation::compute(const Request &request)
{
    return EventDerivations::report(EventDerivations::visibleEvents(request.snapshot), request.interval,
                                    request.snapshot.tags, request.calendar);
}

ReportComputation::ReportComputation(QObject *parent, Compute compute)
    : QObject(parent)
    , m_compute(std::move(compute))
    , m_runner(this, [this](const std::pair<TimeReport, quint64> &answer) { emit reportReady(answer.first, answer.second); })
{
}

// A computation still running keeps its own copies and ends unobserved.
ReportComputation::~ReportComputation() = default;

void ReportComputation::request(Request request)
{
    // The compute function and the request are captured by value, so the task holds everything it
    // reads.
    m_runner.run([compute = m_compute, request = std::move(request)] {
        return std::make_pair(compute(request), request.tag);
    });
}
