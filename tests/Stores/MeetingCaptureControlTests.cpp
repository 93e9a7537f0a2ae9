// Live capture control: start, results, errors, stop, ending a meeting, permissions and the
// meeting started on the spot.
#include "FakeSpeechToTextServer.h"
#include "MeetingControllerFixture.h"
#include "ScriptedAudioCaptureBackend.h"
#include "Services/AudioTestBlocks.h"

#include "Models/MeetingCaptureError.h"
#include "Services/CalendarServiceTypes.h"
#include "Services/MeetingTranscriber.h"

#include <QSignalSpy>

namespace {

using State = MeetingController::CaptureState;

// Each n gives one segment id, so results sent with the same n update a single segment; at becomes
// the segment's timestamp.
MeetingSegment result(int n, double at, QString text, bool isFinal)
{
    return MeetingSegment {Fixtures::id(500 + n), MeetingAudioSource::mixed, Date(at), std::move(text), isFinal};
}

} // namespace

// Adds to the shared fixture only a helper that opens a standalone meeting and returns its
// selected id.
class MeetingCaptureTest : public MeetingControllerFixture {
protected:
    // A standalone meeting of the built-in calendar, opened and selected.
    QUuid openLocalMeeting()
    {
        // createLocalEvent loads the store and creates a one-second meeting at the clock's now;
        // open must select it, because the id is dereferenced without a check.
        controller->open(createLocalEvent(QString()));
        return *controller->selectedID();
    }
};

// The controller on the program's own transcriber: scripted sound devices, the loopback speech
// service and the cloud's transcription token.
TEST_F(MeetingCaptureTest, TheTranscriberFeedsTheRecordFromDevicesToFinalText)
{
    using namespace std::chrono_literals;
    signIn();
    FakeSpeechToTextServer speech;
    // The speech fake's hosts are layered over the cloud fake's, so signIn has to run first;
    // TearDown resets ServiceHosts because cloudServer is then set.
    ServiceHosts::setCurrent(speech.hosts(cloudServer->hosts()));
    // Audio brings back the interim text; closing the stream brings the final text that stop waits
    // for.
    speech.setRepliesToAudio({FakeSpeechToTextServer::results(QStringLiteral("本日の議題"), 0.5, false)});
    speech.setRepliesToCloseStream({FakeSpeechToTextServer::results(QStringLiteral("本日の議題です。"), 0.5, true)});
    const auto backend = std::make_shared<ScriptedAudioCaptureBackend>();
    // Set before make(), so dependencies() hands this transcriber to the controller in place of
    // the fake capture.
    transcriber = std::make_shared<MeetingTranscriber>(backend, DeepgramSessionOptions{clock.nowFunction(), 300ms});
    MeetingController &c = make();
    const QUuid id = openLocalMeeting();

    TestSupport::run(c.start());
    ASSERT_EQ(c.captureState(), State::recording);
    ASSERT_TRUE(backend->isCapturing());
    ASSERT_EQ(speech.connections().size(), 1);
    for (int b = 0; b < 4; ++b) {
        FloatPcm microphone = sine(48000, 1, 2048, 300, 0.1f, qsizetype(b) * 2048);
        FloatPcm system = sine(48000, 1, 2048, 700, 0.5f, qsizetype(b) * 2048);
        backend->deliverSystemAudio(system.block());
        backend->deliverMicrophone(microphone.block());
    }
    // The interim reply arrives asynchronously; settleUntil runs pending work for up to ten
    // seconds.
    ASSERT_TRUE(settleUntil([&] { return !recordOf(id).segments.isEmpty(); }));
    EXPECT_EQ(recordOf(id).segments[0].text, QStringLiteral("本日の議題"));
    EXPECT_FALSE(recordOf(id).segments[0].isFinal);
    EXPECT_EQ(recordOf(id).segments[0].source, MeetingAudioSource::mixed);
    // The meter shows the levels the transcriber measured.
    clock.advance(0.2);
    EXPECT_GT(c.systemLevel(), c.microphoneLevel());
    EXPECT_GT(c.microphoneLevel(), 0.0f);

    // Stopping waits for the service's final text, which replaces the interim one.
    TestSupport::run(c.stop());
    EXPECT_EQ(c.captureState(), State::idle);
    EXPECT_FALSE(backend->isCapturing());
    // Still one segment: the final text took the interim segment's place instead of adding a
    // second one.
    ASSERT_EQ(recordOf(id).segments.size(), 1);
    EXPECT_EQ(recordOf(id).segments[0].text, QStringLiteral("本日の議題です。"));
    EXPECT_TRUE(recordOf(id).segments[0].isFinal);
    ASSERT_TRUE(TestSupport::run(c.save()));
    ASSERT_EQ(stored().size(), 1);
    // save() goes through the fixture's immediate writer, so reading the meetings folder back
    // yields the same segments.
    EXPECT_EQ(stored()[0].segments, recordOf(id).segments);
}

TEST_F(MeetingCaptureTest, StartRecordsResultsAndStopFinishesTheRecording)
{
    // The controller reads the meeting language from the defaults and passes it to the capture as
    // its only language.
    defaults->setValue(QStringLiteral("meetingLanguage"), QStringLiteral("en-US"));
    MeetingController &c = make();
    const QUuid id = openLocalMeeting();
    QSignalSpy states(&c, &MeetingController::captureStateChanged);
    // Five seconds after the meeting was created, so the record's start moving to startedAt shows
    // that start re-times the meeting while keeping its one-second length.
    clock.advance(5);
    const Date startedAt = clock.now();
    TestSupport::run(c.start());
    EXPECT_EQ(c.captureState(), State::recording);
    EXPECT_EQ(states.count(), 2); // starting, recording
    EXPECT_EQ(c.activeID(), id);
    EXPECT_EQ(capture->languages, QStringList {QStringLiteral("en-US")});
    const MeetingRecord &recording = recordOf(id);
    EXPECT_TRUE(recording.wasPresentedAutomatically);
    EXPECT_EQ(recording.meetingInProgress, true);
    EXPECT_EQ(recording.start, startedAt);
    EXPECT_EQ(recording.end, startedAt.addingTimeInterval(1));
    // The calendar event follows the standalone record.
    ASSERT_TRUE(settleUntil([&] {
        return std::any_of(store->events().cbegin(), store->events().cend(),
            [&](const CalendarEvent &e) { return e.start == startedAt; });
    }));

    // Interim results replace their text; a final one is kept; blanks change nothing.
    capture->sendResult(result(1, 700000010, QStringLiteral("こん"), false));
    capture->sendResult(result(1, 700000011, QStringLiteral("こんにちは "), true));
    // It comes after a final result for the same segment, so this second final text is ignored,
    // and the segment keeps its first timestamp 700000010.
    capture->sendResult(result(1, 700000012, QStringLiteral("上書き"), true));
    capture->sendResult(result(2, 700000005, QStringLiteral("  "), false));
    // Timestamp 700000005 is earlier, so this segment sorts ahead of segment 1; the blank one at
    // the same time left no segment.
    capture->sendResult(result(3, 700000005, QStringLiteral("前"), true));
    ASSERT_EQ(recordOf(id).segments.size(), 2);
    EXPECT_EQ(recordOf(id).segments[0].text, QStringLiteral("前"));
    EXPECT_EQ(recordOf(id).segments[1].text, QStringLiteral("こんにちは "));
    EXPECT_EQ(recordOf(id).segments[1].timestamp, Date(700000010));

    // The meter publishes the levels every 0.2 s.
    capture->microphone = 0.5f;
    capture->system = 0.25f;
    clock.advance(0.2);
    EXPECT_EQ(c.microphoneLevel(), 0.5f);
    EXPECT_EQ(c.systemLevel(), 0.25f);

    clock.advance(60);
    const Date stoppedAt = clock.now();
    // Holding the stop keeps the controller in the stopping state long enough to check the meter
    // and the late results.
    const auto held = capture->holdStop();
    QCoro::Task<void> stopping = c.stop();
    EXPECT_EQ(c.captureState(), State::stopping);
    // Levels drop to zero as soon as stop begins.
    EXPECT_EQ(c.microphoneLevel(), 0.0f);
    // A late final result still lands; a warning while stopping is shown and stops nothing more.
    capture->sendResult(result(4, 700000070, QStringLiteral("最後"), true));
    capture->sendError(QStringLiteral("終了時の認識結果をすべて受信できませんでした。"));
    EXPECT_EQ(c.errorMessage(), QStringLiteral("終了時の認識結果をすべて受信できませんでした。"));
    QCoro::Task<void> second = c.stop(); // joins the running stop
    // Ten seconds pass during the stop, yet the stored end times stay at the moment stop was
    // called.
    clock.advance(10);
    held->open();
    TestSupport::run(std::move(stopping));
    TestSupport::run(std::move(second));
    // Two stop calls led to a single capture stop.
    EXPECT_EQ(capture->stops, 1);
    EXPECT_EQ(c.captureState(), State::idle);
    EXPECT_FALSE(c.activeID());
    const MeetingRecord stopped = stored().first();
    EXPECT_EQ(stopped.recordingEndedAt, stoppedAt);
    EXPECT_EQ(stopped.end, stoppedAt);
    // The early segment, the kept final text and the late final text make three.
    EXPECT_EQ(stopped.segments.size(), 3);
    clock.advance(1);
    EXPECT_EQ(c.microphoneLevel(), 0.0f); // the meter of the stopped capture never writes again
}

TEST_F(MeetingCaptureTest, StartGuardsAndFailures)
{
    MeetingController &c = make();
    // With no meeting selected, start makes no capture start at all.
    TestSupport::run(c.start()); // nothing selected
    EXPECT_EQ(capture->starts, 0);
    c.open(meeting(1));
    const QUuid id = *c.selectedID();

    capture->startError = std::make_exception_ptr(
        MeetingCaptureError(QStringLiteral("マイクが見つかりません。入力デバイスを確認してください。")));
    TestSupport::run(c.start());
    EXPECT_EQ(c.errorMessage(), QStringLiteral("マイクが見つかりません。入力デバイスを確認してください。"));
    EXPECT_EQ(c.captureState(), State::idle);
    EXPECT_FALSE(c.activeID());
    EXPECT_TRUE(recordOf(id).wasPresentedAutomatically); // flagged although capture failed
    EXPECT_FALSE(recordOf(id).meetingInProgress);
    // The failed start still ends in exactly one capture stop.
    EXPECT_EQ(capture->stops, 1);

    // A stop while the transcriber starts: the start ends quietly and nothing is finished.
    const auto held = capture->holdStart();
    QCoro::Task<void> starting = c.start();
    EXPECT_EQ(c.captureState(), State::starting);
    // starts stays 2, counting the failed start and the held one; this third call is turned away.
    TestSupport::run(c.start()); // refused while starting
    EXPECT_EQ(capture->starts, 2);
    // This stop comes during starting; once the held start resumes it ends without finishing the
    // meeting, so no error, in-progress flag or recording end gets set.
    TestSupport::run(c.stop());
    held->open();
    TestSupport::run(std::move(starting));
    EXPECT_EQ(c.captureState(), State::idle);
    EXPECT_FALSE(c.errorMessage());
    EXPECT_FALSE(recordOf(id).meetingInProgress);
    EXPECT_FALSE(recordOf(id).recordingEndedAt);

    // An error while recording stops capture; one of an older capture is dropped.
    TestSupport::run(c.start());
    ASSERT_EQ(c.captureState(), State::recording);
    capture->sendError(QStringLiteral("Deepgramとの接続が切れました。"));
    // An error while recording brings the state back to idle asynchronously.
    ASSERT_TRUE(settleUntil([&] { return c.captureState() == State::idle; }));
    EXPECT_EQ(c.errorMessage(), QStringLiteral("Deepgramとの接続が切れました。"));
    TestSupport::run(c.start());
    ASSERT_EQ(c.captureState(), State::recording);
    // A new start clears the previous error message.
    EXPECT_FALSE(c.errorMessage());
    capture->sendError(QStringLiteral("古いエラー"), 2); // through the callbacks of the cancelled start
    ManualClock::settle();
    EXPECT_EQ(c.captureState(), State::recording);
    EXPECT_FALSE(c.errorMessage());
    TestSupport::run(c.stop());
}

TEST_F(MeetingCaptureTest, EndingAMeetingStopsItsCaptureAndAsksForTitleAndMinutes)
{
    MeetingController &c = make();
    const QUuid id = openLocalMeeting();
    TestSupport::run(c.start());
    capture->sendResult(result(1, 700000001, QStringLiteral("議題です"), true));
    // Scripted reply for the title the controller asks for once the meeting ends.
    assistant->titles = {QStringLiteral("生成された会議名")};
    clock.advance(30);
    // Thirty seconds have passed, so meetingEndedAt must equal the clock at the end call.
    TestSupport::run(c.endMeeting(id));
    EXPECT_EQ(c.captureState(), State::idle);
    const MeetingRecord &ended = recordOf(id);
    EXPECT_EQ(ended.meetingInProgress, false);
    EXPECT_EQ(ended.meetingEndedAt, clock.now());
    EXPECT_TRUE(ended.hasEnded());
    EXPECT_TRUE(c.endingIDs().isEmpty());
    ASSERT_TRUE(settleUntil([&] { return recordOf(id).title == QStringLiteral("生成された会議名"); }));
    ASSERT_TRUE(settleUntil([&] {
        return std::any_of(store->events().cbegin(), store->events().cend(),
            [](const CalendarEvent &e) { return e.title == QStringLiteral("生成された会議名"); });
    }));
    // Without a cloud session no minutes are asked for, and an ended meeting is not ended again.
    EXPECT_FALSE(recordOf(id).summaryRequest);
    TestSupport::run(c.endMeeting(id));
    // Ending a meeting that has already ended makes no new title request.
    EXPECT_EQ(assistant->titleRequests.size(), 1);
}

TEST_F(MeetingCaptureTest, PermissionsAreAskedForAndRecomputed)
{
    // Permission starts denied; the first request fails with the scripted error and leaves it
    // denied.
    capture->granted = false;
    MeetingController &c = make();
    EXPECT_FALSE(c.hasPermissions());
    capture->permissionError
        = std::make_exception_ptr(MeetingCaptureError(QStringLiteral("マイクでSorvelを許可してください。")));
    capture->grantedAfterRequest = false;
    TestSupport::run(c.requestPermissions());
    EXPECT_EQ(c.errorMessage(), QStringLiteral("マイクでSorvelを許可してください。"));
    EXPECT_FALSE(c.hasPermissions());
    EXPECT_FALSE(c.isRequestingPermissions());
    capture->grantedAfterRequest = true;
    // A granted second request also clears the earlier error.
    TestSupport::run(c.requestPermissions());
    EXPECT_TRUE(c.hasPermissions());
    EXPECT_FALSE(c.errorMessage());
}

TEST_F(MeetingCaptureTest, AMeetingStartedOnTheSpot)
{
    // Permission starts denied, so beginning a meeting must request it once before recording.
    capture->granted = false;
    MeetingController &c = make();
    c.beginNewMeeting();
    EXPECT_TRUE(c.isCreatingMeeting());
    c.beginNewMeeting(); // refused while one is created
    ASSERT_TRUE(settleUntil([&] { return !c.isCreatingMeeting(); }));
    ASSERT_EQ(c.records().size(), 1);
    const MeetingRecord &created = c.records().first();
    EXPECT_TRUE(created.isStandalone());
    EXPECT_EQ(created.title, QString());
    EXPECT_EQ(c.selectedID(), created.id);
    EXPECT_EQ(capture->permissionRequests, 1);
    EXPECT_EQ(c.captureState(), State::recording);
    // The new event reached the calendar back end through createEvents or save.
    EXPECT_EQ(service->script.count(QStringLiteral("createEvents")) + service->script.count(QStringLiteral("save")) > 0,
        true);
    c.beginNewMeeting(); // refused while capturing
    EXPECT_FALSE(c.isCreatingMeeting());
    TestSupport::run(c.stop());

    // The calendar refuses the event: its sentence is shown and nothing is recorded.
    service->script.fail(QStringLiteral("save"), CalendarServiceError());
    c.beginNewMeeting();
    ASSERT_TRUE(settleUntil([&] { return !c.isCreatingMeeting(); }));
    EXPECT_EQ(c.records().size(), 1);
    ASSERT_TRUE(c.errorMessage());
    EXPECT_EQ(c.errorMessage(), store->lastError());
}

TEST_F(MeetingCaptureTest, ACreationCancelledByQuitStillCreatesTheEventButOpensNothing)
{
    MeetingController &c = make();
    // Holding save keeps the meeting creation pending while the app prepares to quit.
    const auto held = service->script.hold(QStringLiteral("save"));
    c.beginNewMeeting();
    ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));
    QCoro::Task<bool> quitting = c.prepareToQuit();
    ManualClock::settle();
    held->open();
    // Quitting finishes once save is released; the controller then neither records nor starts
    // capture for the event, though the back end keeps it on the built-in calendar.
    EXPECT_TRUE(TestSupport::run(std::move(quitting)));
    EXPECT_FALSE(c.isCreatingMeeting());
    EXPECT_TRUE(c.records().isEmpty());
    EXPECT_EQ(capture->starts, 0);
    EXPECT_TRUE(std::any_of(service->stored.events.cbegin(), service->stored.events.cend(),
        [](const CalendarEvent &e) { return e.calendarID == CalendarSource::sorvel().id; }));
}
