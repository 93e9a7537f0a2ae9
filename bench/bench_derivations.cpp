// Derivations that run on every redraw, over generated calendars of 1k, 10k and 100k events
// (bench/GeneratedCalendar.h). BM_Floor_ScanEvents is the floor: one pass reading every event's
// times.

#include "GeneratedCalendar.h"

#include <benchmark/benchmark.h>

namespace {

using GeneratedCalendar::Generated;
using GeneratedCalendar::generated;

// Applied to every benchmark below: each runs at 1,000, 10,000 and 100,000 events and reports in
// microseconds, so the sizes line up across benchmarks.
void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
}

void BM_Floor_ScanEvents(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Summing every event's duration gives the pass a result for DoNotOptimize to keep, so the
        // reads are not dropped; nothing is built or allocated per event.
        double seconds = 0;
        for (const CalendarEvent &e : g.snapshot.events)
            seconds += e.end.timeIntervalSince(e.start);
        benchmark::DoNotOptimize(seconds);
    }
    // With Complexity() on the registration, the event count set here lets Google Benchmark fit a
    // growth curve across the three sizes.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Floor_ScanEvents)->Apply(sizes)->Complexity();

void BM_MergedEvents(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EventDerivations::mergedEvents(g.snapshot.events, true));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MergedEvents)->Apply(sizes)->Complexity();

void BM_VisibleEvents(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EventDerivations::visibleEvents(g.snapshot));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VisibleEvents)->Apply(sizes)->Complexity();

void BM_VisibleWeek(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    // Holds the size of the last iteration's result; the input never changes, so every iteration
    // yields the same count.
    qsizetype items = 0;
    for (auto _ : state) {
        // Merges only the events of the generated week, where BM_MergedEvents is given the whole
        // event list.
        const QList<DisplayedEvent> week = EventDerivations::mergedEvents(g.snapshot, g.week);
        items = week.size();
        benchmark::DoNotOptimize(week);
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VisibleWeek)->Apply(sizes)->Complexity();

void BM_SearchWord(benchmark::State &state)
{
    // A local object, unlike the const references the other benchmarks take, so turning on the
    // preference below stays inside this benchmark.
    Generated g = generated(static_cast<int>(state.range(0)));
    g.snapshot.preferences.includePastSearchResults = true;
    const QLocale japanese(QStringLiteral("ja_JP"));
    qsizetype items = 0;
    for (auto _ : state) {
        // Searched from the generated calendar's middle date with the Japanese locale, which is
        // built once outside the timed loop.
        const QList<DisplayedEvent> found
            = EventDerivations::search(u"レビュー", std::nullopt, g.middle, g.snapshot, japanese);
        items = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchWord)->Apply(sizes)->Complexity();

void BM_SearchLatinPhrase(benchmark::State &state)
{
    Generated g = generated(static_cast<int>(state.range(0)));
    g.snapshot.preferences.includePastSearchResults = true;
    const QLocale japanese(QStringLiteral("ja_JP"));
    // A Latin query with mixed case and a doubled space, under the same locale and past-results
    // setting as BM_SearchWord.
    for (auto _ : state)
        benchmark::DoNotOptimize(EventDerivations::search(u"cafe  SYNC", std::nullopt, g.middle, g.snapshot, japanese));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchLatinPhrase)->Apply(sizes)->Complexity();

// The report screen: the month's report over the visible events (prepared once, as the screen's
// input list is).
void BM_MonthlyReport(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EventDerivations::report(g.visible, g.month, g.snapshot.tags, g.calendar));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MonthlyReport)->Apply(sizes)->Complexity();

void BM_WeeklyMinutes(benchmark::State &state)
{
    const Generated &g = generated(static_cast<int>(state.range(0)));
    // Reads the second tag, so the generated calendar must hold at least two tags; minutes are
    // counted around its middle date over all events.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EventDerivations::weeklyMinutes(g.snapshot.tags[1].id, g.middle, g.snapshot.events, g.calendar));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WeeklyMinutes)->Apply(sizes)->Complexity();

} // namespace
