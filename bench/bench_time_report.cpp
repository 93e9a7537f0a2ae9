// The time report after one change of a 100,000-event calendar, in its two halves: the report of
// a month, computed off the UI thread (BM_ReportCompute_Month), and what the UI thread does for
// one change: hand the store's state to the computation (BM_UIThread_RequestReport) and show the
// answer, painting the whole pane at the default window size (BM_UIThread_ShowAndPaintReport, and
// its two halves).
// The floor is one pass reading every event's times (BM_Floor_ScanEvents).

#include "GeneratedCalendar.h"

#include "Services/CalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Views/Report/ReportComputation.h"
#include "Views/Report/TimeReportModel.h"
#include "Views/Report/TimeReportView.h"
#include "WidgetBenchmarkMain.h"

#include <QApplication>
#include <QPixmap>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using GeneratedCalendar::Generated;
using GeneratedCalendar::generated;

constexpr int kEvents = 100'000;

// A back end that hands out one fixed snapshot; the views read the store only.
class FixedCalendarService final : public CalendarService {
public:
    explicit FixedCalendarService(AppSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}

    QCoro::Task<CalendarLoadResult> load(std::stop_token) override { co_return CalendarLoadResult{m_snapshot, {}}; }
    QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token) override
    {
        m_snapshot = std::move(snapshot);
        co_return;
    }
    QCoro::Task<QList<Account>> fetchAccounts(std::stop_token) override { co_return m_snapshot.accounts; }
    QCoro::Task<QList<CalendarSource>> fetchCalendars(std::optional<QSet<QUuid>>, std::stop_token) override
    {
        co_return m_snapshot.calendars;
    }
    QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery, std::stop_token) override
    {
        co_return m_snapshot.events;
    }
    QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent>, std::stop_token) override
    {
        co_return m_snapshot.events;
    }
    QCoro::Task<QList<CalendarEvent>> updateEvents(QUuid, QList<CalendarEvent>, std::stop_token) override
    {
        co_return m_snapshot.events;
    }
    QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid, std::stop_token) override { co_return m_snapshot.events; }
    QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid>, DateInterval, std::optional<QUuid>,
                                                      std::stop_token) override
    {
        co_return {};
    }

private:
    AppSnapshot m_snapshot;
};

// Runs the event loop until the task ends (benchmark setup only).
template <typename T>
void wait(QCoro::Task<T> task)
{
    bool done = false;
    auto wrapper = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        co_await inner;
        done = true;
    }(std::move(task));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The store over the generated calendar and the report pane on its month, shown at 1280 × 820.
struct Pane {
    AppStore store;
    SceneState sceneState;
    TimeReportView view;

    explicit Pane(const Generated &g)
        : store(std::make_shared<FixedCalendarService>(g.snapshot), nullptr, QStringLiteral("/tmp/google-oauth.json"),
                g.calendar)
        , sceneState(g.middle)
        , view((wait(store.load()), store), sceneState, nullptr, g.calendar)
    {
        view.setRange(ReportRange::month);
        view.resize(1280 - 224, 820 - 52);
        view.show();
        while (!view.shownReport() || view.shownReport()->totalMinutes == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

ReportComputation::Request monthRequest(const Generated &g)
{
    return {g.snapshot, g.month, g.calendar, 0};
}

void BM_Floor_ScanEvents(benchmark::State &state)
{
    const Generated &g = generated(kEvents);
    for (auto _ : state) {
        double seconds = 0;
        for (const CalendarEvent &e : g.snapshot.events)
            seconds += e.end.timeIntervalSince(e.start);
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(BM_Floor_ScanEvents)->Unit(benchmark::kMillisecond);

void BM_ReportCompute_Month(benchmark::State &state)
{
    const Generated &g = generated(kEvents);
    const ReportComputation::Request request = monthRequest(g);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportComputation::compute(request));
}
BENCHMARK(BM_ReportCompute_Month)->Unit(benchmark::kMillisecond);

void BM_UIThread_RequestReport(benchmark::State &state)
{
    // The store's snapshot as the pane takes it after a change, handed to a computation that is
    // busy, so the request only waits (as it does while an earlier one runs).
    const Generated &g = generated(kEvents);
    AppStore store(std::make_shared<FixedCalendarService>(g.snapshot), nullptr, QStringLiteral("/tmp/x.json"),
                   g.calendar);
    wait(store.load());
    QSemaphore release;
    ReportComputation computation(nullptr, [&](const ReportComputation::Request &) {
        release.acquire();
        return TimeReport{};
    });
    computation.request(monthRequest(g));
    for (auto _ : state)
        computation.request(ReportComputation::Request{store.snapshot(), g.month, g.calendar, 1});
    release.release(2);
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_UIThread_RequestReport)->Unit(benchmark::kMicrosecond);

void BM_UIThread_ShowAndPaintReport(benchmark::State &state)
{
    // Two answers that differ in every part of the pane, shown alternately and painted whole.
    const Generated &g = generated(kEvents);
    Pane pane(g);
    auto *computation = pane.view.findChild<ReportComputation *>();
    const TimeReport month = ReportComputation::compute(monthRequest(g));
    const TimeReport week = ReportComputation::compute({g.snapshot, g.week, g.calendar, 0});
    QPixmap target(pane.view.size());
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        emit computation->reportReady(flip ? week : month, (1u << 1) | 1u);
        pane.view.render(&target);
    }
}
BENCHMARK(BM_UIThread_ShowAndPaintReport)->Unit(benchmark::kMillisecond);

// The two halves of the above: updating the widgets, and painting the whole pane.
void BM_UIThread_ShowReport(benchmark::State &state)
{
    const Generated &g = generated(kEvents);
    Pane pane(g);
    auto *computation = pane.view.findChild<ReportComputation *>();
    const TimeReport month = ReportComputation::compute(monthRequest(g));
    const TimeReport week = ReportComputation::compute({g.snapshot, g.week, g.calendar, 0});
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        emit computation->reportReady(flip ? week : month, (1u << 1) | 1u);
    }
}
BENCHMARK(BM_UIThread_ShowReport)->Unit(benchmark::kMillisecond);

void BM_UIThread_PaintPane(benchmark::State &state)
{
    const Generated &g = generated(kEvents);
    Pane pane(g);
    QPixmap target(pane.view.size());
    for (auto _ : state)
        pane.view.render(&target);
}
BENCHMARK(BM_UIThread_PaintPane)->Unit(benchmark::kMillisecond);

} // namespace

SORVEL_WIDGET_BENCHMARK_MAIN()
