// The meeting document sync when nothing changed.
//
// BM_UnchangedPass: 950 meeting notes (40 transcript segments, notes and minutes each, about 9 KB)
// and 50 guides, synchronised once between this computer and the loopback fake cloud (pages of
// 200). In each iteration, one after the other:
//   floor  the bare page fetches: every page of both kinds through the cloud client, decoded
//   goal   one sync pass, which must make only those page requests and write nothing
// and reports the medians and the median of goal / floor ("ratio").

#include "AI/RIRavedStore.h"
#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"

#include "FakeCloudServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// BM_UnchangedPass checks the server's meeting documents against this count before timing
// anything.
constexpr int kNotes = 950;
constexpr int kGuides = 50;
constexpr auto kOwnerKey = "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk";

// Creates the event loop's application object only if none exists; argc and argv are static
// because Qt needs them valid for the application's whole lifetime.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_document_sync";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle of the sorted values, averaging the two middle ones for an even count: {4, 1, 3, 2}
// sorts to 1, 2, 3, 4 and gives 2.5; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Reproducible UUIDs with the kind zero-padded in the first group and the number in the last:
// numbered(1, 7) is 00000001-0000-4000-8000-000000000007, so ids of kinds 1 to 5 never collide.
QUuid numbered(int kind, int n)
{
    return QUuid(QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0')));
}

MeetingRecord meetingNote(int n)
{
    MeetingRecord record;
    record.id = numbered(1, n);
    record.occurrenceKey = QStringLiteral("event-%1|2024-05-01T09:00:00Z").arg(n);
    record.eventID = numbered(2, n);
    record.title = QStringLiteral("週次定例 %1").arg(n);
    // Each note starts an hour after the previous one and lasts 1,800 seconds, so no two notes
    // overlap.
    record.start = Date(736300000 + n * 3600.0);
    record.end = Date(736301800 + n * 3600.0);
    record.notes = QStringLiteral("- 予算の確認\n- 次回までに見積もりを更新する\n").repeated(6);
    // Segment ids use n * 100 + s, distinct because s stays below 100; segments start 7.25 seconds
    // apart, the last at 282.75 seconds into the meeting.
    for (int s = 0; s < 40; ++s)
        record.segments.append(MeetingSegment{numbered(3, n * 100 + s), MeetingAudioSource::mixed,
                                              Date(736300000 + n * 3600.0 + s * 7.25),
                                              QStringLiteral("それでは次の議題に移ります。売上の見通しについて説明します。"), true});
    MeetingSummary summary;
    summary.content.points = {{QStringLiteral("売上の見通しを共有した"), {QStringLiteral("notes")}}};
    summary.content.actions = {{QStringLiteral("見積もりを更新する"), {QStringLiteral("notes")}}};
    summary.source.id = numbered(4, n);
    summary.source.workspaceID = QStringLiteral("a").repeated(64);
    summary.source.title = record.title;
    summary.generatedAt = record.end;
    record.summary = summary;
    return record;
}

MeetingGuide guide(int n)
{
    return MeetingGuide{numbered(5, n), QStringLiteral("ガイド %1").arg(n),
                        QStringLiteral("目的: 事業を理解する。\n観点: 顧客、課題、予算、導入時期。").repeated(4), {}};
}

// The cloud and one computer that has synchronised all of it.
struct World {
    QTemporaryDir folder;
    FakeCloudServer server;
    std::unique_ptr<RIRavedStore> client;
    std::unique_ptr<MeetingCloudSync> sync;

    // Order matters: the server's owner key and page size are set and its hosts made current
    // before the client connects, the client must be connected before workspaceID is read, and the
    // notes and guide file are saved locally before the first sync pass runs.
    World()
    {
        server.setOwnerKey(QString::fromLatin1(kOwnerKey));
        server.setPageSize(200);
        ServiceHosts::setCurrent(server.hosts());
        const QString application = folder.filePath(QStringLiteral("app"));
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = application;
        client = std::make_unique<RIRavedStore>(std::move(deps));
        TestSupport::run(client->connect(server.endpoint(), QString::fromLatin1(kOwnerKey)));
        const QString workspace = QDir(application).filePath(QStringLiteral("users/") + *client->workspaceID());
        const MeetingRepository notes(QDir(workspace).filePath(QStringLiteral("meetings")));
        for (int n = 0; n < kNotes; ++n)
            notes.save(meetingNote(n));
        QList<MeetingGuide> guides;
        for (int n = 0; n < kGuides; ++n)
            guides.append(guide(n));
        QFile file(QDir(workspace).filePath(QStringLiteral("meeting-guides.json")));
        file.open(QIODevice::WriteOnly);
        file.write(MeetingGuideLibrary::encode(guides));
        file.close();
        sync = std::make_unique<MeetingCloudSync>(workspace, *client);
        // The first pass, whose outcome BM_UnchangedPass checks before timing: no error, nothing
        // pending and every note on the server.
        TestSupport::run(sync->sync());
    }
};

// Built on the first call and never deleted, so every iteration of the run shares one cloud and
// one synchronised computer.
World &world()
{
    ensureApplication();
    static World *shared = new World;
    return *shared;
}

// Counts the PUT and DELETE requests the server has recorded; each match adds one, as the bool
// converts to 1.
int documentWrites(FakeCloudServer &server)
{
    int writes = 0;
    for (const FakeHttpServer::Request &request : server.http().requests())
        writes += request.method == "PUT" || request.method == "DELETE";
    return writes;
}

void BM_UnchangedPass(benchmark::State &state)
{
    World &w = world();
    // Returns before the loop, so nothing is timed when the first pass left an error, pending
    // documents or a note count other than kNotes.
    if (w.sync->errorMessage() || w.sync->pendingCount() != 0 || w.server.documents(QStringLiteral("meetings")).size() != kNotes) {
        state.SkipWithError("the first pass did not synchronise everything");
        return;
    }
    std::vector<double> floors, goals, ratios;
    for (auto _ : state) {
        // Floor: every page of both kinds, as the pass lists them.
        auto start = Clock::now();
        qsizetype listed = 0;
        for (const MeetingDocumentKind kind : {MeetingDocumentKind::meetings, MeetingDocumentKind::guides}) {
            std::optional<QString> cursor;
            do {
                const MeetingCloudDocumentPage page = TestSupport::run(w.client->documentPage(kind, cursor));
                listed += page.items.size();
                cursor = page.nextCursor;
            } while (cursor);
        }
        const double floorMs = millisecondsSince(start);
        if (listed != kNotes + kGuides)
            state.SkipWithError("not every document listed");

        const int writesBefore = documentWrites(w.server);
        // Counting from here leaves out the floor's fetches; with pages of 200, the 950 notes need
        // five pages and the 50 guides one, which is where the expected six requests come from.
        const qsizetype requestsBefore = w.server.http().requests().size();
        start = Clock::now();
        TestSupport::run(w.sync->sync());
        const double goalMs = millisecondsSince(start);
        if (w.sync->errorMessage() || documentWrites(w.server) != writesBefore)
            state.SkipWithError("the pass failed or wrote");
        // The same requests as the floor's: one per page.
        if (w.server.http().requests().size() - requestsBefore != 6)
            state.SkipWithError("the pass made other requests than the page fetches");
        // Clearing keeps the recorded list from growing across iterations; the counts above are
        // differences, so they do not depend on it.
        w.server.http().clearRequests();

        floors.push_back(floorMs);
        goals.push_back(goalMs);
        // Ratios are taken per iteration, so the reported ratio is the median of these, not the
        // goal median divided by the floor median.
        ratios.push_back(goalMs / floorMs);
    }
    state.counters["floor_ms"] = median(floors);
    state.counters["goal_ms"] = median(goals);
    state.counters["ratio"] = median(ratios);
}

// Nine iterations, an odd count, so each median is a single middle value.
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
