// Minutes and chat jobs through the cloud client against the loopback fake cloud.
#include "MeetingControllerFixture.h"

#include "Models/MeetingCaptureError.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

namespace {

// A run as the cloud reports it; output is JSON text put into a string.
QByteArray run(const QString &id, const char *status, const QByteArray &output = "",
    std::optional<QString> error = std::nullopt, std::optional<double> endedAt = std::nullopt)
{
    // Keys go out in a fixed order, and endedAt appears only when given. The output bytes are
    // stored as a JSON string field, not a nested object, so minutes or chat answers travel as
    // text inside the run.
    JsonWriter w;
    w.beginObject();
    if (endedAt)
        w.field("endedAt", *endedAt);
    w.field("id", id);
    w.field("status", std::string_view(status));
    w.field("output", QString::fromUtf8(output));
    w.optionalField("error", error);
    w.endObject();
    return w.take();
}

// Builds minutes with one point citing the given source and one action citing "notes". The tests
// vary only the point's source to make validation pass or fail.
QByteArray minutesCiting(const QString &source)
{
    // The source is spliced into the raw JSON without escaping, so callers must pass text without
    // quotes or backslashes.
    return R"({"points":[{"text":"要点","sources":[")" + source.toUtf8()
        + R"("]}],"decisions":[],"actions":[{"text":"宿題","sources":["notes"]}]})";
}

} // namespace

// Every test here starts signed in, with a controller built over the fixture's folder. Tests that
// need a restart or a signed-out controller reset it and call make again.
class MeetingJobsTest : public MeetingControllerFixture {
protected:
    // The base setup runs first. signIn must come before make so the controller is built against a
    // signed-in cloud; GuardsOfAskingForMinutes resets the cloud and calls make again to get the
    // signed-out case.
    void SetUp() override
    {
        MeetingControllerFixture::SetUp();
        signIn();
        make();
    }

    // A record with notes and one final segment, selected.
    QUuid meetingWithContent()
    {
        // Uses meeting(1), so the record's title is 会議1, which the first test checks in the sent
        // request. save must succeed because later checks read the record back through stored().
        controller->open(meeting(1));
        const QUuid id = *controller->selectedID();
        controller->updateNotes(QStringLiteral("メモ"), id);
        capture->granted = true;
        TestSupport::run(controller->start());
        // The segment id is Fixtures::id(900); its uppercase text is the one source the first
        // test's minutes may cite and still pass validation.
        capture->sendResult(MeetingSegment {
            Fixtures::id(900), MeetingAudioSource::mixed, Date(700000001), QStringLiteral("こんにちは"), true});
        TestSupport::run(controller->stop());
        EXPECT_TRUE(TestSupport::run(controller->save()));
        return id;
    }

    // A meeting started on the spot, untitled, with notes, recording; minutes jobs complete at once.
    QUuid recordingUntitledMeeting()
    {
        // The run script is installed before the meeting exists, so any minutes job its end
        // triggers completes on its first fetch with minutes citing only the notes.
        statuses = {QStringLiteral("completed")};
        output = minutesCiting(QStringLiteral("notes"));
        scriptRuns();
        capture->granted = true;
        // An event with an empty title is what makes ending the meeting ask for a title before the
        // minutes go out.
        controller->open(createLocalEvent(QString()));
        const QUuid id = *controller->selectedID();
        controller->updateNotes(QStringLiteral("メモ"), id);
        TestSupport::run(controller->start());
        return id;
    }

    // The titles the minutes jobs were sent with, in order.
    QStringList sentTitles() const
    {
        // Decodes each submitted job body with the same seconds-since-1970 date encoding as the
        // sent requests, giving one title per minutes job in submission order.
        QStringList titles;
        for (const QByteArray &job : cloudServer->meetingNoteJobs())
            titles.append(MeetingSummaryRequest::fromJson(JsonDocument::parse(job).root(),
                                                          DateEncoding::secondsSince1970).title);
        return titles;
    }

    // Example: {queued, running, completed} answers the first three fetches in that order, and
    // every later fetch gets completed.
    QStringList statuses; // answered in order, the last one repeated
    QByteArray output;
    // Copied into each run's error field, so a failed run can carry a text, a blank text or none.
    std::optional<QString> runError;

    // The handler captures this and reads the fields on each fetch, so later changes to statuses,
    // output and runError apply without reinstalling it. StaleRequestIdIsIgnored replaces it with
    // its own handler.
    void scriptRuns()
    {
        cloudServer->setMeetingNoteRun([this](const QString &id) {
            // takeFirst only while more than one status remains, which is what makes the last
            // status stick.
            const QString status = statuses.size() > 1 ? statuses.takeFirst() : statuses.value(0);
            // endedAt is fixed at 1700000100.5 so a stored summary's generatedAt can be compared
            // exactly with Date::fromSecondsSince1970(1700000100.5).
            return run(id, status.toUtf8().constData(), output, runError, 1700000100.5);
        });
    }
};

TEST_F(MeetingJobsTest, MinutesAreSubmittedPolledValidatedAndStored)
{
    const QUuid id = meetingWithContent();
    // generateNotes fetches once right after submitting and gets queued. The first poll gets
    // running and the second gets completed, which is why three fetches are expected at the end.
    statuses = {QStringLiteral("queued"), QStringLiteral("running"), QStringLiteral("completed")};
    // The cited source is segment 900 in uppercase, and that segment was sent, so validation
    // accepts it. The invalid case below cites segment 901, which was never sent.
    output = minutesCiting(UuidText::upper(Fixtures::id(900)));
    scriptRuns();

    TestSupport::run(controller->generateNotes(id));
    ASSERT_EQ(cloudServer->meetingNoteJobs().size(), 1);
    const JsonDocument body = JsonDocument::parse(cloudServer->meetingNoteJobs().first());
    const MeetingSummaryRequest sent = MeetingSummaryRequest::fromJson(body.root(), DateEncoding::secondsSince1970);
    EXPECT_EQ(sent.title, QStringLiteral("会議1"));
    EXPECT_EQ(sent.notes, QStringLiteral("メモ"));
    EXPECT_EQ(sent.workspaceID, cloud->workspaceID());
    EXPECT_FALSE(sent.question);
    ASSERT_EQ(sent.segments.size(), 1);
    // The record is read from storage, not memory. The submitted flag is already stored while the
    // job is still queued; with the single job counted at the end, this shows that polling fetches
    // the existing job instead of posting it again.
    EXPECT_EQ(stored().first().summaryRequest->submitted, true); // saved before the result is asked for
    // The fetch path uses the lowercase text of the request id, while cited sources use uppercase.
    EXPECT_EQ(cloudServer->meetingNoteFetches(), QStringList {UuidText::lower(sent.id)});
    EXPECT_FALSE(recordOf(id).summary);

    // This poll gets running, so the request is still held and no summary exists yet.
    TestSupport::run(controller->pollSummaries());
    EXPECT_TRUE(recordOf(id).summaryRequest);
    TestSupport::run(controller->pollSummaries());
    // The second poll gets completed. Reading the stored copy checks that the summary was saved
    // and that the request and error were cleared on disk.
    const MeetingRecord done = stored().first();
    ASSERT_TRUE(done.summary);
    EXPECT_FALSE(done.summaryRequest);
    EXPECT_FALSE(done.summaryError);
    EXPECT_EQ(done.summary->content.points.first().sources.first(), UuidText::upper(Fixtures::id(900)));
    EXPECT_EQ(done.summary->generatedAt, Date::fromSecondsSince1970(1700000100.5));
    EXPECT_EQ(done.summary->source.id, sent.id);
    EXPECT_EQ(cloudServer->meetingNoteJobs().size(), 1); // submitted once
    // Three fetches: one from generateNotes and one from each poll.
    EXPECT_EQ(cloudServer->meetingNoteFetches().size(), 3);
}

TEST_F(MeetingJobsTest, AnUntitledMeetingsMinutesWaitForTheTitleItsEndAskedFor)
{
    // A meeting started on the spot ends while the answer of its title request is still on its
    // way: its minutes go out once that request is over, with the title the record then holds.
    const QString refused = QStringLiteral(
        "会議名が空か、内容が長すぎます。会議名とメモを確認して再試行してください。元の記録は保存されています。");
    // titleAnswered picks whether the held title request answers or throws. In the failure case
    // the record keeps an empty title, and the minutes end with the same empty-title sentence that
    // GuardsOfAskingForMinutes gets when the client refuses to send.
    const struct {
        const char *name;
        bool titleAnswered;
        QString title;
        std::optional<QString> minutesError;
    } cases[] = {
        {"titleAnswered", true, QStringLiteral("週次の進捗確認"), std::nullopt},
        {"titleFailed", false, QString(), refused},
    };
    // The script is set once for both cases. Each iteration opens a new untitled event, so the
    // cases do not share a record.
    statuses = {QStringLiteral("completed")};
    output = minutesCiting(QStringLiteral("notes"));
    scriptRuns();
    capture->granted = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->open(createLocalEvent(QString()));
        const QUuid id = *controller->selectedID();
        controller->updateNotes(QStringLiteral("メモ"), id);
        TestSupport::run(controller->start());
        // A fresh uuid keeps the two iterations' segments distinct. clock.now() stamps the segment
        // at the fake clock's current time.
        capture->sendResult(MeetingSegment {
            QUuid::createUuid(), MeetingAudioSource::mixed, clock.now(), QStringLiteral("進捗を確認します"), true});
        if (c.titleAnswered)
            assistant->titles = {c.title};
        else
            assistant->titleErrors = {std::make_exception_ptr(MeetingCaptureError(
                QStringLiteral("会議名を生成できませんでした。再試行するか、会議名を入力してください。")))};
        // holdTitle keeps the title request waiting until open(), which leaves a window to check
        // that no minutes job has gone out. jobsBefore absorbs jobs left over from the previous
        // iteration.
        const auto held = assistant->holdTitle();
        const qsizetype jobsBefore = cloudServer->meetingNoteJobs().size();

        QCoro::Task<void> ending = controller->endMeeting(id);
        // settleUntil runs the event loop until the title request is waiting, which proves
        // endMeeting asked for it.
        ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));
        EXPECT_EQ(cloudServer->meetingNoteJobs().size(), jobsBefore) << "no minutes before the title";
        held->open();
        // Once the title is released, ending finishes and the minutes go out with whatever title
        // the record holds at that moment.
        TestSupport::run(std::move(ending));

        const MeetingRecord &ended = recordOf(id);
        EXPECT_EQ(ended.title, c.title);
        EXPECT_EQ(ended.summaryError, c.minutesError);
        // A failed title only sets the summary error; no job is posted, so the job checks below do
        // not apply.
        if (!c.titleAnswered)
            continue;
        ASSERT_EQ(cloudServer->meetingNoteJobs().size(), jobsBefore + 1);
        const JsonDocument body = JsonDocument::parse(cloudServer->meetingNoteJobs().last());
        EXPECT_EQ(MeetingSummaryRequest::fromJson(body.root(), DateEncoding::secondsSince1970).title, c.title);
        EXPECT_TRUE(ended.summary);
    }
}

TEST_F(MeetingJobsTest, AMeetingEndedWhileTheUserAsksForItsTitleGetsMinutesWithThatTitle)
{
    // The recording is stopped and the title field's button pressed; the meeting ends before the
    // answer comes. The end's own title request finds one under way and leaves it alone.
    const QUuid id = recordingUntitledMeeting();
    // Stopping first matters: GeneratedTitlesAreAppliedOnlyToUntouchedUntitledMeetings shows
    // generateTitle sends nothing before the recording has ended.
    TestSupport::run(controller->stop());
    assistant->titles = {QStringLiteral("週次の進捗確認")};
    const auto held = assistant->holdTitle();
    QCoro::Task<void> naming = controller->generateTitle(id);
    ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));

    QCoro::Task<void> ending = controller->endMeeting(id);
    // Waits until the end shows both in memory and in storage before checking that no minutes job
    // was posted.
    ASSERT_TRUE(settleUntil([&] { return recordOf(id).hasEnded() && stored().first().hasEnded(); }));
    // The predicate never holds, so this runs the event loop for the full 50 ms. Any minutes job
    // posted too early has time to reach the server.
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(cloudServer->meetingNoteJobs().isEmpty()) << "no minutes before the title";
    EXPECT_FALSE(recordOf(id).summaryError);
    held->open();
    TestSupport::run(std::move(naming));
    TestSupport::run(std::move(ending));

    const MeetingRecord &ended = recordOf(id);
    EXPECT_EQ(ended.title, QStringLiteral("週次の進捗確認"));
    EXPECT_FALSE(ended.summaryError);
    EXPECT_TRUE(ended.summary);
    // Only one title request in total: the end found the user's request under way and did not send
    // its own.
    EXPECT_EQ(assistant->titleRequests.size(), 1);
    EXPECT_EQ(sentTitles(), QStringList{QStringLiteral("週次の進捗確認")});
}

TEST_F(MeetingJobsTest, QuittingWhileTheMinutesWaitForTheTitleLeavesThemToAskForAfterTheNextStart)
{
    const QUuid id = recordingUntitledMeeting();
    assistant->titles = {QStringLiteral("週次の進捗確認")};
    const auto held = assistant->holdTitle();
    QCoro::Task<void> ending = controller->endMeeting(id);
    ASSERT_TRUE(settleUntil([&] { return held->isWaiting(); }));

    // Quit while the title is out: the answer is dropped, and so are the automatic minutes.
    QCoro::Task<bool> quitting = controller->prepareToQuit();
    // The title is released only after prepareToQuit has begun, so its answer arrives while the
    // controller is closing and is dropped.
    held->open();
    // Quit reports success because the record was saved, even though the automatic minutes were
    // given up.
    EXPECT_TRUE(TestSupport::run(std::move(quitting)));
    TestSupport::run(std::move(ending));
    EXPECT_TRUE(cloudServer->meetingNoteJobs().isEmpty());

    // After the next start the meeting shows as ended, untitled, with no minutes, no job and no
    // error: the minutes are there to be asked for.
    make();
    const MeetingRecord &stored = recordOf(id);
    EXPECT_TRUE(stored.hasEnded());
    EXPECT_TRUE(stored.title.isEmpty());
    // None of summary, request or error is set, so nothing marks the minutes as under way or
    // failed.
    EXPECT_FALSE(stored.summary || stored.summaryRequest || stored.summaryError);

    // The title field's button, then the minutes.
    assistant->titles = {QStringLiteral("週次の進捗確認")};
    // generateTitle is allowed after the restart because the stored record has ended. The minutes
    // that follow carry the new title.
    TestSupport::run(controller->generateTitle(id));
    TestSupport::run(controller->generateNotes(id));
    EXPECT_EQ(sentTitles(), QStringList{QStringLiteral("週次の進捗確認")});
    EXPECT_TRUE(recordOf(id).summary);
}

TEST_F(MeetingJobsTest, InvalidAnswersAndFailedJobsLeaveTheMinutesWithTheirSentence)
{
    struct Case {
        const char *name;
        QString status;
        QByteArray output;
        std::optional<QString> error;
        QString message;
    };
    // Status comparison is exact. "Completed" with valid minutes is not treated as completed and
    // gets the generic sentence, not the validation one. A blank error text also falls back to the
    // generic sentence instead of showing spaces.
    const Case cases[] = {
        {"cites a segment that was not sent", QStringLiteral("completed"),
            minutesCiting(UuidText::lower(Fixtures::id(901))), std::nullopt,
            QStringLiteral("議事録の形式・根拠を確認できませんでした。再生成してください。")},
        {"not JSON", QStringLiteral("completed"), "議事録", std::nullopt,
            QStringLiteral("議事録の形式・根拠を確認できませんでした。再生成してください。")},
        {"failed with a text", QStringLiteral("failed"), "", QStringLiteral("モデルが混雑しています。"),
            QStringLiteral("モデルが混雑しています。")},
        {"failed with a blank text", QStringLiteral("failed"), "", QStringLiteral("  "),
            QStringLiteral("議事録を生成できませんでした。再試行してください。")},
        {"Completed in another case", QStringLiteral("Completed"), minutesCiting(QStringLiteral("notes")), std::nullopt,
            QStringLiteral("議事録を生成できませんでした。再試行してください。")},
    };
    // The earlier summary set below lets each case show that a failed or invalid job records its
    // sentence and leaves the existing minutes untouched.
    const QUuid id = meetingWithContent();
    MeetingSummary earlier;
    earlier.content.points = {{QStringLiteral("前の議事録"), {QStringLiteral("notes")}}};
    controller->updateSummary(earlier, id);
    // Installed once; the loop changes only the fields the handler reads.
    scriptRuns();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        statuses = {c.status};
        output = c.output;
        runError = c.error;
        // With one status, every fetch gets it, so each case settles within generateNotes and the
        // request is cleared.
        TestSupport::run(controller->generateNotes(id));
        const MeetingRecord &r = recordOf(id);
        EXPECT_EQ(r.summaryError, c.message);
        EXPECT_FALSE(r.summaryRequest);
        EXPECT_EQ(r.summary, earlier);
    }
}

TEST_F(MeetingJobsTest, AFailedChatJobKeepsTheCloudsTextUnlessItIsBlank)
{
    struct Case {
        const char *name;
        std::optional<QString> error;
        QString message;
    };
    const QString fallback = QStringLiteral("回答を取得できませんでした。再試行してください。");
    const Case cases[] = {
        {"with a text", QStringLiteral("モデルが混雑しています。"), QStringLiteral("モデルが混雑しています。")},
        {"with a blank text", QStringLiteral(" \n"), fallback},
        {"without a text", std::nullopt, fallback},
    };
    const QUuid id = meetingWithContent();
    // Every case's job fails; only the error text differs.
    statuses = {QStringLiteral("failed")};
    scriptRuns();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runError = c.error;
        // askMeeting reports true: the question was accepted even though its job then fails.
        ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("質問"), id)));
        const MeetingChatTurn turn = recordOf(id).chat->last();
        EXPECT_EQ(turn.error, c.message);
        // requestFinished marks a job that reached an end state.
        // ChatRetriesRenewOrResumeTheirRequest shows such a turn is submitted anew under a new id
        // on retry.
        EXPECT_EQ(turn.requestFinished, true);
        EXPECT_FALSE(turn.answer);
    }
}

TEST_F(MeetingJobsTest, AnswersForAReplacedRequestAreDroppedAndRetriesResumeTheSameJob)
{
    const QUuid id = meetingWithContent();
    // running keeps the job open after generateNotes, so a request id stays stored for the polls
    // below.
    statuses = {QStringLiteral("running")};
    scriptRuns();
    TestSupport::run(controller->generateNotes(id));
    const QUuid first = recordOf(id).summaryRequest->id;

    // The network fails: the request is kept with a sentence, and a retry asks about the same job.
    cloudServer->http().on("GET", QStringLiteral("/v1/meeting-notes/") + UuidText::lower(first),
        [](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::json(500, "{}"); });
    // This job's fetch now returns 500. The request is kept, with the connection sentence as its
    // error.
    TestSupport::run(controller->pollSummaries());
    EXPECT_EQ(recordOf(id).summaryError,
        QStringLiteral(
            "議事録を生成できませんでした。RI Ravedの接続・サーバーの対応状況を確認して再試行してください。"));
    // The same request id is kept, so a later retry fetches this job again rather than submitting
    // a new one.
    EXPECT_EQ(recordOf(id).summaryRequest->id, first);
    // The fetch count is taken so the next poll can be shown to make no call.
    const int fetches = static_cast<int>(cloudServer->meetingNoteFetches().size());
    TestSupport::run(controller->pollSummaries()); // a stopped record is left alone
    EXPECT_EQ(cloudServer->meetingNoteFetches().size(), fetches);

    // A request of another workspace is replaced by a new one when minutes are asked for again.
    MeetingRecord foreign = recordOf(id);
    // The stored request now belongs to another workspace.
    foreign.summaryRequest->workspaceID = QStringLiteral("another-workspace");
    // The controller is destroyed before the file is written, so it cannot write its own copy over
    // the edited one. make then loads the edited record.
    controller.reset();
    MeetingRepository(folder()).save(foreign);
    make();
    TestSupport::run(controller->pollSummaries());
    EXPECT_EQ(cloudServer->meetingNoteFetches().size(), fetches); // error kept: untouched
    statuses = {QStringLiteral("completed")};
    output = minutesCiting(QStringLiteral("notes"));
    // The foreign request is not polled; asking again submits a new job, hence two jobs and a
    // different source id.
    TestSupport::run(controller->generateNotes(id));
    ASSERT_TRUE(recordOf(id).summary);
    EXPECT_NE(recordOf(id).summary->source.id, first);
    EXPECT_EQ(cloudServer->meetingNoteJobs().size(), 2);
}

TEST_F(MeetingJobsTest, StaleRequestIdIsIgnored)
{
    const QUuid id = meetingWithContent();
    statuses = {QStringLiteral("running")};
    scriptRuns();
    TestSupport::run(controller->generateNotes(id));
    const QUuid sentID = recordOf(id).summaryRequest->id;
    // While the result is fetched, the stored record is replaced (as a document sync does) by one
    // holding another request.
    std::optional<QUuid> replacement;
    // Runs inside the fetch. It saves a record holding request 777 and reloads history before the
    // answer returns, so the completed answer arrives for an id the record no longer holds.
    cloudServer->setMeetingNoteRun([&](const QString &jobID) {
        MeetingRecord changed = stored().first();
        changed.summaryRequest->id = Fixtures::id(777);
        replacement = changed.summaryRequest->id;
        MeetingRepository(folder()).save(changed);
        controller->reloadHistory();
        // A run without endedAt or error, completed with valid minutes, so the only reason to drop
        // it is the replaced id.
        return run(jobID, "completed", minutesCiting(QStringLiteral("notes")));
    });
    TestSupport::run(controller->pollSummaries());
    ASSERT_TRUE(replacement);
    // The record keeps the replacement request with no error and no summary: the answer for the
    // old id was dropped.
    EXPECT_EQ(recordOf(id).summaryRequest->id, *replacement);
    EXPECT_FALSE(recordOf(id).summaryError);
    EXPECT_FALSE(recordOf(id).summary);
    EXPECT_NE(sentID, *replacement);
}

TEST_F(MeetingJobsTest, GuardsOfAskingForMinutes)
{
    controller->open(meeting(1));
    const QUuid id = *controller->selectedID();
    // The notes are only whitespace and nothing was recorded, so there is no content to send: no
    // request and no job.
    controller->updateNotes(QStringLiteral(" \n "), id);
    TestSupport::run(controller->generateNotes(id));
    EXPECT_FALSE(recordOf(id).summaryRequest);
    EXPECT_TRUE(cloudServer->meetingNoteJobs().isEmpty());

    // An empty title is refused by the client before sending: the request goes, with the sentence.
    CalendarEvent untitledEvent = meeting(3);
    // The record takes its empty title from the event.
    untitledEvent.title.clear();
    controller->open(untitledEvent);
    const QUuid untitled = *controller->selectedID();
    controller->updateNotes(QStringLiteral("メモ"), untitled);
    TestSupport::run(controller->generateNotes(untitled));
    EXPECT_FALSE(recordOf(untitled).summaryRequest);
    EXPECT_EQ(recordOf(untitled).summaryError,
        QStringLiteral(
            "会議名が空か、内容が長すぎます。会議名とメモを確認して再試行してください。元の記録は保存されています。"));
    EXPECT_TRUE(cloudServer->meetingNoteJobs().isEmpty());

    // Signed out: the cloud settings are shown and nothing is stored.
    controller.reset();
    cloud.reset();
    MeetingController &signedOut = make();
    signedOut.updateNotes(QStringLiteral("メモ"), id);
    const MeetingRecord before = recordOf(id);
    TestSupport::run(signedOut.generateNotes(id));
    // The record is unchanged, and the scene shows the cloud section of settings.
    EXPECT_EQ(recordOf(id), before);
    EXPECT_EQ(sceneState.navigation(), NavigationItem::settings);
    EXPECT_EQ(sceneState.settingsSection(), SettingsSection::riRaved);
}

TEST_F(MeetingJobsTest, ChatOneQuestionAtATimeWithTheLastTwelveAnswersAsHistory)
{
    const QUuid id = meetingWithContent();
    statuses = {QStringLiteral("completed")};
    scriptRuns();
    // Each question has surrounding whitespace; turns[0] shows it is stored trimmed, as 質問0.
    for (int i = 0; i < 15; ++i) {
        output = QStringLiteral(R"({"text":"答え%1","sources":[]})").arg(i).toUtf8();
        ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("  質問%1\n").arg(i), id)));
    }
    // Two failed turns never enter the history.
    output = R"({"text":"","sources":[]})";
    // A completed answer with empty text becomes a failed turn with the connection sentence, as
    // turns[15] shows.
    ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("失敗1"), id)));
    // A cancelled run gets the generic sentence instead, as turns[16] shows.
    statuses = {QStringLiteral("cancelled")};
    ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("失敗2"), id)));
    const QList<MeetingChatTurn> turns = *recordOf(id).chat;
    // 15 answered turns plus 2 failed ones.
    ASSERT_EQ(turns.size(), 17);
    EXPECT_EQ(turns[0].answer->text, QStringLiteral("答え0"));
    EXPECT_EQ(turns[0].request.question, QStringLiteral("質問0"));
    EXPECT_EQ(turns[15].error,
        QStringLiteral(
            "回答を取得できませんでした。RI Ravedの接続を確認し、他のAI処理が終わってから再試行してください。"));
    EXPECT_EQ(turns[15].requestFinished, true);
    EXPECT_EQ(turns[16].error, QStringLiteral("回答を取得できませんでした。再試行してください。"));

    statuses = {QStringLiteral("running")};
    ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("最後"), id)));
    const MeetingChatTurn waiting = recordOf(id).chat->last();
    EXPECT_TRUE(waiting.isPending());
    EXPECT_TRUE(waiting.request.submitted);
    ASSERT_TRUE(waiting.request.history);
    // The history holds the last twelve answered turns and skips the two failed ones. Of answers 0
    // to 14, it runs from 質問3 to 答え14.
    ASSERT_EQ(waiting.request.history->size(), 12);
    EXPECT_EQ(waiting.request.history->first().question, QStringLiteral("質問3"));
    EXPECT_EQ(waiting.request.history->last().answer, QStringLiteral("答え14"));
    EXPECT_TRUE(controller->isChatPending());

    // One question at a time, across every meeting.
    controller->open(meeting(2));
    const QUuid other = *controller->selectedID();
    controller->updateNotes(QStringLiteral("別のメモ"), other);
    // A pending question on one meeting blocks questions on every other meeting.
    EXPECT_FALSE(TestSupport::run(controller->askMeeting(QStringLiteral("別の質問"), other)));
    // Refused while the question is still pending. The 4000-character question below is accepted
    // once nothing is pending.
    EXPECT_FALSE(TestSupport::run(controller->askMeeting(QString(4001, u'x'), id)));

    statuses = {QStringLiteral("completed")};
    output = R"({"text":"やっと","sources":["notes"]})";
    // pollSummaries also fetches pending chat jobs, which completes the waiting turn.
    TestSupport::run(controller->pollSummaries());
    EXPECT_FALSE(controller->isChatPending());
    EXPECT_EQ(recordOf(id).chat->last().answer->text, QStringLiteral("やっと"));
    // 4000 characters are accepted on the other meeting once nothing is pending.
    EXPECT_TRUE(TestSupport::run(controller->askMeeting(QString(4000, u'x'), other)));
}

TEST_F(MeetingJobsTest, ChatRetriesRenewOrResumeTheirRequest)
{
    const QUuid id = meetingWithContent();
    statuses = {QStringLiteral("completed")};
    // The answer cites a source that was not sent, so the turn fails with its job finished.
    output = R"({"text":"根拠なし","sources":["00000000-0000-4000-8000-000000000999"]})";
    scriptRuns();
    ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("質問"), id)));
    MeetingChatTurn failed = recordOf(id).chat->first();
    EXPECT_EQ(failed.requestFinished, true);
    ASSERT_TRUE(failed.error);

    // A finished job is asked anew under a new id.
    output = R"({"text":"答え","sources":[]})";
    // The failed turn's job had finished, so the retry submits a new job under a new request id:
    // two jobs in total.
    TestSupport::run(controller->retryChat(failed.id, id));
    MeetingChatTurn answered = recordOf(id).chat->first();
    EXPECT_NE(answered.request.id, failed.request.id);
    EXPECT_EQ(answered.answer->text, QStringLiteral("答え"));
    EXPECT_EQ(cloudServer->meetingNoteJobs().size(), 2);

    // A fetch that failed on the network is fetched again under the same id, not submitted again.
    statuses = {QStringLiteral("running")};
    // This question is the third job, and it stays running.
    ASSERT_TRUE(TestSupport::run(controller->askMeeting(QStringLiteral("次"), id)));
    const MeetingChatTurn waiting = recordOf(id).chat->last();
    cloudServer->http().on("GET", QStringLiteral("/v1/meeting-notes/") + UuidText::lower(waiting.request.id),
        [](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::json(503, "{}"); });
    // The 503 leaves the turn with the connection sentence and its job unfinished.
    TestSupport::run(controller->pollSummaries());
    EXPECT_EQ(recordOf(id).chat->last().error,
        QStringLiteral(
            "回答を取得できませんでした。RI Ravedの接続を確認し、他のAI処理が終わってから再試行してください。"));
    EXPECT_FALSE(recordOf(id).chat->last().requestFinished);
    // The retry fetches the same request id, so the job count stays at 3.
    TestSupport::run(controller->retryChat(waiting.id, id));
    EXPECT_EQ(recordOf(id).chat->last().request.id, waiting.request.id);
    EXPECT_EQ(cloudServer->meetingNoteJobs().size(), 3);

    // A waiting turn of another workspace fails without a call and is renewed by a retry.
    controller.reset();
    // The controller is destroyed first so the edited record written next is not overwritten. The
    // error is cleared so the poll below sets the workspace sentence itself.
    MeetingRecord foreign = stored().first();
    (*foreign.chat).last().request.workspaceID = QStringLiteral("another");
    (*foreign.chat).last().error.reset();
    MeetingRepository(folder()).save(foreign);
    make();
    const int fetches = static_cast<int>(cloudServer->meetingNoteFetches().size());
    TestSupport::run(controller->pollSummaries());
    // The turn of another workspace is failed without a fetch.
    EXPECT_EQ(cloudServer->meetingNoteFetches().size(), fetches);
    EXPECT_EQ(recordOf(id).chat->last().error,
        QStringLiteral("RI Ravedの接続が変更されました。現在の接続で質問するには再試行してください。"));
    statuses = {QStringLiteral("completed")};
    output = R"({"text":"新しい答え","sources":[]})";
    // The retry renews the request under the current workspace and submits it, getting the new
    // answer.
    TestSupport::run(controller->retryChat(waiting.id, id));
    EXPECT_EQ(recordOf(id).chat->last().request.workspaceID, cloud->workspaceID());
    EXPECT_EQ(recordOf(id).chat->last().answer->text, QStringLiteral("新しい答え"));
}
