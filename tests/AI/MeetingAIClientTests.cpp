// The meeting AI client against the loopback fake cloud.
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/CloudError.h"
#include "AI/MeetingAIClient.h"
#include "AI/RIRavedStore.h"
#include "Models/MeetingAIError.h"
#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingSupportInput.h"
#include "Models/MeetingSupportReport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

using namespace MeetingFixtures;
using Reply = FakeHttpServer::Reply;

// The error a task ends with: its sentence, "<cancelled>" or "" for none.
template <typename T>
QString failure(QCoro::Task<T> &&task)
{
    // TestSupport::run drives the task to completion. Cancellation has its own clause ahead of
    // SorvelError, so a cancelled task yields the marker and not a sentence. Any other exception
    // type is not caught and fails the test.
    try {
        TestSupport::run(std::move(task));
    } catch (const CancellationError &) {
        return QStringLiteral("<cancelled>");
    } catch (const SorvelError &e) {
        return e.localizedDescription();
    }
    // Reaching here means the task finished without throwing, and its value is discarded.
    return QString();
}

// Builds a one-member object such as {"title":" 週次定例 "} for the fake cloud to answer with. The
// temporary std::string behind the string_view lives until the end of the full expression, which
// covers the field call.
QByteArray json(const QString &key, const QString &text)
{
    JsonWriter writer;
    writer.beginObject();
    writer.field(std::string_view(key.toStdString()), text);
    writer.endObject();
    return writer.take();
}

// Serialises a MeetingGuideProposal, so a case can enqueue a well-formed answer whose reply, name
// and instructions lengths it chooses.
QByteArray proposalJson(const QString &reply, const QString &name, const QString &instructions)
{
    return encodeJson(MeetingGuideProposal{reply, name, instructions});
}

// Appends count messages with ids uuid(500), uuid(501), and so on. Even i gets the user role and
// odd i the assistant role. Only the first appended message has firstLength characters; later ones
// are short lines such as 行1, so one case can hold a single oversize line at the oldest position.
MeetingGuide guideWithMessages(int count, qsizetype firstLength = 5)
{
    MeetingGuide g = guide();
    for (int i = 0; i < count; ++i)
        g.messages.append({uuid(500 + i), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                           i == 0 ? text(firstLength) : QStringLiteral("行%1").arg(i)});
    return g;
}

// Each test gets its own LoopbackCloud. It starts without a session, and tests sign in as owner or
// user themselves.
class MeetingAIClientTest : public ::testing::Test {
protected:
    LoopbackCloud cloud;
};

// titleBody is called statically without any cloud. Each case changes a fresh record() and checks
// the three members of the JSON it returns.
TEST(MeetingAIClientTitleBody, TranscriptNotesAndSummary)
{
    // 5,999 characters plus a line feed plus 6,000 is exactly 12,000, the largest transcript
    // expected back unchanged.
    const QString long12000 = text(5999) + QStringLiteral("\n") + text(6000, u'y');
    struct Case {
        const char *name;
        std::function<void(MeetingRecord &)> setUp;
        QString transcript;
        QString notes;
        QString summary;
    };
    const Case cases[] = {
        {"no final segments", [](MeetingRecord &r) { r.segments = {segment(1, QStringLiteral("途中"), false)}; },
         QString(), QString(), QString()},
        {"finals joined by line feeds, interim left out",
         [](MeetingRecord &r) {
             r.segments = {segment(1, QStringLiteral("一")), segment(2, QStringLiteral("途中"), false), segment(3, QStringLiteral("三"))};
         },
         QStringLiteral("一\n三"), QString(), QString()},
        {"12,000 characters whole", [&](MeetingRecord &r) {
             r.segments = {segment(1, text(5999)), segment(2, text(6000, u'y'))};
         }, long12000, QString(), QString()},
        {"12,001 characters cut in the middle", [&](MeetingRecord &r) {
             // 6,000 + 1 + 6,000 = 12,001 characters, one over the limit. The expected text keeps
             // the first 6,000 and the last 6,000, and the joining line feed becomes a line
             // holding an ellipsis.
             r.segments = {segment(1, text(6000)), segment(2, text(6000, u'y'))};
         }, text(6000) + QStringLiteral("\n…\n") + text(6000, u'y'), QString(), QString()},
        {"notes cut to 2,000, summary of the report", [](MeetingRecord &r) {
             r.notes = text(2500, u'メ');
             // A 2,100-character report summary comes back as its first 2,000 characters, the same
             // cut as the 2,500-character notes.
             r.support->report = MeetingSupportReport{text(2100, u's'), {}, {}, {}};
         }, QString(), text(2000, u'メ'), text(2000, u's')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = record();
        c.setUp(r);
        const JsonDocument body = JsonDocument::parse(MeetingAIClient::titleBody(r));
        const JsonObject o = body.root().toObject();
        // Always three members, so an empty transcript, notes or summary is still written and
        // never left out.
        EXPECT_EQ(o.size(), 3u);
        EXPECT_EQ(o.string("transcript"), c.transcript);
        EXPECT_EQ(o.string("notes"), c.notes);
        EXPECT_EQ(o.string("summary"), c.summary);
    }
}

// Each answer is enqueued as the next title reply. The client trims surrounding blanks and line
// feeds. It then refuses, with titleText, a title over 80 characters, one containing a line feed
// or U+2028, or one left empty.
TEST_F(MeetingAIClientTest, TitleAnswersAreTrimmedAndChecked)
{
    cloud.signInAsOwner();
    const MeetingAIClient client(&cloud.client());
    const QString refused = MeetingAIError::titleText();
    const struct {
        const char *name;
        QString answer;
        QString title;
        QString error;
    } cases[] = {
        {"blanks and line feeds around", QStringLiteral(" \n 週次定例 \n"), QStringLiteral("週次定例"), {}},
        {"80 characters", text(80, u'会'), text(80, u'会'), {}},
        {"81 characters", text(81), {}, refused},
        {"line feed inside", QStringLiteral("週次\n定例"), {}, refused},
        {"line separator inside", QStringLiteral("週次\u2028定例"), {}, refused},
        {"blank", QStringLiteral("  \n"), {}, refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.server().http().enqueue("POST", QStringLiteral("/v1/meeting-ai/title"), Reply::json(200, json("title", c.answer)));
        QString title;
        QString error;
        try {
            title = TestSupport::run(client.meetingTitle(record()));
        } catch (const MeetingAIError &e) {
            error = e.message();
        }
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(error, c.error);
    }
    // All six cases sent a request, refused ones included, so a title is checked only after the
    // answer arrives.
    EXPECT_EQ(cloud.server().meetingAIRequests(QStringLiteral("title")).size(), 6);
}

// No reply is enqueued; the loopback still answers with a non-empty proposal, and only the sent
// body is inspected.
TEST_F(MeetingAIClientTest, GuideRequestSendsTheLastTwelveLines)
{
    cloud.signInAsOwner();
    const MeetingAIClient client(&cloud.client());
    for (int count : {12, 13}) {
        SCOPED_TRACE(count);
        const MeetingGuide g = guideWithMessages(count);
        const MeetingGuideProposal proposal = TestSupport::run(client.guideProposal(g));
        EXPECT_FALSE(proposal.reply.isEmpty());
        const QByteArray sent = cloud.server().meetingAIRequests(QStringLiteral("guide")).last();
        MeetingGuide expected = g;
        // For 13 messages mid(1) drops the oldest one, and for 12 mid(0) keeps all. The body must
        // equal the whole guide re-encoded with only its newest twelve lines.
        expected.messages = g.messages.mid(count - 12);
        EXPECT_EQ(sent, encodeJson(expected));
    }
}

// Oversize input fails with guideTooLongText before any request leaves. An oversize proposal fails
// with proposalTooLongText after exactly one request. The limits are 4,000 for a line or reply,
// 100 for a name and 12,000 for instructions, and an empty proposed name is accepted.
TEST_F(MeetingAIClientTest, GuideLimitsBeforeSendingAndOnTheAnswer)
{
    cloud.signInAsOwner();
    const MeetingAIClient client(&cloud.client());
    const QString tooLong = MeetingAIError::guideTooLongText();
    const QString proposalTooLong = MeetingAIError::proposalTooLongText();
    MeetingGuide longInstructions = guide();
    longInstructions.instructions = text(12001);
    MeetingGuide longName = guide();
    longName.name = text(101);
    const struct {
        const char *name;
        MeetingGuide guide;
        std::optional<QByteArray> answer;
        QString error;
        bool sent;
    } cases[] = {
        {"an old line over 4,000 that would not be sent", guideWithMessages(13, 4001), {}, tooLong, false},
        {"a line of 4,000", guideWithMessages(3, 4000), {}, {}, true},
        {"instructions over 12,000", longInstructions, {}, tooLong, false},
        {"name over 100", longName, {}, tooLong, false},
        {"reply of 4,000 and empty name", guide(), proposalJson(text(4000), QString(), QStringLiteral("指示")), {}, true},
        {"reply of 4,001", guide(), proposalJson(text(4001), QStringLiteral("名"), QStringLiteral("指示")), proposalTooLong, true},
        {"proposed name of 101", guide(), proposalJson(QStringLiteral("返答"), text(101), QStringLiteral("指示")), proposalTooLong, true},
        {"proposed instructions of 12,001", guide(), proposalJson(QStringLiteral("返答"), QStringLiteral("名"), text(12001)), proposalTooLong, true},
    };
    // The first case has 13 lines whose oldest line of 4,001 lies outside the twelve sent. It is
    // still refused, so the length check covers every line of the guide, not only the sent ones.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before and after each case keeps it apart from requests made by earlier cases
        // in the loop.
        const qsizetype before = cloud.server().meetingAIRequests(QStringLiteral("guide")).size();
        // Cases refused before sending enqueue nothing, so no reply is left over for a later case.
        if (c.answer)
            cloud.server().http().enqueue("POST", QStringLiteral("/v1/meeting-ai/guide"), Reply::json(200, *c.answer));
        EXPECT_EQ(failure(client.guideProposal(c.guide)), c.error);
        EXPECT_EQ(cloud.server().meetingAIRequests(QStringLiteral("guide")).size() - before, c.sent ? 1 : 0);
    }
}

TEST_F(MeetingAIClientTest, SupportSendsTheInputAndDecodesTheReport)
{
    cloud.signInAsOwner();
    const MeetingAIClient client(&cloud.client());
    MeetingRecord r = record();
    r.segments = {segment(1, QStringLiteral("顧客は中小企業です"))};
    // make returns an optional, which is dereferenced on the assumption that a record with one
    // final segment yields an input.
    const MeetingSupportInput input = *MeetingSupportInput::make(r);
    const MeetingSupportReport report = TestSupport::run(client.support(input));
    // Exactly one support request was made, and its body is the encoded input byte for byte.
    EXPECT_EQ(cloud.server().meetingAIRequests(QStringLiteral("support")), QList<QByteArray>{encodeJson(input)});
    ASSERT_FALSE(report.checklist.isEmpty());
    EXPECT_EQ(report.checklist.first().topic, QStringLiteral("顧客"));
    EXPECT_EQ(report.checklist.first().evidenceIDs, QList<QUuid>{uuid(101)});

    // A report the decoder refuses (an unknown status) fails as a whole.
    cloud.server().http().enqueue(
        "POST", QStringLiteral("/v1/meeting-ai/support"),
        Reply::json(200, R"({"summary":"","checklist":[{"topic":"a","status":"done","detail":"","evidenceIDs":[]}],"questions":[],"corrections":[]})"));
    // One checklist item with an unknown status fails the whole call with the data-corrupted
    // decode error, instead of dropping that item.
    EXPECT_EQ(failure(client.support(input)), JsonDecodeError(JsonDecodeError::Kind::dataCorrupted, {}).localizedDescription());
}

// A default-constructed client reports signInText. A client on a signed-out cloud, or on a session
// without meeting AI, reports unavailableText and sends nothing.
TEST_F(MeetingAIClientTest, WhoMayAsk)
{
    EXPECT_FALSE(MeetingAIClient().isAvailable());
    EXPECT_EQ(failure(MeetingAIClient().guideProposal(guide())), MeetingAIError::signInText());

    // Signed out: no session to ask with.
    const MeetingAIClient signedOut(&cloud.client());
    EXPECT_FALSE(signedOut.isAvailable());
    EXPECT_EQ(failure(signedOut.meetingTitle(record())), MeetingAIError::unavailableText());

    // A session without meeting AI.
    {
        // A second cloud whose session offers only the documents capability.
        LoopbackCloud plain(QStringList{QStringLiteral("documents")});
        plain.signInAsUser();
        const MeetingAIClient client(&plain.client());
        EXPECT_FALSE(client.isAvailable());
        EXPECT_EQ(failure(client.meetingTitle(record())), MeetingAIError::unavailableText());
        EXPECT_TRUE(plain.server().meetingAIRequests(QStringLiteral("title")).isEmpty());
    }
    // Sets the current ServiceHosts back to this fixture's server before the remaining requests go
    // through it.
    ServiceHosts::setCurrent(cloud.server().hosts());

    cloud.signInAsUser();
    const MeetingAIClient client(&cloud.client());
    int changes = 0;
    QObject receiver;
    // Counts availability notifications delivered to receiver; the sign-out below must produce at
    // least one.
    client.observeAvailability(&receiver, [&] { ++changes; });
    EXPECT_TRUE(client.isAvailable());
    // An empty result means the title request succeeded.
    EXPECT_EQ(failure(client.meetingTitle(record())), QString());

    // The cloud's own refusal passes through unchanged.
    cloud.server().http().enqueue("POST", QStringLiteral("/v1/meeting-ai/title"),
                                  Reply::json(429, R"({"error":"混み合っています。"})"));
    // A 429 reply's own error sentence becomes the failure text unchanged.
    EXPECT_EQ(failure(client.meetingTitle(record())), QStringLiteral("混み合っています。"));

    // After sign-out and sign-in again the client belongs to an old connection: cancellations.
    cloud.signOut();
    EXPECT_GT(changes, 0);
    cloud.signInAsUser();
    // A client stays bound to the connection it was built on. After sign-in again it is
    // unavailable and both kinds of call end as cancellations, while a client built now is
    // available.
    EXPECT_FALSE(client.isAvailable());
    EXPECT_EQ(failure(client.meetingTitle(record())), QStringLiteral("<cancelled>"));
    EXPECT_EQ(failure(client.guideProposal(guide())), QStringLiteral("<cancelled>"));
    EXPECT_TRUE(MeetingAIClient(&cloud.client()).isAvailable());
}

} // namespace
