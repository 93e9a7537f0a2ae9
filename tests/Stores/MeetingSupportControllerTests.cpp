// The support cycle of one workspace against the loopback fake cloud, with a fixed merge time.
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingAIError.h"
#include "Models/MeetingSupportInput.h"
#include "Stores/MeetingSupportController.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace MeetingFixtures;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

// A fixed merge time handed to applySupport, so `updatedAt` can be compared exactly.
constexpr Date kNow{700000900};
const QString kSupportPath = QStringLiteral("/v1/meeting-ai/support");

// Two records share the fixture's default support state: record 0 has id uuid(1), record 1 has id
// uuid(2), and each holds one segment. Tests index `records` and look records up by id through
// find().
class MeetingSupportControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.signInAsOwner();
        controller = std::make_unique<MeetingSupportController>(&cloud.client());
        MeetingRecord a = record();
        a.segments = {segment(1, QStringLiteral("顧客は製造業です"))};
        MeetingRecord b = record();
        b.id = uuid(2);
        b.segments = {segment(2, QStringLiteral("予算の話"))};
        records = {a, b};
    }

    // Linear search by id; it returns nullptr when no record matches, and apply() then merges
    // nothing while still counting the call.
    MeetingRecord *find(const QUuid &id)
    {
        for (MeetingRecord &r : records)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    // The meeting controller's apply step: the current record, merged in place.
    MeetingSupportController::Apply apply()
    {
        // Stands in for the meeting controller's merge. It counts calls and captures updatingID()
        // to show the controller still reports the meeting as busy while merging. It finds the
        // record by input.meetingID, not by index, so it merges into the current list entry.
        return [this](const MeetingSupportReport &report, const MeetingSupportInput &input) {
            ++applied;
            updatingDuringApply = controller->updatingID();
            if (MeetingRecord *r = find(input.meetingID))
                r->applySupport(report, input, kNow);
        };
    }

    // A default-constructed stop_token never requests a stop, so only tests that pass a caller
    // token can stop an update this way.
    QCoro::Task<void> update(int index, bool manually, std::stop_token stop = {})
    {
        return controller->update(records[index], manually, apply(), std::move(stop));
    }

    // server() is reached through a const_cast so this counter can stay const; it counts every
    // "support" request the cloud received during the test.
    int requests() const { return int(const_cast<LoopbackCloud &>(cloud).server().meetingAIRequests(QStringLiteral("support")).size()); }

    // Calls the action as soon as the fake cloud holds the support request.
    void whenRequestArrives(std::function<void()> action)
    {
        // The handler fires for every request the server receives, so it filters on the support
        // path; actions that must run once guard themselves. The connection belongs to `context`,
        // so it ends with the fixture.
        QObject::connect(&cloud.server().http(), &FakeHttpServer::requestReceived, &context,
                         [action](const FakeHttpServer::Request &request) {
                             if (request.path == kSupportPath)
                                 action();
                         });
    }

    LoopbackCloud cloud;
    std::unique_ptr<MeetingSupportController> controller;
    QList<MeetingRecord> records;
    int applied = 0;
    // Empty until apply() runs; afterwards it holds whatever updatingID() reported during the
    // merge.
    std::optional<QUuid> updatingDuringApply;
    // Declared last, so it is destroyed first and drops the requestReceived connections before the
    // controller and cloud they capture.
    QObject context;
};

TEST_F(MeetingSupportControllerTest, AnswerIsMergedIntoTheRecord)
{
    // updatingIDChanged is expected exactly twice: once when the update starts on uuid(1) and once
    // when it goes idle.
    QSignalSpy updating(controller.get(), &MeetingSupportController::updatingIDChanged);
    TestSupport::run(update(0, false));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(updatingDuringApply, uuid(1));
    EXPECT_FALSE(controller->updatingID());
    EXPECT_EQ(updating.count(), 2);
    EXPECT_TRUE(controller->errors().isEmpty());
    const MeetingSupportState &state = *records[0].support;
    ASSERT_TRUE(state.report);
    EXPECT_TRUE(state.report->summary.contains(QStringLiteral("顧客は製造業です")));
    // Only the id of the single segment built by segment(1, …) is marked processed.
    EXPECT_EQ(state.processedIDs, QSet<QUuid>{uuid(101)});
    EXPECT_EQ(state.updatedAt, kNow);

    // Nothing new: no request, and the record stays.
    const MeetingRecord before = records[0];
    // Every segment is already processed, so there is no request and no merge; the record compares
    // equal to the copy taken before.
    TestSupport::run(update(0, false));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(records[0], before);
}

TEST_F(MeetingSupportControllerTest, OneRequestAtATimeAndNothingQueued)
{
    // The 300 ms delay keeps the first request in flight long enough to start a second update
    // against it.
    Reply slowFailure = Reply::json(503, "{}");
    slowFailure.delay = 300ms;
    cloud.server().http().enqueue("POST", kSupportPath, slowFailure);
    std::optional<QCoro::Task<void>> other;
    whenRequestArrives([&] {
        // The handler can run again for later requests, so only the first arrival starts the
        // second update, a manual one for uuid(2).
        if (!other) {
            EXPECT_EQ(controller->updatingID(), uuid(1));
            other = update(1, true);
        }
    });
    TestSupport::run(update(0, false));
    ASSERT_TRUE(other);
    TestSupport::run(std::move(*other));
    // The second update neither queued nor sent anything, and it left no error for uuid(2). The
    // 503 produced a fixed message for uuid(1) rather than text from the empty body.
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(records[1].support->report);
    EXPECT_EQ(controller->errors().value(uuid(1)), QStringLiteral("クラウドへ接続できませんでした。"));
    EXPECT_FALSE(controller->errors().contains(uuid(2)));
}

TEST_F(MeetingSupportControllerTest, AnErrorPausesOnlyTheAutomaticCycle)
{
    // The error field of the 500 body is what is shown as the error, as the next check compares.
    cloud.server().http().enqueue("POST", kSupportPath, Reply::json(500, R"({"error":"AIが混み合っています。"})"));
    TestSupport::run(update(0, false));
    EXPECT_EQ(controller->errors().value(uuid(1)), QStringLiteral("AIが混み合っています。"));

    // While an error is recorded, an automatic update sends nothing and keeps the error.
    TestSupport::run(update(0, false));
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(controller->errors().contains(uuid(1)));

    // A manual update clears the error as it starts and sends.
    QSignalSpy errors(controller.get(), &MeetingSupportController::errorsChanged);
    TestSupport::run(update(0, true));
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(controller->errors().isEmpty());
    // errorsChanged fires once, for the clear at start; the successful merge adds no further
    // change.
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(MeetingSupportControllerTest, NotesTooLongPauseUntilAskedAgain)
{
    // Notes built by text(8001) are long enough to be rejected locally, so the update sends
    // nothing and records the notes-too-long text.
    records[0].notes = text(8001);
    TestSupport::run(update(0, false));
    EXPECT_EQ(controller->errors().value(uuid(1)), MeetingAIError::notesTooLongText());
    EXPECT_EQ(requests(), 0);

    records[0].notes = QStringLiteral("短いメモ");
    // Shortening the notes does not resume the automatic cycle; the error still blocks it.
    TestSupport::run(update(0, false));
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(controller->errors().contains(uuid(1)));

    // Asked by hand: sent, merged, cleared.
    TestSupport::run(update(0, true));
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(controller->errors().isEmpty());

    // A manual update with nothing to send clears an error without asking the cloud.
    records[0].notes = text(8001);
    TestSupport::run(update(0, false));
    ASSERT_TRUE(controller->errors().contains(uuid(1)));
    records[0].notes = QStringLiteral("短いメモ");
    // The segment is already processed, so this manual update has nothing to send, yet it clears
    // the error.
    TestSupport::run(update(0, true));
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(controller->errors().isEmpty());
}

TEST_F(MeetingSupportControllerTest, InvalidAnswerLeavesTheRecordAndIsShown)
{
    // The answer carries a correction the record rejects. apply() still runs once, but the record
    // stays equal to its copy, the rejection text is stored as the error, and the controller is
    // idle.
    cloud.server().http().enqueue(
        "POST", kSupportPath,
        Reply::json(200, R"({"summary":"x","checklist":[],"questions":[],"corrections":[{"segmentID":"00000000-0000-4000-8000-000000000999","text":"y"}]})"));
    const MeetingRecord before = records[0];
    TestSupport::run(update(0, false));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(records[0], before);
    EXPECT_EQ(controller->errors().value(uuid(1)), MeetingAIError::reportRejectedText());
    EXPECT_FALSE(controller->updatingID());
}

TEST_F(MeetingSupportControllerTest, RecordWithoutGuideIsLeftAlone)
{
    // Without a support state there is no guide, so even a manual update sends nothing and records
    // no error.
    records[0].support.reset();
    TestSupport::run(update(0, true));
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(controller->errors().isEmpty());
}

// A cancel, or a stop of the caller, at each wait of an update: nothing is merged, no error is
// kept, even when the cloud then answers with one, and the controller is idle at once.
TEST_F(MeetingSupportControllerTest, CancellationAtEachWait)
{
    // Each case picks the moment of the stop and the means of stopping; status lets a failing
    // reply follow the stop.
    struct Case {
        const char *name;
        bool atServer;     // when the cloud holds the request, else right after the update started
        bool callerStops;  // the caller's token, else cancel()
        int status;
    };
    const Case cases[] = {
        {"cancel before the request is out", false, false, 200},
        {"cancel while the cloud works", true, false, 200},
        {"cancel, then the cloud fails", true, false, 500},
        {"caller stops before the request is out", false, true, 200},
        {"caller stops while the cloud works", true, true, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case to rebuild the controller, records and sign-in. The cloud
        // persists, so request counts add up across cases and are not checked here.
        SetUp();
        applied = 0;
        // Every case gets its own slow reply, delayed 200 ms, with an error body that must never
        // surface.
        Reply slow = Reply::json(c.status, R"({"error":"失敗"})");
        slow.delay = 200ms;
        cloud.server().http().enqueue("POST", kSupportPath, slow);
        std::stop_source caller;
        const auto stopNow = [&] {
            if (c.callerStops)
                caller.request_stop();
            else
                controller->cancel();
            // Only cancel() is expected to make the controller idle at once; a stop through the
            // caller's token is checked after the task has finished.
            if (!c.callerStops) {
                EXPECT_FALSE(controller->updatingID());
            }
        };
        // A fresh receiver per iteration ends this case's connection, so earlier handlers cannot
        // fire in later cases.
        QObject scope;
        if (c.atServer)
            QObject::connect(&cloud.server().http(), &FakeHttpServer::requestReceived, &scope,
                             [&](const FakeHttpServer::Request &r) {
                                 if (r.path == kSupportPath)
                                     stopNow();
                             });
        auto running = update(0, false, caller.get_token());
        if (!c.atServer)
            stopNow();
        TestSupport::run(std::move(running));
        EXPECT_EQ(applied, 0);
        EXPECT_TRUE(controller->errors().isEmpty());
        EXPECT_FALSE(controller->updatingID());
        EXPECT_FALSE(records[0].support->report);
        // Let a late reply arrive: still nothing.
        TestSupport::spinUntil([] { return false; }, 300ms);
        EXPECT_EQ(applied, 0);
        EXPECT_TRUE(controller->errors().isEmpty());
    }
}

TEST_F(MeetingSupportControllerTest, AStaleAnswerNeverLandsOnANewerState)
{
    // The first request is slow; the user changes the guide (cancel) and a new update runs and
    // answers first. The old answer then arrives and is dropped.
    cloud.server().http().enqueue("POST", kSupportPath, Reply::json(200, R"({"summary":"古い答え","checklist":[],"questions":[],"corrections":[]})"));
    std::optional<QCoro::Task<void>> newer;
    bool first = true;
    whenRequestArrives([&] {
        // The newer update's own request reaches this handler too, so only the first arrival
        // cancels and swaps the guide.
        if (!first)
            return;
        first = false;
        controller->cancel();
        records[0].support = MeetingSupportState::fresh(guide(2, QStringLiteral("別のガイド")));
        newer = update(0, false);
    });
    TestSupport::run(update(0, false));
    ASSERT_TRUE(newer);
    TestSupport::run(std::move(*newer));
    TestSupport::spinUntil([] { return false; }, 100ms);
    ASSERT_TRUE(records[0].support->report);
    EXPECT_NE(records[0].support->report->summary, QStringLiteral("古い答え"));
    EXPECT_EQ(records[0].support->guide.name, QStringLiteral("別のガイド"));
    // Exactly one merge happened: the newer one, with the new guide, and not the old summary.
    EXPECT_EQ(applied, 1);
}

TEST_F(MeetingSupportControllerTest, AClientOfAnOlderConnectionEndsSilently)
{
    // Signing out and back in after the controller was built leaves it holding the older
    // connection's client, which reports itself unavailable.
    cloud.signOut();
    cloud.signInAsOwner();
    TestSupport::run(update(0, true));
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(controller->errors().isEmpty());
    EXPECT_FALSE(controller->updatingID());
    EXPECT_FALSE(controller->client().isAvailable());
}

} // namespace
