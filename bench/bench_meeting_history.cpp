// A year of meeting notes: the history of one account at 200 and 2,000 notes (GeneratedMeetings: a
// third recorded for 1 to 3 hours with support and minutes, about 0.6 MB each on disk; the rest
// notes, half of them with minutes) and a live meeting on the meetings page.
//
// BM_HistoryLoad/N: a new meeting controller loads the history, as at start.
//   goal_ms     reloadHistory() → the controller holds the whole list (historyLoaded)
//   floor_ms    reading and decoding the same files on as many threads as cores
//   ratio       goal / floor, per iteration (median of the ratios)
//   ui_ms       the longest step of the UI thread meanwhile, the call itself included: the longest
//               gap between runs of a 1 ms timer (so at least 1 ms); ui_max_ms the worst
//               iteration, ui_cpu_ms the same step in the thread's CPU time
// BM_RemoteChange/N: a three-hour note changed on another computer arrives with one document sync
// pass of the account's workspace (the program's own wiring), against the loopback fake cloud
// (pages of 200), which serves from a thread of its own: its work is not the program's.
// Each change continues from the revision the cloud holds (the account and its cloud are kept
// across repetitions).
//   goal_ms     the pass begins → the meeting controller shows the changed note
//   unchanged_ms  a pass with nothing changed, run next (listing every page of both kinds)
//   unchanged_to_note_ms  the same unchanged pass up to where the changed one shows the note: until
//               it has passed over the note in the listing (it asks the cloud for what follows
//               the page that lists it, as the fake cloud sees the request arrive)
//   extra_ms    goal − unchanged_to_note: what the changed note adds up to its showing (fetching,
//               reading and taking over the note, and showing it); in proportion to the note it
//               is about the same at both sizes
//   pass_ms     the whole pass with the change, to its end (after the note is shown the pass lists
//               the rest of the cloud's pages and the local notes once more)
//   pass_extra_ms  pass − unchanged: all that the change costs the pass
//   note_ms     reading and decoding the changed note's file alone
//   ui_ms, ui_max_ms, ui_cpu_ms  as above, over the pass with the change
// BM_LiveSegment/S: a meeting of S utterances being recorded, on the meetings page with its
// transcript open, receives one more utterance.
//   append_ms   the controller merges the utterance, until it announces the change
//   refresh_ms  the page takes the change (every receiver of the announcement)
//   frame_ms    both and the paint that follows; frame_max_ms the worst
// A frame is 16 ms.

#include "BenchSupport.h"
#include "GeneratedMeetings.h"
#include "MeetingBenchStandIns.h"
#include "ServerThread.h"
#include "StallProbe.h"
#include "WidgetBenchmarkMain.h"

#include "AI/RIRavedStore.h"
#include "App/VevuraDezozerod.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingCloudSync.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/AsyncSleep.h"
#include "Views/Meeting/MeetingView.h"

#include "FakeCloudServer.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using namespace BenchSupport;
using namespace BenchStalls;
using namespace std::chrono_literals;

constexpr auto kOwnerKey = "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk";
// A three-hour meeting of the generated history.
constexpr int kChangedNote = 24;

// Runs the event loop until done() holds (checked every millisecond); false after the limit.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 300s)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// The requests the fake cloud received, each with the moment it arrived (on the server's thread).
class RequestArrivals {
public:
    struct Arrival {
        Clock::time_point at;
        QByteArray method;
        QByteArray target;
    };

    void record(const FakeHttpServer::Request &request)
    {
        const std::lock_guard lock(m_mutex);
        m_arrivals.push_back({Clock::now(), request.method, request.rawTarget});
    }

    // Those received since the last call.
    std::vector<Arrival> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_arrivals, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

// One signed-in account of the loopback fake cloud whose workspace folder holds the generated
// history, synchronised: every note stands in the cloud at revision 1 (listed without its body)
// and in the state file as agreed on.
struct Account {
    QTemporaryDir dir;
    // Outlives the server, which records into it from its thread.
    RequestArrivals arrivals;
    ServerThread<FakeCloudServer> server;
    std::unique_ptr<RIRavedStore> client;
    QString root;
    QString workspaceID;
    QString workspace;
    QString meetings;
    int count = 0;
    // The note changed on another computer, as the cloud holds it, and its cloud revision: the cloud
    // keeps it across repetitions, so each change goes on from there.
    MeetingRecord changing;
    qint64 revision = 1;

    explicit Account(int notes)
        : count(notes)
    {
        const ServiceHosts hosts = server.call([this](FakeCloudServer &cloud) {
            cloud.setOwnerKey(QString::fromLatin1(kOwnerKey));
            cloud.setPageSize(200);
            QObject::connect(
                &cloud.http(), &FakeHttpServer::requestReceived, &cloud.http(),
                [this](const FakeHttpServer::Request &request) { arrivals.record(request); }, Qt::DirectConnection);
            return cloud.hosts();
        });
        ServiceHosts::setCurrent(hosts);
        root = dir.filePath(QStringLiteral("app"));
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = root;
        client = std::make_unique<RIRavedStore>(std::move(deps));
        TestSupport::run(client->connect(hosts.cloudEndpoint, QString::fromLatin1(kOwnerKey)));
        workspaceID = *client->workspaceID();
        workspace = QDir(root).filePath(QStringLiteral("users/") + workspaceID);
        meetings = QDir(workspace).filePath(QStringLiteral("meetings"));
        GeneratedMeetings::writeHistory(meetings, count, workspaceID);
        changing = GeneratedMeetings::historyNote(kChangedNote, workspaceID);

        QList<int> numbers;
        for (int n = 0; n < count; ++n)
            numbers.append(n);
        const QList<MeetingCloudSync::Entry> entries
            = QtConcurrent::blockingMapped(numbers, [this](int n) { return agreed(n); });
        JsonWriter writer;
        writer.beginObject();
        QList<FakeCloudServer::Document> listed;
        for (const MeetingCloudSync::Entry &entry : entries) {
            const QByteArray key = entry.id().toUtf8();
            writer.key(std::string_view(key.constData(), static_cast<size_t>(key.size())));
            entry.writeJson(writer);
            listed.append({UuidText::upper(entry.documentID), 1, false, 736000000.0, std::nullopt});
        }
        writer.endObject();
        put(listed);
        QFile state(QDir(workspace).filePath(QStringLiteral("document-sync.json")));
        if (!state.open(QIODevice::WriteOnly) || state.write(writer.take()) < 0)
            qFatal("the sync state could not be written");
    }

    MeetingCloudSync::Entry agreed(int n) const
    {
        MeetingCloudSync::Entry entry;
        const MeetingRecord record = GeneratedMeetings::historyNote(n, workspaceID);
        entry.documentID = record.id;
        entry.revision = 1;
        entry.acknowledgedHash
            = MeetingCloudSync::hash(decodeJson<MeetingDocumentJSON>(MeetingRepository::encode(record)));
        return entry;
    }

    void put(const QList<FakeCloudServer::Document> &documents)
    {
        server.call([&](FakeCloudServer &cloud) {
            for (const FakeCloudServer::Document &document : documents)
                cloud.putDocument(QStringLiteral("meetings"), document);
        });
    }

    ServiceHosts hosts() { return server.call([](FakeCloudServer &cloud) { return cloud.hosts(); }); }

    QStringList files() const
    {
        QStringList paths;
        const QDir folder(meetings);
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
            paths.append(folder.filePath(name));
        return paths;
    }
};

Account &accountOf(int count)
{
    static std::map<int, std::unique_ptr<Account>> accounts;
    auto it = accounts.find(count);
    if (it == accounts.end())
        it = accounts.emplace(count, std::make_unique<Account>(count)).first;
    ServiceHosts::setCurrent(it->second->hosts());
    return *it->second;
}

// The calendar store and navigation state a meeting controller needs, unused here.
struct Surroundings {
    QTemporaryDir dir;
    AppStore store {std::make_shared<LocalCalendarService>(dir.filePath(QStringLiteral("state.json"))), nullptr,
                    dir.filePath(QStringLiteral("google-oauth.json"))};
    SceneState sceneState {Date(736000000)};

    MeetingController::Dependencies dependencies(const QString &meetingsFolder)
    {
        MeetingController::Dependencies deps;
        deps.store = &store;
        deps.sceneState = &sceneState;
        deps.meetingsFolder = meetingsFolder;
        deps.transcriber = std::make_shared<NoCapture>();
        deps.assistant = std::make_shared<NoAssistance>();
        deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        return deps;
    }
};

void BM_HistoryLoad(benchmark::State &state)
{
    const Account &account = accountOf(static_cast<int>(state.range(0)));
    const QStringList files = account.files();
    StallProbe probe(1ms);
    Timings timings;
    UiSteps steps;
    TurnAbout turnAbout;
    for (auto _ : state) {
        double goalMs = 0, floorMs = 0;
        const auto goal = [&] {
            Surroundings around;
            auto controller = std::make_unique<MeetingController>(around.dependencies(account.meetings));
            settleHeap();
            probe.start();
            const Clock::time_point start = Clock::now();
            controller->reloadHistory();
            const bool loaded = runUntil([&] { return controller->historyLoaded(); });
            goalMs = millisecondsSince(start);
            probe.stop();
            if (!loaded || controller->records().size() != account.count)
                state.SkipWithError("the history did not load");
            steps.add(probe);
        };
        const auto floor = [&] {
            settleHeap();
            const Clock::time_point start = Clock::now();
            const QList<MeetingRecord> records = QtConcurrent::blockingMapped(files, [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                return MeetingRepository::decode(file.readAll());
            });
            floorMs = millisecondsSince(start);
            benchmark::DoNotOptimize(records.size());
        };
        turnAbout(goal, floor);
        timings.add(goalMs, floorMs);
        state.SetIterationTime(goalMs / 1000.0);
    }
    BenchSupport::report(state, timings);
    steps.report(state);
}

// Where a pass met the note: the listing page it asked for last before it fetched the note (empty
// when it never did), and how often it fetched the note.
struct NotePlace {
    QByteArray pageTarget;
    int fetches = 0;
};

NotePlace placeOf(const std::vector<RequestArrivals::Arrival> &arrivals, const QUuid &id)
{
    const QByteArray listing = "/v1/documents/meetings";
    const QByteArray document = listing + '/' + UuidText::upperUtf8(id);
    NotePlace place;
    QByteArray lastPage;
    for (const RequestArrivals::Arrival &arrival : arrivals) {
        if (arrival.method != "GET")
            continue;
        if (arrival.target == listing || arrival.target.startsWith(listing + '?')) {
            lastPage = arrival.target;
        } else if (arrival.target == document) {
            if (place.fetches++ == 0)
                place.pageTarget = lastPage;
        }
    }
    return place;
}

// The moment the pass asked for what follows the listing page; none when it never asked for that page.
std::optional<Clock::time_point> afterPage(const std::vector<RequestArrivals::Arrival> &arrivals,
                                           const QByteArray &pageTarget)
{
    for (size_t i = 0; i + 1 < arrivals.size(); ++i)
        if (arrivals[i].method == "GET" && arrivals[i].target == pageTarget)
            return arrivals[i + 1].at;
    return std::nullopt;
}

void BM_RemoteChange(benchmark::State &state)
{
    Account &account = accountOf(static_cast<int>(state.range(0)));
    VevuraDezozerod workspace(account.workspaceID, account.root, *account.client);
    MeetingController &meetings = workspace.meetings();
    MeetingCloudSync &sync = workspace.documentSync();
    if (!runUntil([&] { return meetings.historyLoaded(); })) {
        state.SkipWithError("the history did not load");
        return;
    }
    MeetingRecord &note = account.changing;
    const QString key = MeetingCloudSync::key(MeetingDocumentKind::meetings, note.id);
    const auto inStep = [&] {
        return !sync.errorMessage() && sync.pendingCount() == 0
            && sync.entries().value(key).revision == account.revision;
    };
    // A pass keeps what it read of files that have not changed for two seconds.
    QThread::msleep(2100);
    TestSupport::run(sync.sync());
    if (!inStep()) {
        state.SkipWithError("the account is not in step with the cloud");
        return;
    }

    const QString path = MeetingRepository(account.meetings).filePath(note);
    std::optional<Clock::time_point> shownAt;
    QString expected;
    QObject::connect(&meetings, &MeetingController::recordsChanged, &meetings, [&] {
        const MeetingRecord *shown = meetings.record(note.id);
        if (!shownAt && shown && shown->notes == expected)
            shownAt = Clock::now();
    });

    StallProbe probe(1ms);
    UiSteps steps;
    std::vector<double> goals, unchanged, unchangedToNote, extra, passes, passExtra, notes;
    for (auto _ : state) {
        ++account.revision;
        note.notes += QStringLiteral("\n・追記 %1").arg(account.revision);
        expected = note.notes;
        const double updatedAt = 736000000.0 + static_cast<double>(account.revision);
        account.put({{UuidText::upper(note.id), account.revision, false, updatedAt, MeetingRepository::encode(note)}});
        shownAt.reset();
        account.arrivals.take();
        settleHeap();
        probe.start();
        const Clock::time_point start = Clock::now();
        TestSupport::run(sync.sync());
        const double passMs = millisecondsSince(start);
        probe.stop();
        if (!runUntil([&] { return shownAt.has_value(); }, 10s) || !inStep()) {
            state.SkipWithError("the change did not arrive");
            return;
        }
        const NotePlace place = placeOf(account.arrivals.take(), note.id);
        if (place.fetches != 1 || place.pageTarget.isEmpty()) {
            state.SkipWithError("the pass did not fetch the changed note once, from a listing");
            return;
        }
        const double goalMs = std::chrono::duration<double, std::milli>(*shownAt - start).count();
        steps.add(probe);

        const Clock::time_point again = Clock::now();
        TestSupport::run(sync.sync());
        const double unchangedMs = millisecondsSince(again);
        const std::vector<RequestArrivals::Arrival> quiet = account.arrivals.take();
        const std::optional<Clock::time_point> passedNote = afterPage(quiet, place.pageTarget);
        if (!inStep() || !passedNote || placeOf(quiet, note.id).fetches != 0) {
            state.SkipWithError("the unchanged pass did not list the note's page alone");
            return;
        }
        const double unchangedToNoteMs = std::chrono::duration<double, std::milli>(*passedNote - again).count();

        const Clock::time_point reading = Clock::now();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const MeetingRecord stored = MeetingRepository::decode(file.readAll());
        notes.push_back(millisecondsSince(reading));
        if (stored.notes != expected) {
            state.SkipWithError("the changed note was not written");
            return;
        }

        goals.push_back(goalMs);
        unchanged.push_back(unchangedMs);
        unchangedToNote.push_back(unchangedToNoteMs);
        extra.push_back(goalMs - unchangedToNoteMs);
        passes.push_back(passMs);
        passExtra.push_back(passMs - unchangedMs);
        state.SetIterationTime(goalMs / 1000.0);
    }
    state.counters["goal_ms"] = median(goals);
    state.counters["unchanged_ms"] = median(unchanged);
    state.counters["unchanged_to_note_ms"] = median(unchangedToNote);
    state.counters["extra_ms"] = median(extra);
    state.counters["pass_ms"] = median(passes);
    state.counters["pass_extra_ms"] = median(passExtra);
    state.counters["note_ms"] = median(notes);
    steps.report(state);
}

void BM_LiveSegment(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Surroundings around;
    const QString folder = around.dir.filePath(QStringLiteral("meetings"));
    std::mt19937_64 rng(33);
    MeetingRecord live;
    live.id = makeUuid(rng);
    live.eventID = makeUuid(rng);
    live.occurrenceKey = QStringLiteral("live@google.com|736000000.0");
    live.title = QStringLiteral("四半期レビューと来期計画");
    live.start = Date(736000000);
    live.end = Date(736010800);
    live.segments = GeneratedMeetings::speech(rng, live.start, count, 4.0);
    live.notes = GeneratedMeetings::notes(40);
    live.support = GeneratedMeetings::support(live);
    MeetingRepository(folder).save(live);

    MeetingController::Dependencies deps = around.dependencies(folder);
    auto capture = std::make_shared<ManualCapture>();
    deps.transcriber = capture;
    // No autosave or level meter inside a measurement: their waits never end.
    deps.sleep = [](std::chrono::milliseconds, std::stop_token stop) { return sleepFor(24h, std::move(stop)); };
    MeetingController controller(std::move(deps));
    std::optional<Clock::time_point> announced;
    // Connected before the page, so it runs first when the change is announced.
    QObject::connect(&controller, &MeetingController::recordsChanged, [&] { announced = Clock::now(); });
    controller.reloadHistory();
    if (!runUntil([&] { return controller.historyLoaded(); })) {
        state.SkipWithError("the meeting did not load");
        return;
    }
    controller.selectRecord(live.id);

    MeetingGuideStore guides(around.dir.filePath(QStringLiteral("meeting-guides.json")));
    MeetingSupportController assistant(nullptr);
    auto scene = std::make_shared<QSettings>(around.dir.filePath(QStringLiteral("scene.ini")), QSettings::IniFormat);
    MeetingView page(controller, &guides, &assistant, scene);
    page.resize(1280, 820);
    page.show();
    page.setAuxiliary(QStringLiteral("transcript"));
    TestSupport::run(controller.start());
    if (controller.captureState() != MeetingCaptureState::recording) {
        state.SkipWithError("capture did not start");
        return;
    }
    QCoreApplication::processEvents();

    std::vector<double> appends, refreshes, frames;
    int n = count;
    for (auto _ : state) {
        const QStringList &phrases = GeneratedMeetings::phrases();
        const MeetingSegment next{makeUuid(rng), MeetingAudioSource::mixed, live.start.addingTimeInterval(4.0 * n),
                                  phrases[n % phrases.size()], true};
        ++n;
        announced.reset();
        const Clock::time_point start = Clock::now();
        capture->deliver(next);
        const Clock::time_point refreshed = Clock::now();
        QCoreApplication::processEvents();
        const double frameMs = millisecondsSince(start);
        if (!announced) {
            state.SkipWithError("the utterance was not taken");
            return;
        }
        appends.push_back(std::chrono::duration<double, std::milli>(*announced - start).count());
        refreshes.push_back(std::chrono::duration<double, std::milli>(refreshed - *announced).count());
        frames.push_back(frameMs);
        state.SetIterationTime(frameMs / 1000.0);
    }
    state.counters["append_ms"] = median(appends);
    state.counters["refresh_ms"] = median(refreshes);
    state.counters["frame_ms"] = median(frames);
    state.counters["frame_max_ms"] = *std::max_element(frames.cbegin(), frames.cend());
    TestSupport::run(controller.stop());
}

} // namespace

BENCHMARK(BM_HistoryLoad)->Arg(200)->Arg(2'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_RemoteChange)->Arg(200)->Arg(2'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_LiveSegment)->Arg(500)->Arg(5'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

SORVEL_WIDGET_BENCHMARK_MAIN()
