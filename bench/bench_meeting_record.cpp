// Saving the record of a three-hour meeting: 10,000 final transcript segments of realistic
// Japanese speech, two pages of notes, a support state and minutes.
//
// Each iteration times the goal and its floor one after the other and reports the medians of both
// and of their per-iteration ratio ("ratio" = goal / floor), so a disk stall hits one pair only:
//   Save      MeetingRepository::save (folder check, encode, atomic write, modes)
//             vs one atomic write of the same bytes (PrivateFiles::writeAtomically)
//   Encode    encoding the record alone, for the share of the save it takes
//   Load      MeetingRepository::load of the folder holding the record vs reading its bytes
//   ControllerSave  MeetingController::save after a change of the record, in a history the
//             controller has loaded: the time the UI thread spends in it before it waits for the
//             writer thread ("ui_ms"), and the whole save until the record is written ("total_ms";
//             a frame is 16 ms) vs one atomic write of the changed record's bytes ("write_ms",
//             "ratio" = total / write)
// The repository benchmarks run on the calling thread.

#include "Models/MeetingRecord.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingRepository.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/PrivateFiles.h"
#include "Support/UuidText.h"

#include "GeneratedMeetings.h"
#include "MeetingBenchStandIns.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_meeting_record";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

MeetingRecord threeHourMeeting(int segments)
{
    std::mt19937_64 rng(19);
    MeetingRecord r;
    r.id = BenchSupport::makeUuid(rng);
    r.eventID = BenchSupport::makeUuid(rng);
    r.occurrenceKey = QStringLiteral("0123456789abcdef@google.com|1700000000.0");
    r.title = QStringLiteral("四半期レビューと来期計画");
    r.start = Date(720000000);
    r.end = Date(720010800);
    r.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    r.wasPresentedAutomatically = true;
    r.segments = GeneratedMeetings::speech(rng, Date(720000000.137), segments, 1.0799);
    r.notes = GeneratedMeetings::notes(80);
    MeetingSupportState support = MeetingSupportState::fresh(MeetingGuide::defaults().last());
    for (int i = 0; i < 400; ++i)
        support.processedIDs.insert(r.segments[i].id);
    support.updatedAt = Date(720009000.5);
    r.support = support;
    r.recordingStartedAt = Date(720000000);
    r.recordingEndedAt = Date(720010800);
    r.meetingInProgress = false;
    return r;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void reportMedians(benchmark::State &state, const std::vector<double> &goal, const std::vector<double> &floor,
                   const std::vector<double> &ratio)
{
    state.counters["goal_ms"] = median(goal);
    state.counters["floor_ms"] = median(floor);
    state.counters["ratio"] = median(ratio);
}

// The floor of a save: one atomic write of the same bytes.
double writeMilliseconds(const QString &path, const QByteArray &bytes)
{
    const auto started = Clock::now();
    PrivateFiles::writeAtomically(path, bytes);
    return millisecondsSince(started);
}

void BM_Save(benchmark::State &state)
{
    ensureApplication();
    QTemporaryDir dir;
    const MeetingRecord record = threeHourMeeting(static_cast<int>(state.range(0)));
    const MeetingRepository repository(dir.filePath(QStringLiteral("meetings")));
    const QByteArray bytes = MeetingRepository::encode(record);
    const QString floorPath = dir.filePath(QStringLiteral("floor.json"));
    repository.save(record);
    PrivateFiles::writeAtomically(floorPath, bytes);

    std::vector<double> goal, floor, ratio;
    BenchSupport::TurnAbout turnAbout;
    for (auto _ : state) {
        double goalMs = 0, floorMs = 0;
        turnAbout(
            [&] {
                const auto started = Clock::now();
                repository.save(record);
                goalMs = millisecondsSince(started);
            },
            [&] { floorMs = writeMilliseconds(floorPath, bytes); });
        goal.push_back(goalMs);
        floor.push_back(floorMs);
        ratio.push_back(goalMs / floorMs);
        state.SetIterationTime(goalMs / 1000.0);
    }
    reportMedians(state, goal, floor, ratio);
    state.counters["max_goal_ms"] = *std::max_element(goal.begin(), goal.end());
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_Encode(benchmark::State &state)
{
    const MeetingRecord record = threeHourMeeting(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingRepository::encode(record));
}

void BM_Load(benchmark::State &state)
{
    ensureApplication();
    QTemporaryDir dir;
    const MeetingRecord record = threeHourMeeting(static_cast<int>(state.range(0)));
    const MeetingRepository repository(dir.filePath(QStringLiteral("meetings")));
    repository.save(record);
    const QString path = repository.filePath(record);

    std::vector<double> goal, floor, ratio;
    for (auto _ : state) {
        const auto started = Clock::now();
        benchmark::DoNotOptimize(repository.load());
        const double goalMs = millisecondsSince(started);
        const auto floorStarted = Clock::now();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
        const double floorMs = millisecondsSince(floorStarted);
        goal.push_back(goalMs);
        floor.push_back(floorMs);
        ratio.push_back(goalMs / floorMs);
        state.SetIterationTime(goalMs / 1000.0);
    }
    reportMedians(state, goal, floor, ratio);
}

void BM_ControllerSave(benchmark::State &state)
{
    ensureApplication();
    QTemporaryDir dir;
    MeetingRecord record = threeHourMeeting(static_cast<int>(state.range(0)));
    const QString folder = dir.filePath(QStringLiteral("meetings"));
    const MeetingRepository repository(folder);
    repository.save(record);
    const QString path = repository.filePath(record);
    const QString floorPath = dir.filePath(QStringLiteral("floor.json"));
    AppStore store(std::make_shared<LocalCalendarService>(dir.filePath(QStringLiteral("state.json"))), nullptr,
        dir.filePath(QStringLiteral("google-oauth.json")));
    SceneState sceneState(Date(720000000));
    MeetingController::Dependencies deps;
    deps.store = &store;
    deps.sceneState = &sceneState;
    deps.meetingsFolder = folder;
    deps.transcriber = std::make_shared<BenchSupport::NoCapture>();
    deps.assistant = std::make_shared<BenchSupport::NoAssistance>();
    MeetingController controller(std::move(deps));
    // The history loads in the background: without it there is no record to change or save.
    controller.reloadHistory();
    BenchSupport::await(controller.historyLoading());
    if (!controller.historyLoaded() || !controller.record(record.id)) {
        state.SkipWithError("the history did not load");
        return;
    }

    const QString notes = record.notes;
    std::vector<double> ui, total, write, ratio;
    BenchSupport::TurnAbout turnAbout;
    int n = 0;
    for (auto _ : state) {
        record.notes = notes + QString::number(++n);
        controller.updateNotes(record.notes, record.id);
        if (!controller.hasUnsavedChanges()) {
            state.SkipWithError("the change was not taken");
            return;
        }
        const QByteArray bytes = MeetingRepository::encode(record);
        double uiMs = 0, totalMs = 0, writeMs = 0;
        bool saved = false;
        turnAbout(
            [&] {
                const auto started = Clock::now();
                QCoro::Task<bool> saving = controller.save();
                uiMs = millisecondsSince(started);
                QEventLoop loop;
                saving.then([&](bool ok) {
                    saved = ok;
                    loop.quit();
                });
                if (!saving.isReady())
                    loop.exec();
                totalMs = millisecondsSince(started);
            },
            [&] { writeMs = writeMilliseconds(floorPath, bytes); });

        QFile file(path);
        if (!saved || controller.hasUnsavedChanges() || !file.open(QIODevice::ReadOnly)
            || MeetingRepository::decode(file.readAll()).notes != record.notes) {
            state.SkipWithError("the record was not written");
            return;
        }
        ui.push_back(uiMs);
        total.push_back(totalMs);
        write.push_back(writeMs);
        ratio.push_back(totalMs / writeMs);
        state.SetIterationTime(uiMs / 1000.0);
    }
    state.counters["ui_ms"] = median(ui);
    state.counters["max_ui_ms"] = *std::max_element(ui.begin(), ui.end());
    state.counters["total_ms"] = median(total);
    state.counters["write_ms"] = median(write);
    state.counters["ratio"] = median(ratio);
}

} // namespace

BENCHMARK(BM_Save)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Encode)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ControllerSave)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
