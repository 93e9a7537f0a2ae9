/*
 * Tests the store's meeting-notes calls through a CloudFixture whose fake transport logs each
 * request: submission with its size limits, the result lookup with its strict decoding, and the
 * transcription-token check. Submissions over a limit fail with MeetingNotesTooLargeError before
 * anything is sent. The request body uses dates in seconds since 1970 and decodes back to an equal
 * request. Token replies are validated, and refusals become a MeetingCaptureError. Calls for
 * another connection, or without the needed capability, end as cancellations. The last test covers
 * equality of segments and requests.
 */
#include "CloudFixture.h"

#include "AI/MeetingNotesTooLargeError.h"
#include "Models/MeetingCaptureError.h"
#include "Models/MeetingSummaryRequest.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

namespace {

// Written upper-case inside request bodies; the result path uses its lower-case form.
const QUuid kJobID = *UuidText::parse(std::string_view("ABCDEF01-2345-4678-9ABC-DEF012345678"));

// Builds a request with segments final, mixed-source segments with empty text. Each has a random
// id, and their timestamps start at 1700000000 and go up by one second.
MeetingSummaryRequest request(QString title = QStringLiteral("定例会議"), QString notes = QString(), int segments = 1)
{
    MeetingSummaryRequest r;
    r.id = kJobID;
    r.connectionID = QStringLiteral("C1");
    r.workspaceID = QStringLiteral("w1");
    r.title = std::move(title);
    r.notes = std::move(notes);
    for (int i = 0; i < segments; ++i)
        r.segments.append(MeetingSegment{QUuid::createUuid(), MeetingAudioSource::mixed,
                                         Date::fromSecondsSince1970(1700000000 + i), QString(), true});
    return r;
}

class MeetingNotes : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        connectServer();
        // A queued reply so accepted submissions succeed. The log is cleared after it, so SetUp's
        // traffic is not counted.
        transport->on("POST", "/v1/meeting-notes", 200, R"({"status":"queued"})");
        transport->log.clear();
    }
};

struct LimitCase {
    const char *name;
    MeetingSummaryRequest request;
    bool sent;
};

// A refused request fails with MeetingNotesTooLargeError and leaves the log empty. A title must
// hold 1 to 1,000 Unicode scalars and notes up to 300,000 characters, and a limit on the encoded
// size applies on top.
TEST_F(MeetingNotes, SizeLimitsAtAndJustPastEachBound)
{
    const LimitCase cases[] = {
        {"title_of_one", request(QStringLiteral("a")), true},
        {"empty_title", request(QString()), false},
        {"title_of_1000_scalars", request(QString(1000, u'a')), true},
        {"title_of_1001_scalars", request(QString(1001, u'a')), false},
        // 999 letters and one emoji with a skin tone: 1000 characters but 1001 scalars.
        {"skin_tone_counts_twice", request(QString(999, u'a') + QStringLiteral("👍🏽")), false},
        {"notes_of_300000", request(QStringLiteral("t"), QString(300000, u'a')), true},
        {"notes_of_300001", request(QStringLiteral("t"), QString(300001, u'a')), false},
        // 250,000 kana are 750,000 bytes of UTF-8: over the byte limit, within the notes limit.
        {"bytes_before_notes", request(QStringLiteral("t"), QString(250000, u'あ')), false},
        {"two_hundred_segments", request(QStringLiteral("t"), QString(), 200), true},
        // Even minimal segments pass the byte limit long before 10,000 of them.
        {"ten_thousand_segments", request(QStringLiteral("t"), QString(), 10000), false},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so a log size of one means exactly this submission went out.
        transport->log.clear();
        const auto error = failure(store->submitMeetingNotes(c.request));
        if (c.sent) {
            EXPECT_FALSE(error) << message(error).toStdString();
            EXPECT_EQ(transport->log.size(), 1);
        } else {
            EXPECT_TRUE(errorAs<MeetingNotesTooLargeError>(error)) << message(error).toStdString();
            EXPECT_TRUE(transport->log.isEmpty());
        }
    }
}

// Optional question and history are written when set, and timestamps as seconds since 1970.
// Decoding the sent body with that encoding gives back an equal request.
TEST_F(MeetingNotes, PostsTheEncodedRequestWithDatesSince1970)
{
    MeetingSummaryRequest r = request(QStringLiteral("定例"), QStringLiteral("メモ"));
    r.question = QStringLiteral("決まったことは？");
    r.history = QList<MeetingChatContext>{{QStringLiteral("前の質問"), QStringLiteral("前の答え")}};
    // A fixed segment id lets the expected body be compared literally.
    r.segments.first().id = kJobID;
    TestSupport::run(store->submitMeetingNotes(r));
    const HTTPRequest *sent = transport->last(QStringLiteral("/v1/meeting-notes"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body,
              QByteArray(R"({"id":"ABCDEF01-2345-4678-9ABC-DEF012345678","connectionID":"C1","workspaceID":"w1","submitted":false,"question":"決まったことは？","history":[{"question":"前の質問","answer":"前の答え"}],"title":"定例","notes":"メモ","segments":[{"id":"ABCDEF01-2345-4678-9ABC-DEF012345678","source":"mixed","timestamp":1700000000,"text":"","isFinal":true}]})"));
    const JsonDocument document = JsonDocument::parse(sent->body);
    EXPECT_EQ(MeetingSummaryRequest::fromJson(document.root(), DateEncoding::secondsSince1970), r);

    // A status given as a number instead of text is a decode error even under HTTP 200.
    transport->on("POST", "/v1/meeting-notes", 200, R"({"status":1})");
    EXPECT_TRUE(errorAs<JsonDecodeError>(failure(store->submitMeetingNotes(r))));
}

// The result path uses the lower-case id. status and output are required, and endedAt must be
// present, though it may be null. A date string where seconds are expected is refused.
TEST_F(MeetingNotes, ResultPathIsLowerCaseAndTheRunDecodesStrictly)
{
    const QString path = QStringLiteral("/v1/meeting-notes/abcdef01-2345-4678-9abc-def012345678");
    const std::pair<const char *, bool> replies[] = {
        {R"({"id":"j","status":"completed","output":"{}","endedAt":1700000100.5})", true},
        {R"({"id":"j","status":"queued","output":"","endedAt":null})", true},
        {R"({"id":"j","status":"queued"})", false},
        {R"({"id":"j","status":"completed","output":"","endedAt":"2024-01-01T00:00:00Z"})", false},
    };
    for (const auto &[body, decodes] : replies) {
        SCOPED_TRACE(body);
        transport->on("GET", path, 200, body);
        const auto error = failure(store->meetingNotesResult(kJobID));
        EXPECT_EQ(!error, decodes) << message(error).toStdString();
    }
    transport->on("GET", path, 200, replies[0].first);
    const auto run = TestSupport::run(store->meetingNotesResult(kJobID));
    // endedAt is read as seconds since 1970 and keeps its fraction.
    EXPECT_EQ(run.endedAt, Date::fromSecondsSince1970(1700000100.5));
    EXPECT_EQ(run.output, QStringLiteral("{}"));
}

TEST_F(MeetingNotes, TokensAreCheckedBeforeUse)
{
    connectServer();  // an owner session offers no capabilities unless the server lists them
    // The reconnect fetches this session reply, whose capabilities list managed-deepgram.
    transport->on("GET", "/v1/session", 200,
                  sessionJson(QStringLiteral("owner"), QStringLiteral("owner"), QStringLiteral(R"(,"capabilities":["managed-deepgram"])")));
    TestSupport::run(store->connect(QStringLiteral("https://stt.test"), QString::fromLatin1(kKey)));
    transport->log.clear();

    struct Case {
        const char *name;
        QByteArray reply;
        bool accepted;
    };
    // A token is accepted up to 8,192 characters and refused at one more. It is also refused when
    // empty, when it contains a blank or line break, or when it is not ASCII. The lifetime must be
    // a positive whole number. Each refusal becomes the same MeetingCaptureError message.
    const QByteArray longest(8192, 'x');
    const Case cases[] = {
        {"ordinary", R"({"access_token":"tok.en-1","expires_in":30})", true},
        {"longest_token", "{\"access_token\":\"" + longest + "\",\"expires_in\":1}", true},
        {"token_too_long", "{\"access_token\":\"" + longest + "x\",\"expires_in\":1}", false},
        {"empty_token", R"({"access_token":"","expires_in":10})", false},
        {"token_with_blank", R"({"access_token":"a b","expires_in":10})", false},
        {"token_with_line_break", R"({"access_token":"a\nb","expires_in":10})", false},
        {"token_not_ascii", R"({"access_token":"トークン","expires_in":10})", false},
        {"lifetime_30_5", R"({"access_token":"t","expires_in":30.5})", false},
        {"lifetime_zero", R"({"access_token":"t","expires_in":0})", false},
        {"lifetime_negative", R"({"access_token":"t","expires_in":-1})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        transport->on("POST", "/v1/transcription-token", 200, c.reply);
        const auto error = failure(store->transcriptionToken(store->connectionID()));
        if (c.accepted) {
            EXPECT_FALSE(error) << message(error).toStdString();
        } else {
            const auto capture = errorAs<MeetingCaptureError>(error);
            ASSERT_TRUE(capture);
            EXPECT_EQ(capture->message(), QStringLiteral("文字起こしを準備できませんでした。再試行してください。"));
        }
    }
    // The token request is posted with an empty JSON object as its body.
    EXPECT_EQ(transport->last(QStringLiteral("/v1/transcription-token"))->body, QByteArray("{}"));

    // A lifetime given as a string fails decoding instead of the token check.
    transport->on("POST", "/v1/transcription-token", 200, R"({"access_token":"t","expires_in":"30"})");
    EXPECT_TRUE(errorAs<JsonDecodeError>(failure(store->transcriptionToken(store->connectionID()))));

    // Another connection, or a session without the capability, never reaches the network.
    transport->log.clear();
    EXPECT_TRUE(errorAs<CancellationError>(failure(store->transcriptionToken(QStringLiteral("other")))));
    connectServer(QStringLiteral("https://plain.test"));
    transport->log.clear();
    EXPECT_TRUE(errorAs<CancellationError>(failure(store->transcriptionToken(store->connectionID()))));
    EXPECT_TRUE(transport->log.isEmpty());
}

// Segment text compares after canonical normalisation, but source compares strictly. A missing
// connectionID, or an empty history where there was none, makes requests unequal.
TEST(MeetingRecords, SegmentsAndRequestsCompareTextsCanonically)
{
    MeetingSegment a{QUuid::createUuid(), MeetingAudioSource::system, Date(1), QStringLiteral("caf\u00e9"), true};
    MeetingSegment b = a;
    b.text = QStringLiteral("cafe\u0301");
    EXPECT_EQ(a, b);
    b.source = MeetingAudioSource::microphone;
    EXPECT_NE(a, b);

    MeetingSummaryRequest r = request();
    MeetingSummaryRequest s = r;
    s.connectionID.reset();
    EXPECT_NE(r, s);
    s = r;
    s.history = QList<MeetingChatContext>{};
    EXPECT_NE(r, s);  // an empty history differs from none

    const QByteArray wrongSource =
        R"({"id":"ABCDEF01-2345-4678-9ABC-DEF012345678","source":"speaker","timestamp":1,"text":"","isFinal":true})";
    const JsonDocument document = JsonDocument::parse(wrongSource);
    EXPECT_THROW(MeetingSegment::fromJson(document.root(), DateEncoding::secondsSince2001), JsonDecodeError);
}

} // namespace
