// The meeting controller with the workspace's support runner and meeting AI client behind the
// adapter, against the loopback fake cloud.
#include "MeetingControllerFixture.h"

#include "Models/MeetingGuide.h"
#include "Stores/MeetingSupportAssistance.h"
#include "Stores/MeetingSupportController.h"

#include <memory>

// Fixture that signs in, builds a real MeetingSupportController on the fixture's cloud client, and
// puts a MeetingSupportAssistance over it. Support and title calls from the meeting controller can
// then reach the fake cloud through the adapter.
class MeetingSupportAssistanceTest : public MeetingControllerFixture {
protected:
    void SetUp() override
    {
        MeetingControllerFixture::SetUp();
        // Sign-in comes before the runner is built, since the controller tests show that a runner
        // whose client predates the current sign-in sends nothing.
        signIn();
        runner = std::make_unique<MeetingSupportController>(cloud.get());
        // The adapter is constructed from the dereferenced runner, so the runner must exist first;
        // tests reset `runner` to make the assistant unavailable.
        assisting = std::make_shared<MeetingSupportAssistance>(*runner);
    }

    void TearDown() override
    {
        MeetingControllerFixture::TearDown();
        // The runner is released only after the base TearDown, so it stays alive for everything
        // that teardown still does.
        runner.reset();
    }

    // An untitled meeting of the built-in calendar, recorded and ended, with one final sentence.
    QUuid endedMeeting(const QString &said)
    {
        // The event is created in the built-in calendar with no title; the record then gets one
        // segment 5 seconds after now, flagged true as final, and a 60-second recording span.
        const CalendarEvent event = createLocalEvent(QString(), 1800);
        make();
        return storeRecord(event, [&](MeetingRecord &r) {
            r.segments = {MeetingSegment {Fixtures::id(601), MeetingAudioSource::mixed,
                                          clock.now().addingTimeInterval(5), said, true}};
            r.recordingStartedAt = clock.now();
            r.recordingEndedAt = clock.now().addingTimeInterval(60);
        }).id;
    }

    int requests(const QString &operation) const
    {
        // Counts the requests the fake cloud logged for one meeting-AI operation, such as
        // "support" or "title".
        return int(cloudServer->meetingAIRequests(operation).size());
    }

    std::unique_ptr<MeetingSupportController> runner;
};

TEST_F(MeetingSupportAssistanceTest, AnAnswerIsMergedIntoTheRecordAtTheControllersTime)
{
    const QUuid id = endedMeeting(QStringLiteral("顧客は製造業です"));
    ASSERT_TRUE(controller->assistant().isAvailable());
    controller->selectGuide(MeetingGuide::defaults().first(), id);
    // The clock moves 42 seconds after the guide is chosen, so `updatedAt == clock.now()` below
    // shows the merge takes the controller's time at merge, not at selection.
    clock.advance(42);

    TestSupport::run(controller->updateSupport(id, true));
    EXPECT_EQ(requests(QStringLiteral("support")), 1);
    EXPECT_TRUE(runner->errors().isEmpty());
    ASSERT_TRUE(recordOf(id).support);
    const MeetingSupportState &state = *recordOf(id).support;
    ASSERT_TRUE(state.report);
    EXPECT_TRUE(state.report->summary.contains(QStringLiteral("顧客は製造業です")));
    EXPECT_EQ(state.processedIDs, QSet<QUuid> {Fixtures::id(601)});
    EXPECT_EQ(state.updatedAt, clock.now());
    EXPECT_FALSE(controller->assistant().updatingID());

    // The merged report is saved with the record; nothing new sends nothing.
    ASSERT_TRUE(TestSupport::run(controller->save()));
    EXPECT_EQ(stored().first().support, recordOf(id).support);
    // The one segment is already in processedIDs, so this second update has nothing new and the
    // request count stays at 1.
    TestSupport::run(controller->updateSupport(id, true));
    EXPECT_EQ(requests(QStringLiteral("support")), 1);
}

TEST_F(MeetingSupportAssistanceTest, AnUntitledMeetingIsNamedFromItsTranscript)
{
    const QUuid id = endedMeeting(QStringLiteral("来期の採用計画について"));
    TestSupport::run(controller->generateTitle(id));
    EXPECT_EQ(requests(QStringLiteral("title")), 1);
    // The title must equal the spoken sentence exactly, so it comes from the transcript through
    // the fake cloud's title answer.
    EXPECT_EQ(recordOf(id).title, QStringLiteral("来期の採用計画について"));
    EXPECT_TRUE(controller->titleErrors().isEmpty());
}

TEST_F(MeetingSupportAssistanceTest, WithoutTheRunnerNothingIsSentAndNamingFailsQuietly)
{
    const QUuid id = endedMeeting(QStringLiteral("来期の採用計画について"));
    controller->selectGuide(MeetingGuide::defaults().first(), id);
    // The guide is selected while the runner exists, so `support` is set; only the runner goes
    // away before the calls.
    runner.reset();
    EXPECT_FALSE(controller->assistant().isAvailable());
    TestSupport::run(controller->updateSupport(id, true));
    TestSupport::run(controller->generateTitle(id));
    EXPECT_EQ(requests(QStringLiteral("support")), 0);
    EXPECT_EQ(requests(QStringLiteral("title")), 0);
    // Dereferencing `support` relies on the earlier selectGuide having created the state; only its
    // report stays empty.
    EXPECT_FALSE(recordOf(id).support->report);
    EXPECT_TRUE(recordOf(id).title.isEmpty());
}
