// The calendar views on the UI thread: the week view with 500 events in the shown week (and a
// dense one of 6,000), the month view and the mini month in a calendar of 100,000 events, and
// typing in the search page over the same calendar. Each view is measured from "derive everything
// afresh" to pixels (refresh, then render into an image the size of the window's detail area),
// after a real change through the app store. A frame is 16 ms.
//
// Floors, measured in the same run: BM_Floor_EmptyWeek renders the week view without events, and
// BM_Floor_ScanEvents reads every event's times once. Search is measured by a probe: a 1 ms timer
// runs while a query is typed and its results arrive, and the longest stretch of UI-thread work
// between two of its ticks is reported as the iteration time.

#include "GeneratedCalendar.h"
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/EventDerivations.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/EventSheets/CalendarViewContext.h"
#include "Views/Calendar/MiniMonthView.h"
#include "Views/Calendar/MonthCalendarView.h"
#include "Views/Search/SearchView.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "WidgetBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include <time.h>

namespace {

using GeneratedCalendar::uuid;

const CalendarContext &tokyo()
{
    static const CalendarContext calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    return calendar;
}

CalendarViewContext pinnedContext(Date now)
{
    return CalendarViewContext {[] { return tokyo(); }, [now] { return now; }};
}

// Wednesday 3 June 2026, noon: the shown week is 31 May to 6 June.
Date shownDay()
{
    return tokyo().date(QDate(2026, 6, 3), QTime(12, 0));
}

// A calendar of `total` events over five years around the shown week, `inWeek` of them timed (and
// a few all-day) in the shown week, with heavy overlaps in working hours, in three accounts.
AppSnapshot calendarOf(int total, int inWeek)
{
    std::mt19937_64 random(20260603u + static_cast<unsigned>(total) * 7u + static_cast<unsigned>(inWeek));
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<quint64>(n)); };
    AppSnapshot s = AppSnapshot::empty();
    QList<QUuid> calendarIDs {CalendarSource::sorvel().id};
    s.calendars.append(CalendarSource::sorvel());
    for (int a = 0; a < 3; ++a) {
        Account account;
        account.id = uuid(random);
        account.name = QStringLiteral("アカウント%1").arg(a);
        account.email = QStringLiteral("user%1@example.com").arg(a);
        account.colorHex = QStringLiteral("#%1").arg(0x3366CC + a * 0x204010, 6, 16, QLatin1Char('0'));
        account.isConnected = true;
        s.accounts.append(account);
        for (int c = 0; c < 2; ++c) {
            CalendarSource calendar;
            calendar.id = uuid(random);
            calendar.accountID = account.id;
            calendar.name = QStringLiteral("カレンダー%1-%2").arg(a).arg(c);
            calendar.colorHex = QStringLiteral("#123456");
            calendar.isVisible = true;
            s.calendars.append(calendar);
            calendarIDs.append(calendar.id);
        }
    }
    const QStringList words = {u"設計"_qs, u"レビュー"_qs, u"定例"_qs, u"会議"_qs, u"1on1"_qs, u"Weekly"_qs,
        u"Sync"_qs, u"Café"_qs, u"ランチ"_qs, u"採用"_qs, u"面接"_qs, u"Planning"_qs, u"顧客"_qs, u"打ち合わせ"_qs};
    const QDate weekStart(2026, 5, 31);
    const auto add = [&](QDate day, bool allDay) {
        CalendarEvent e;
        e.id = uuid(random);
        e.groupID = uuid(random);
        e.title = words[pick(words.size())] + u' ' + words[pick(words.size())];
        e.calendarID = calendarIDs[pick(calendarIDs.size())];
        e.isAllDay = allDay;
        if (allDay) {
            e.start = tokyo().date(day);
            e.end = tokyo().date(day.addDays(1 + pick(3)));
        } else {
            e.start = tokyo().date(day, QTime(7 + pick(13), pick(4) * 15));
            e.end = e.start.addingTimeInterval(60.0 * (15 + 15 * pick(8)));
        }
        e.kind = pick(10) == 0 ? EventKind::task : EventKind::event;
        e.isCompleted = e.kind == EventKind::task && pick(2) == 0;
        s.events.append(e);
    };
    for (int i = 0; i < inWeek; ++i)
        add(weekStart.addDays(pick(7)), i % 50 == 0);
    while (s.events.size() < total) {
        QDate day = weekStart.addDays(pick(5 * 365) - 2 * 365);
        if (day >= weekStart && day < weekStart.addDays(7))
            continue;
        add(day, pick(40) == 0);
    }
    return s;
}

// A loaded store over an in-memory back end, the navigation state, and the week, month, mini
// month and search views in windows of a typical detail-area size.
struct Workspace {
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    std::unique_ptr<SceneState> sceneState;
    int weekEvents = 0;

    Workspace(int total, int inWeek)
    {
        service->stored = calendarOf(total, inWeek);
        store = std::make_unique<AppStore>(service, nullptr, u"/tmp/google-oauth.json"_qs, tokyo());
        sceneState = std::make_unique<SceneState>(shownDay());
        wait(store->load());
    }

    template <typename T> static T wait(QCoro::Task<T> &&task)
    {
        QEventLoop loop;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                result.emplace(true);
            } else {
                result.emplace(co_await inner);
            }
            loop.quit();
        };
        auto running = runner(std::move(task));
        if (!result)
            loop.exec();
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }

    // Moves one event of the shown week by 15 minutes through the store, as a drag would.
    void changeOneEvent(int n)
    {
        const QList<CalendarEvent> &events = store->events();
        const CalendarEvent &e = events[n % std::max<qsizetype>(events.size(), 1)];
        wait(store->moveEvent(e.id, DateInterval {e.start.addingTimeInterval(900), e.end.addingTimeInterval(900)}));
        QCoreApplication::processEvents();
    }
};

Workspace &workspace(int total, int inWeek)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Workspace>> cache;
    auto &slot = cache[{total, inWeek}];
    if (!slot)
        slot = std::make_unique<Workspace>(total, inWeek);
    return *slot;
}

// The detail area of a 1280 × 820 window.
constexpr QSize kDetailSize(1056, 760);

template <typename View> void renderInto(View &view, QImage &image)
{
    image.fill(Qt::white);
    view.render(&image);
}

// Each iteration changes one event (untimed, when asked), then refreshes the view and paints it;
// the two parts are reported apart.
template <typename View> void measureRefreshAndRender(benchmark::State &state, View &view, Workspace &w, bool change)
{
    QImage image(kDetailSize, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    double refreshMs = 0, renderMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (change)
            w.changeOneEvent(n++);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        view.refresh();
        refreshMs += t.nsecsElapsed() / 1e6;
        t.restart();
        renderInto(view, image);
        renderMs += t.nsecsElapsed() / 1e6;
    }
    state.counters["refresh_ms"] = refreshMs / std::max<double>(state.iterations(), 1);
    state.counters["render_ms"] = renderMs / std::max<double>(state.iterations(), 1);
}

void weekBenchmark(benchmark::State &state, int total, int inWeek)
{
    Workspace &w = workspace(total, inWeek);
    WeekCalendarView view(*w.store, *w.sceneState, pinnedContext(shownDay()));
    view.resize(kDetailSize);
    view.show();
    QCoreApplication::processEvents();
    measureRefreshAndRender(state, view, w, inWeek > 0);
    state.counters["shown"] = static_cast<double>(view.displayedEvents().size());
}

void BM_Floor_EmptyWeek(benchmark::State &state)
{
    weekBenchmark(state, 0, 0);
}
BENCHMARK(BM_Floor_EmptyWeek)->Unit(benchmark::kMillisecond);

void BM_Floor_ScanEvents(benchmark::State &state)
{
    const Workspace &w = workspace(100'000, 500);
    for (auto _ : state) {
        double seconds = 0;
        for (const CalendarEvent &e : w.store->events())
            seconds += e.end.timeIntervalSince(e.start);
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(BM_Floor_ScanEvents)->Unit(benchmark::kMillisecond);

// Laying out and painting the week with 500 events after one of them changed, in a store of 500
// and of 100,000 events, and a dense week of 6,000 events in a store of 100,000.
void BM_WeekAfterChange(benchmark::State &state)
{
    weekBenchmark(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_WeekAfterChange)
    ->Args({500, 500})
    ->Args({100'000, 500})
    ->Args({100'000, 6'000})
    ->Unit(benchmark::kMillisecond);

void BM_WeekRefreshOnly(benchmark::State &state)
{
    Workspace &w = workspace(500, 500);
    WeekCalendarView view(*w.store, *w.sceneState, pinnedContext(shownDay()));
    view.resize(kDetailSize);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        view.refresh();
}
BENCHMARK(BM_WeekRefreshOnly)->Unit(benchmark::kMillisecond);

void BM_WeekRenderOnly(benchmark::State &state)
{
    Workspace &w = workspace(static_cast<int>(state.range(0)), 500);
    WeekCalendarView view(*w.store, *w.sceneState, pinnedContext(shownDay()));
    view.resize(kDetailSize);
    view.show();
    QCoreApplication::processEvents();
    QImage image(kDetailSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        renderInto(view, image);
}
BENCHMARK(BM_WeekRenderOnly)->Arg(500)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_MonthAfterChange(benchmark::State &state)
{
    Workspace &w = workspace(static_cast<int>(state.range(0)), 500);
    MonthCalendarView view(*w.store, *w.sceneState, pinnedContext(shownDay()));
    view.resize(kDetailSize);
    view.show();
    QCoreApplication::processEvents();
    measureRefreshAndRender(state, view, w, true);
}
BENCHMARK(BM_MonthAfterChange)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The mini month follows the selected date; it shows no events, so the store's size does not matter.
void BM_MiniMonthAfterDateChange(benchmark::State &state)
{
    Workspace &w = workspace(100'000, 500);
    MiniMonthView view(*w.sceneState, pinnedContext(shownDay()));
    view.resize(200, 230);
    view.show();
    QImage image(QSize(200, 230), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.sceneState->setSelectedDate(shownDay().addingTimeInterval(86400.0 * (n++ % 40)));
        state.ResumeTiming();
        view.refresh();
        renderInto(view, image);
    }
}
BENCHMARK(BM_MiniMonthAfterDateChange)->Unit(benchmark::kMillisecond);

// The CPU time the calling thread has used, in seconds.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Typing one more character: the longest UI-thread step from the keystroke until the newest
// results are shown. The probe ticks every millisecond; the UI thread's CPU time between two ticks
// is the longest step (reported as the iteration time). The wall-clock gap is reported too, but on
// a loaded machine it also counts the time the thread waited for a processor.
void BM_SearchKeystroke_LongestStep(benchmark::State &state)
{
    Workspace &w = workspace(static_cast<int>(state.range(0)), 500);
    SearchView view(*w.store, *w.sceneState, pinnedContext(shownDay()));
    view.resize(kDetailSize);
    view.show();
    QCoreApplication::processEvents();
    const QStringList queries = {u"レ"_qs, u"レビュー"_qs, u"cafe s"_qs, u"定例 会議"_qs, QString()};
    int n = 0;
    double worstStep = 0;
    double worstGap = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        double longestStep = 0;
        double longestGap = 0;
        qint64 lastWall = 0;
        double lastCPU = threadSeconds();
        const auto tick = [&] {
            const qint64 wall = clock.nsecsElapsed();
            const double cpu = threadSeconds();
            longestGap = std::max(longestGap, (wall - lastWall) / 1e9);
            longestStep = std::max(longestStep, cpu - lastCPU);
            lastWall = wall;
            lastCPU = cpu;
        };
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, tick);
        probe.start(1);
        QEventLoop loop;
        const auto shown = QObject::connect(&view, &SearchView::resultsShown, &loop, &QEventLoop::quit);
        clock.start();
        view.searchField()->setText(queries[n++ % queries.size()]);
        if (view.isSearching())
            loop.exec();
        tick();
        QObject::disconnect(shown);
        state.SetIterationTime(longestStep);
        worstStep = std::max(worstStep, longestStep);
        worstGap = std::max(worstGap, longestGap);
    }
    state.counters["worst_step_ms"] = worstStep * 1000;
    state.counters["worst_wall_gap_ms"] = worstGap * 1000;
}
BENCHMARK(BM_SearchKeystroke_LongestStep)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the search costs on its worker thread at 100,000 events (for comparison with the stall).
void BM_SearchOnWorker(benchmark::State &state)
{
    Workspace &w = workspace(static_cast<int>(state.range(0)), 500);
    const AppSnapshot snapshot = w.store->snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EventDerivations::search(u"レビュー", std::nullopt, shownDay(), snapshot, tokyo().locale));
}
BENCHMARK(BM_SearchOnWorker)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

SORVEL_WIDGET_BENCHMARK_MAIN()
