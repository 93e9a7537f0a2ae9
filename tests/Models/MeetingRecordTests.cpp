/*
 * Tests how MeetingRecord and its nested types are written to and read from JSON, how records
 * compare, how a record is built from a calendar event, and the built-in meeting guides with their
 * validation. minimalRecord holds only the members that are always written. optionalFields lists
 * setters that each fill one optional member; they are applied one at a time in the round-trip
 * test and all together in fullRecord. `edited` rewrites one top-level key of a valid encoding, so
 * each damaged-document case changes exactly one thing.
 */
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingRecord.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Dates as seconds since 2001 are the default encoding in these tests. The round trip also checks
// seconds since 1970.
constexpr DateEncoding kFile = DateEncoding::secondsSince2001;

// Same scheme as in the operations tests: n becomes the zero-padded last group of the id.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Ids are uuid(100 + n), so segment(1) and segment(2) carry uuid(101) and uuid(102), the ids that
// fullSupport's evidence and corrections refer to.
MeetingSegment segment(int n, double at, QString text, bool isFinal = true)
{
    return MeetingSegment {uuid(100 + n), MeetingAudioSource::mixed, Date(at), std::move(text), isFinal};
}

// Fills every member, optional ones included, so nested requests in summaries and chat turns test
// all of their members.
MeetingSummaryRequest fullRequest()
{
    MeetingSummaryRequest r;
    r.id = uuid(30);
    r.connectionID = QStringLiteral("connection");
    r.workspaceID = QStringLiteral("workspace");
    r.submitted = true;
    r.question = QStringLiteral("決定事項は？");
    r.history = QList<MeetingChatContext> {{QStringLiteral("前"), QStringLiteral("答え")}};
    r.title = QStringLiteral("定例");
    r.notes = QStringLiteral("メモ");
    r.segments = {segment(1, 700000000.25, QStringLiteral("こんにちは"))};
    return r;
}

// Corrections and processedIDs are inserted with 102 before 101. The sorted-output test then shows
// that writing orders them and does not keep insertion order.
MeetingSupportState fullSupport()
{
    MeetingSupportState s = MeetingSupportState::fresh(MeetingGuide::defaults().first());
    MeetingSupportReport report;
    report.summary = QStringLiteral("要約");
    report.checklist
        = {{QStringLiteral("予算"), MeetingSupportReport::Check::Status::partial, QStringLiteral("未定"), {uuid(101)}}};
    report.questions = {{QStringLiteral("時期は？"), QStringLiteral("未確認"), {uuid(101), uuid(102)}}};
    s.report = report;
    s.corrections = {{uuid(102), QStringLiteral("直した文")}, {uuid(101), QStringLiteral("訂正")}};
    s.processedIDs = {uuid(102), uuid(101)};
    s.analyzedNotes = QStringLiteral("メモ");
    s.updatedAt = Date(700000010.5);
    return s;
}

// The fractional start of 699999999.125 checks that dates keep their fractions through a round
// trip.
MeetingRecord minimalRecord()
{
    MeetingRecord r;
    r.id = uuid(1);
    r.occurrenceKey = QStringLiteral("uid@example.com|1678000000.0");
    r.eventID = uuid(2);
    r.title = QStringLiteral("週次定例");
    r.start = Date(699999999.125);
    r.end = Date(700003600);
    return r;
}

// Every optional field set, one at a time or all together.
const std::vector<std::pair<const char *, std::function<void(MeetingRecord &)>>> &optionalFields()
{
    // Built once and shared. titleWasEdited and meetingInProgress are set to false, which still
    // differs from unset. The dates use edge values such as a negative fraction, zero and
    // microseconds. emptyChat checks that an empty list differs from no list.
    static const std::vector<std::pair<const char *, std::function<void(MeetingRecord &)>>> fields = {
        {"url",
            [](MeetingRecord &r) { r.url = QUrl(QStringLiteral("https://meet.example.com/abc-defg?x=%E3%81%82")); }},
        {"support", [](MeetingRecord &r) { r.support = fullSupport(); }},
        {"summary",
            [](MeetingRecord &r) {
                MeetingSummary s;
                s.content.points = {{QStringLiteral("要点"), {UuidText::lower(uuid(101)), QStringLiteral("notes")}}};
                s.content.actions = {{QStringLiteral("宿題"), {QStringLiteral("NOTES")}}};
                s.source = fullRequest();
                s.generatedAt = Date(700000100.75);
                s.isEdited = true;
                r.summary = s;
            }},
        {"summaryRequest", [](MeetingRecord &r) { r.summaryRequest = fullRequest(); }},
        {"summaryError", [](MeetingRecord &r) { r.summaryError = QStringLiteral("議事録を生成できませんでした。"); }},
        {"chat",
            [](MeetingRecord &r) {
                MeetingChatTurn answered {uuid(40), fullRequest(), true,
                    MeetingSummary::Item {QStringLiteral("回答"), {QStringLiteral("notes")}}, std::nullopt,
                    Date(700000200)};
                MeetingChatTurn waiting {uuid(41), fullRequest(), std::nullopt, std::nullopt, std::nullopt, Date(1)};
                MeetingChatTurn failed {
                    uuid(42), fullRequest(), std::nullopt, std::nullopt, QStringLiteral("失敗"), Date(2)};
                r.chat = QList<MeetingChatTurn> {answered, waiting, failed};
            }},
        {"emptyChat", [](MeetingRecord &r) { r.chat = QList<MeetingChatTurn> {}; }},
        {"titleWasEdited", [](MeetingRecord &r) { r.titleWasEdited = false; }},
        {"recordingStartedAt", [](MeetingRecord &r) { r.recordingStartedAt = Date(-0.5); }},
        {"recordingEndedAt", [](MeetingRecord &r) { r.recordingEndedAt = Date(700003599.999999); }},
        {"meetingInProgress", [](MeetingRecord &r) { r.meetingInProgress = false; }},
        {"meetingEndedAt", [](MeetingRecord &r) { r.meetingEndedAt = Date(0); }},
    };
    return fields;
}

// emptyChat is skipped because it comes after chat in the table and would replace the three chat
// turns with an empty list.
MeetingRecord fullRecord()
{
    MeetingRecord r = minimalRecord();
    r.wasPresentedAutomatically = true;
    r.segments = {segment(1, 0.1, QStringLiteral("Hello "), false), segment(2, 3, QStringLiteral("e\u0301"))};
    r.notes = QStringLiteral("line1\n\"line2\"");
    for (const auto &[name, set] : optionalFields())
        if (std::string_view(name) != "emptyChat")
            set(r);
    return r;
}

MeetingRecord roundTrip(const MeetingRecord &record, DateEncoding dates = kFile)
{
    return decodeJson<MeetingRecord>(encodeJson(record, dates), dates);
}

// Returns false only for JsonDecodeError; any other exception escapes and fails the test.
bool decodes(const QByteArray &json)
{
    try {
        decodeJson<MeetingRecord>(json, kFile);
        return true;
    } catch (const JsonDecodeError &) {
        return false;
    }
}

// The JSON of the record with one member replaced (or removed when value is null), by path of keys.
QByteArray edited(const QByteArray &json, std::string_view key, const char *value)
{
    // Only top-level members are handled. Nested objects are replaced whole through the value
    // text.
    const JsonDocument doc = JsonDocument::parse(json);
    JsonWriter w;
    w.beginObject();
    bool replaced = false;
    for (auto field : doc.root().toObject()) {
        if (field.key == key) {
            replaced = true;
            // A null pointer drops the member, while the string "null" writes a JSON null. The
            // damaged-document cases use both.
            if (value) {
                w.key(field.key);
                w.rawValue(value);
            }
            continue;
        }
        w.key(field.key);
        // Untouched members are copied as minified JSON text, keeping their original order.
        w.rawValue(simdjson::minify(field.value));
    }
    // A key that was not present is added at the end of the object.
    if (!replaced && value) {
        w.key(key);
        w.rawValue(value);
    }
    w.endObject();
    return w.take();
}

} // namespace

TEST(MeetingRecordJson, RoundTripsWithEachOptionalFieldAbsentAndPresent)
{
    const MeetingRecord bare = minimalRecord();
    EXPECT_EQ(roundTrip(bare), bare);
    // The required members come in a fixed order and absent optionals are left out. A false flag,
    // empty segments and empty notes are still written, and a whole-number date has no fraction.
    EXPECT_EQ(encodeJson(bare, kFile),
        QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","occurrenceKey":"uid@example.com|1678000000.0",)"
                   R"("eventID":"00000000-0000-4000-8000-000000000002","title":"週次定例","start":699999999.125,)"
                   R"("end":700003600,"wasPresentedAutomatically":false,"segments":[],"notes":""})"));
    for (const auto &[name, set] : optionalFields()) {
        SCOPED_TRACE(name);
        MeetingRecord record = minimalRecord();
        set(record);
        // Guards that each setter really changes the record, so the round trip below proves
        // something.
        EXPECT_NE(record, bare);
        EXPECT_EQ(roundTrip(record), record);
        EXPECT_EQ(roundTrip(record, DateEncoding::secondsSince1970), record);
    }
    const MeetingRecord full = fullRecord();
    EXPECT_EQ(roundTrip(full), full);
    // Writing what was read gives the same bytes.
    const QByteArray bytes = encodeJson(full, kFile);
    EXPECT_EQ(encodeJson(decodeJson<MeetingRecord>(bytes, kFile), kFile), bytes);
}

// Each optional member written as null must read back as the minimal record and be written without
// it.
TEST(MeetingRecordJson, OptionalFormsNullsUnknownKeysAndLetterCase)
{
    const QByteArray bare = encodeJson(minimalRecord(), kFile);
    // Null reads as unset and is left out when written again; unknown keys are dropped.
    for (const char *key : {"url", "support", "summary", "summaryRequest", "summaryError", "chat", "titleWasEdited",
             "recordingStartedAt", "recordingEndedAt", "meetingInProgress", "meetingEndedAt"}) {
        SCOPED_TRACE(key);
        const MeetingRecord read = decodeJson<MeetingRecord>(edited(bare, key, "null"), kFile);
        EXPECT_EQ(read, minimalRecord());
        EXPECT_EQ(encodeJson(read, kFile), bare);
    }
    // The unknown key "later" is read without error and does not reappear when written.
    EXPECT_EQ(encodeJson(decodeJson<MeetingRecord>(edited(bare, "later", R"({"x":1})"), kFile), kFile), bare);

    // Lower-case ids read and compare equal, and are written upper case again.
    MeetingRecord withHex = minimalRecord();
    withHex.id = QUuid(QStringLiteral("ABCDEF01-0000-4000-8000-0000000000AA"));
    const QByteArray upper = encodeJson(withHex, kFile);
    const QByteArray lowered
        = QByteArray(upper).replace("ABCDEF01", "abcdef01").replace("0000000000AA", "0000000000aa");
    EXPECT_EQ(decodeJson<MeetingRecord>(lowered, kFile), withHex);
    EXPECT_EQ(encodeJson(decodeJson<MeetingRecord>(lowered, kFile), kFile), upper);

    // An empty chat list is written and differs from none.
    MeetingRecord emptyChat = minimalRecord();
    emptyChat.chat = QList<MeetingChatTurn> {};
    EXPECT_TRUE(encodeJson(emptyChat, kFile).contains(R"("chat":[])"));
    EXPECT_NE(emptyChat, minimalRecord());
}

TEST(MeetingRecordJson, DamagedDocumentsDoNotRead)
{
    const QByteArray full = encodeJson(fullRecord(), kFile);
    // Makes sure the full document reads, so each failure below comes from its single edit.
    ASSERT_TRUE(decodes(full));
    struct Case {
        const char *name;
        const char *key;
        const char *value; // null removes the key
    };
    // Required members must be present and of the right type. Dates must be numbers, and ids must
    // be the bare 36-character hyphenated form. An empty url is rejected, as are unknown enum
    // names. Nested types also need their own required members, such as isFinal, createdAt,
    // corrections, isEdited and sources.
    const Case cases[] = {
        {"missing wasPresentedAutomatically", "wasPresentedAutomatically", nullptr},
        {"missing segments", "segments", nullptr},
        {"missing notes", "notes", nullptr},
        {"missing id", "id", nullptr},
        {"null title", "title", "null"},
        {"date as ISO text", "start", R"("2024-05-01T09:30:00Z")"},
        {"flag as number", "wasPresentedAutomatically", "1"},
        {"id with braces", "id", R"("{00000000-0000-4000-8000-000000000001}")"},
        {"short id", "eventID", R"("00000000-0000-4000-8000-00000000001")"},
        {"empty url", "url", R"("")"},
        {"unknown source", "segments",
            R"([{"id":"00000000-0000-4000-8000-000000000101","source":"speaker","timestamp":1,"text":"a","isFinal":true}])"},
        {"segment without isFinal", "segments",
            R"([{"id":"00000000-0000-4000-8000-000000000101","source":"mixed","timestamp":1,"text":"a"}])"},
        {"chat turn without createdAt", "chat",
            R"([{"id":"00000000-0000-4000-8000-000000000040","request":{"id":"00000000-0000-4000-8000-000000000030","submitted":false,"title":"t","notes":"","segments":[]}}])"},
        {"support without processedIDs", "support",
            R"({"guide":{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"n","instructions":"i","messages":[]},"corrections":{}})"},
        {"support without corrections", "support",
            R"({"guide":{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"n","instructions":"i","messages":[]},"processedIDs":[]})"},
        {"correction keyed by a non-id", "support",
            R"({"guide":{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"n","instructions":"i","messages":[]},"corrections":{"x":"y"},"processedIDs":[]})"},
        {"unknown check status", "support",
            R"({"guide":{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"n","instructions":"i","messages":[]},"report":{"summary":"","checklist":[{"topic":"t","status":"done","detail":"","evidenceIDs":[]}],"questions":[],"corrections":[]},"corrections":{},"processedIDs":[]})"},
        {"summary without isEdited", "summary",
            R"({"content":{"points":[],"decisions":[],"actions":[]},"source":{"id":"00000000-0000-4000-8000-000000000030","submitted":true,"title":"t","notes":"","segments":[]},"generatedAt":1})"},
        {"minutes item without sources", "summary",
            R"({"content":{"points":[{"text":"a"}],"decisions":[],"actions":[]},"source":{"id":"00000000-0000-4000-8000-000000000030","submitted":true,"title":"t","notes":"","segments":[]},"generatedAt":1,"isEdited":false})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodes(edited(full, c.key, c.value)));
    }
    // A top-level array and truncated JSON are both refused.
    EXPECT_FALSE(decodes("[]"));
    EXPECT_FALSE(decodes("{"));
}

TEST(MeetingRecordJson, SupportStateWritesSortedKeysAndLeavesOutAbsentValues)
{
    MeetingSupportState state = fullSupport();
    const QByteArray json = encodeJson(state, kFile);
    // fullSupport inserted 102 first, yet 101 is written first: correction keys and processedIDs
    // come out sorted.
    const QByteArray corrections = R"("corrections":{"00000000-0000-4000-8000-000000000101":"訂正",)"
                                   R"("00000000-0000-4000-8000-000000000102":"直した文"})";
    EXPECT_TRUE(json.contains(corrections)) << json.toStdString();
    EXPECT_TRUE(json.contains(
        R"("processedIDs":["00000000-0000-4000-8000-000000000101","00000000-0000-4000-8000-000000000102"])"));
    EXPECT_EQ(decodeJson<MeetingSupportState>(json, kFile), state);

    // A fresh state writes the guide with an empty corrections map and processedIDs list, and
    // leaves out report, analyzedNotes and updatedAt.
    const MeetingSupportState fresh = MeetingSupportState::fresh(MeetingGuide::defaults().last());
    EXPECT_EQ(encodeJson(fresh, kFile),
        "{\"guide\":" + encodeJson(MeetingGuide::defaults().last()) + R"(,"corrections":{},"processedIDs":[]})");

    // Member-wise: each of the six fields matters; map and set order do not.
    MeetingSupportState reordered = state;
    reordered.corrections = {{uuid(101), QStringLiteral("訂正")}, {uuid(102), QStringLiteral("直した文")}};
    EXPECT_EQ(reordered, state);
    MeetingSupportState other = state;
    other.corrections[uuid(101)] = QStringLiteral("別");
    EXPECT_NE(other, state);
    other = state;
    other.processedIDs.remove(uuid(101));
    EXPECT_NE(other, state);
    other = state;
    other.report.reset();
    EXPECT_NE(other, state);
    other = state;
    other.analyzedNotes.reset();
    EXPECT_NE(other, state);
    other = state;
    other.updatedAt = Date(1);
    EXPECT_NE(other, state);
}

TEST(MeetingRecordEquality, TextUnderCanonicalEquivalenceAndEveryFieldCounts)
{
    // Text compares under canonical equivalence: precomposed é equals e plus a combining acute,
    // and が equals か plus a combining voiced mark.
    MeetingRecord composed = fullRecord();
    composed.title = QStringLiteral("caf\u00e9");
    composed.notes = QStringLiteral("\u304c");
    MeetingRecord decomposed = composed;
    decomposed.title = QStringLiteral("cafe\u0301");
    decomposed.notes = QStringLiteral("\u304b\u3099");
    EXPECT_EQ(composed, decomposed);

    // Changes deep inside nested values still make records differ. The cited source "notes"
    // against "NOTES" counts here, although answer validation accepts either case, and so does a
    // start that differs by a thousandth of a second.
    MeetingRecord other = fullRecord();
    other.summary->source.submitted = false;
    EXPECT_NE(other, fullRecord());
    other = fullRecord();
    other.summaryRequest->submitted = false;
    EXPECT_NE(other, fullRecord());
    other = fullRecord();
    (*other.chat)[0].answer->sources[0] = QStringLiteral("NOTES");
    EXPECT_NE(other, fullRecord());
    other = fullRecord();
    other.segments[0].isFinal = true;
    EXPECT_NE(other, fullRecord());
    other = fullRecord();
    other.start = Date(699999999.126);
    EXPECT_NE(other, fullRecord());
}

TEST(MeetingRecordInit, TakesTheEventAsItIsAndVetsTheLink)
{
    CalendarEvent event;
    event.id = uuid(7);
    event.groupID = uuid(8);
    event.calendarID = uuid(9);
    event.title = QStringLiteral("  定例  ");
    event.start = Date(700000000);
    event.end = Date(700003600);
    event.externalUID = QStringLiteral("uid-1");
    event.meetURL = QUrl(QStringLiteral("HTTPS://meet.example.com/a"));

    // Each construction draws a new non-null id, so two records from one event differ in id only.
    const MeetingRecord a(event);
    const MeetingRecord b(event);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    // The key is the external uid, a bar, and a number computed from the start. It is 1678307200.0
    // here for a start of 700000000, not the raw start value.
    EXPECT_EQ(a.occurrenceKey, QStringLiteral("uid-1|1678307200.0"));
    EXPECT_EQ(a.eventID, event.id);
    // The title is taken as is, surrounding spaces included, and an upper-case HTTPS scheme is
    // accepted for the url.
    EXPECT_EQ(a.title, event.title);
    EXPECT_EQ(a.start, event.start);
    EXPECT_EQ(a.end, event.end);
    EXPECT_EQ(a.url, event.meetURL);
    EXPECT_FALSE(a.wasPresentedAutomatically);
    EXPECT_TRUE(a.segments.isEmpty());
    EXPECT_TRUE(a.notes.isEmpty());
    EXPECT_FALSE(a.support || a.summary || a.summaryRequest || a.summaryError || a.chat || a.titleWasEdited
        || a.recordingStartedAt || a.recordingEndedAt || a.meetingInProgress || a.meetingEndedAt);

    // Plain http, or a link with a user name or password, leaves url unset instead of failing the
    // construction.
    for (const char *link :
        {"http://meet.example.com/a", "https://user@meet.example.com/a", "https://:secret@meet.example.com/a"}) {
        SCOPED_TRACE(link);
        event.meetURL = QUrl(QString::fromLatin1(link));
        EXPECT_FALSE(MeetingRecord(event).url);
    }
    event.meetURL.reset();
    event.title.clear();
    // No meeting url gives no url, and an empty title stays empty; no fallback title is stored.
    EXPECT_FALSE(MeetingRecord(event).url);
    EXPECT_TRUE(MeetingRecord(event).title.isEmpty());
}

TEST(MeetingGuide, DefaultsAndValidation)
{
    const QList<MeetingGuide> &guides = MeetingGuide::defaults();
    // There are two built-in guides with fixed ids. Each has four lines with no trailing newline,
    // no messages, and passes its own validation.
    ASSERT_EQ(guides.size(), 2);
    EXPECT_EQ(guides[0].id, QUuid(QStringLiteral("781D7F66-C908-45FA-AD6A-54B0BB031001")));
    EXPECT_EQ(guides[0].name, QStringLiteral("ソーシング面談"));
    EXPECT_EQ(guides[1].id, QUuid(QStringLiteral("781D7F66-C908-45FA-AD6A-54B0BB031002")));
    EXPECT_EQ(guides[1].name, QStringLiteral("営業初回"));
    for (const MeetingGuide &guide : guides) {
        EXPECT_EQ(guide.instructions.count(u'\n'), 3);
        EXPECT_FALSE(guide.instructions.endsWith(u'\n'));
        EXPECT_TRUE(guide.messages.isEmpty());
        EXPECT_FALSE(guide.validationMessage());
    }
    EXPECT_TRUE(guides[1].instructions.startsWith(QStringLiteral("目的: 相手の課題と導入条件を理解し")));
    EXPECT_TRUE(
        guides[0].instructions.endsWith(QStringLiteral("形式的なチェックより相手の説明に沿った深掘りを優先する。")));

    const QString nameMessage = QStringLiteral("ガイド名は1〜100文字で入力してください。");
    const QString instructionsMessage = QStringLiteral("指示文は1〜12,000文字で入力してください。");
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    struct Case {
        const char *name;
        QString guideName;
        QString instructions;
        std::optional<QString> message;
    };
    // Names must be 1 to 100 graphemes, so 100 flags pass. Leading spaces count toward the length,
    // making 10 + 91 = 101 fail, while a wholly blank name fails as blank. When both name and
    // instructions are invalid, only the name message is returned.
    const Case cases[] = {
        {"blank name", QStringLiteral(" \n\u3000"), QStringLiteral("i"), nameMessage},
        {"100 characters", QString(100, u'あ'), QStringLiteral("i"), std::nullopt},
        {"100 flags", flag.repeated(100), QStringLiteral("i"), std::nullopt},
        {"101 with leading blanks", QString(10, u' ') + QString(91, u'a'), QStringLiteral("i"), nameMessage},
        {"blank instructions", QStringLiteral("n"), QStringLiteral("\n\n"), instructionsMessage},
        {"12000 characters", QStringLiteral("n"), QString(12000, u'x'), std::nullopt},
        {"12001 characters", QStringLiteral("n"), QString(12001, u'x'), instructionsMessage},
        {"both invalid", QString(), QString(), nameMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((MeetingGuide {uuid(1), c.guideName, c.instructions, {}}.validationMessage()), c.message);
    }

    // Messages survive a round trip, but fresh() starts from a copy of the guide without them,
    // which then equals the built-in guide.
    MeetingGuide withMessages = guides[0];
    withMessages.messages = {{uuid(5), QStringLiteral("user"), QStringLiteral("もっと短く")}};
    EXPECT_EQ(decodeJson<MeetingGuide>(encodeJson(withMessages)), withMessages);
    EXPECT_TRUE(MeetingSupportState::fresh(withMessages).guide.messages.isEmpty());
    EXPECT_EQ(MeetingSupportState::fresh(withMessages).guide, guides[0]);

    const MeetingGuideProposal proposal {QStringLiteral("返答"), QStringLiteral("名前"), QStringLiteral("指示")};
    EXPECT_EQ(decodeJson<MeetingGuideProposal>(encodeJson(proposal)), proposal);
    // A proposal needs its instructions member, and a guide needs its messages member, even when
    // that list would be empty.
    EXPECT_THROW(decodeJson<MeetingGuideProposal>(R"({"reply":"r","name":"n"})"), JsonDecodeError);
    EXPECT_THROW(
        decodeJson<MeetingGuide>(R"({"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"n","instructions":"i"})"),
        JsonDecodeError);
}
