// The whole edit path at 1k, 10k and 100k events: an AppStore over the local calendar service
// saves, moves or deletes one event group, and the change is on disk when the call returns.
//
// Per benchmark (medians over the iterations unless said otherwise):
//   goal_ms       call → the store's answer: the group's rows are committed to the file
//   floor_ms      bare BEGIN IMMEDIATE + upsert of the metadata bytes the save wrote + the one
//                 event row (or its delete) + COMMIT, on a copy of the file
//   ratio         goal / floor, per iteration
//   ui_ms         the longest single step of the UI thread during the call (wall time between two
//                 runs of a zero-timer; the call's own first step counts), and ui_max_ms the worst
//   ui_cpu_ms     the same step measured in the UI thread's CPU time (leaves out time the thread
//                 was not running on a loaded machine), and ui_cpu_max_ms the worst
// The store and the service run as in the program: the store on the main thread, the service on
// its own worker thread. The *WhileRead variants hold a share of the store's list during the call,
// as a view's search or report on a worker does when an edit comes.

#include "BenchSupport.h"
#include "StallProbe.h"

#include "Models/EventDraft.h"
#include "Services/LocalCalendarService.h"
#include "Stores/AppStore.h"
#include "Support/CalendarContext.h"

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace BenchSupport;
using namespace BenchStalls;

enum class Operation { save, move, remove };

void runEdit(benchmark::State &state, Operation operation, bool whileRead = false)
{
    ensureApplication();
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.db"));
    {
        LocalCalendarService writer(path);
        await(writer.save(snapshotOf(count)));
    }
    copyFile(path, floorPath);

    const CalendarContext calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    auto service = std::make_shared<LocalCalendarService>(path);
    auto store = std::make_unique<AppStore>(service, nullptr, QString(), calendar);
    await(store->load());
    if (store->events().size() != count) {
        state.SkipWithError("load failed");
        return;
    }

    StallProbe probe;
    std::mt19937_64 rng(7);
    Timings timings;
    UiSteps steps;
    int step = 0;
    for (auto _ : state) {
        // The caller's part, not timed: the target and its draft.
        const QList<CalendarEvent> &events = store->events();
        qsizetype at = static_cast<qsizetype>(rng() % static_cast<quint64>(events.size()));
        while (events[at].isGeneratedBusyBlock)
            at = (at + 1) % events.size();
        const CalendarEvent target = events[at];
        EventDraft draft(target, {target.calendarID}, calendar);
        draft.title = QStringLiteral("変更 %1").arg(++step);

        QList<CalendarEvent> reader;
        if (whileRead)
            reader = store->events();
        probe.start();
        const Clock::time_point start = Clock::now();
        bool done = false;
        switch (operation) {
        case Operation::save:
            done = await(store->saveEvent(draft, target.id));
            break;
        case Operation::move:
            done = await(store->moveEvent(
                target.id, DateInterval{target.start.addingTimeInterval(1800), target.end.addingTimeInterval(1800)}));
            break;
        case Operation::remove:
            done = await(store->deleteEvent(target.id));
            break;
        }
        const double elapsed = millisecondsSince(start);
        probe.stop();
        reader = {};
        state.SetIterationTime(elapsed / 1000.0);
        if (!done) {
            state.SkipWithError("the write failed");
            return;
        }
        steps.add(probe);

        // Floor on a copy of the same size, with the metadata bytes the save just wrote.
        const QByteArray metadata = metadataPayload(path);
        std::optional<CalendarEvent> written;
        for (const CalendarEvent &event : store->events())
            if (event.id == target.id)
                written = event;
        const Clock::time_point floorStart = Clock::now();
        if (operation == Operation::remove)
            bareTransaction(floorPath, &metadata, nullptr, &target.id);
        else
            bareTransaction(floorPath, &metadata, written ? &*written : &target, nullptr);
        timings.add(elapsed, millisecondsSince(floorStart));
    }
    report(state, timings);
    steps.report(state);
}

void BM_EditSave(benchmark::State &state)
{
    runEdit(state, Operation::save);
}

void BM_EditMove(benchmark::State &state)
{
    runEdit(state, Operation::move);
}

void BM_EditDelete(benchmark::State &state)
{
    runEdit(state, Operation::remove);
}

void BM_EditSaveWhileRead(benchmark::State &state)
{
    runEdit(state, Operation::save, true);
}

void BM_EditDeleteWhileRead(benchmark::State &state)
{
    runEdit(state, Operation::remove, true);
}

} // namespace

BENCHMARK(BM_EditSave)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditMove)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditDelete)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditSaveWhileRead)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EditDeleteWhileRead)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
