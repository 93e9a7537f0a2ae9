/*
 * Tests the behaviour of MeetingRecord beyond storage: when a record counts as ended and shows
 * minutes, how recording start and stop move its times, when a suggested title may replace the
 * title, how speech results merge into segments and segments into paragraphs, the plain-text
 * export, request ownership, and the checks on minutes and chat answers. The helpers in the
 * anonymous namespace build fixed records, segments, requests and answer JSON, so each table case
 * states only what differs. `outcome` turns the two decode exceptions into one comparable value,
 * which lets validation tables keep accepted, invalid and unreadable answers apart.
 */
#include "Models/MeetingAnswerValidationError.h"
#include "Models/MeetingRecord.h"
#include "Support/CalendarContext.h"
#include "Support/Json.h"
#include "Support/UuidText.h"

#include <gtest/gtest.h>

namespace {

// Builds a fixed UUID whose last group is n as 12 zero-padded decimal digits, so uuid(50) ends in
// 000000000050 and the same n always gives an equal id.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A record whose occurrenceKey is the upper-case text of its own eventID, which isStandalone
// reports as true. Its start and end are one second apart, and the recording-time test builds on
// that span.
MeetingRecord standalone()
{
    MeetingRecord r;
    r.id = uuid(1);
    r.eventID = uuid(2);
    r.occurrenceKey = UuidText::upper(r.eventID);
    r.start = Date(1000);
    r.end = Date(1001);
    return r;
}

// Same record as standalone(), but the occurrenceKey has the uid|number form, which isStandalone
// reports as false.
MeetingRecord ofGoogleEvent()
{
    MeetingRecord r = standalone();
    r.occurrenceKey = QStringLiteral("uid|979308200.0");
    return r;
}

// The static counter gives every call a new id (uuid(10001), uuid(10002) and so on) for the whole
// test program. Ids never collide between cases, but their values depend on call order, so tests
// compare against r.segments[i].id rather than a fixed uuid.
MeetingSegment seg(double at, QString text, MeetingAudioSource source = MeetingAudioSource::mixed, bool isFinal = true)
{
    static int n = 0;
    return MeetingSegment {uuid(10000 + ++n), source, Date(at), std::move(text), isFinal};
}

// Puts the segments into an otherwise empty record so transcriptParagraphs can run, and keeps only
// the texts so table cases compare plain string lists.
QStringList paragraphTexts(const QList<MeetingSegment> &segments)
{
    MeetingRecord r;
    r.segments = segments;
    QStringList texts;
    for (const MeetingSegment &p : r.transcriptParagraphs())
        texts.append(p.text);
    return texts;
}

// Every validation request shares the id uuid(50) and a title. Only notes and segments vary,
// because they decide which sources an answer may cite.
MeetingSummaryRequest requestWith(QString notes, QList<MeetingSegment> segments)
{
    MeetingSummaryRequest r;
    r.id = uuid(50);
    r.title = QStringLiteral("t");
    r.notes = std::move(notes);
    r.segments = std::move(segments);
    return r;
}

// The text goes into the JSON unescaped, so callers pass already escaped text, as in " \\n " for a
// newline. Each item also carries an unknown "extra" member, so accepted cases show that it does
// not cause rejection.
QString item(const QString &text, const QStringList &sources)
{
    QStringList quoted;
    for (const QString &s : sources)
        quoted.append(u'"' + s + u'"');
    return QStringLiteral(R"({"text":"%1","sources":[%2],"extra":1})").arg(text, quoted.join(u','));
}

// The defaults let minutes({}) produce three empty arrays, and the decisions or actions list can
// be filled alone.
QString minutes(const QStringList &points, const QStringList &decisions = {}, const QStringList &actions = {})
{
    return QStringLiteral(R"({"points":[%1],"decisions":[%2],"actions":[%3]})")
        .arg(points.join(u','), decisions.join(u','), actions.join(u','));
}

// invalid means the JSON was read but a content rule failed (MeetingAnswerValidationError).
// unreadable means the JSON itself or its shape could not be decoded (JsonDecodeError).
enum class Outcome { accepted, invalid, unreadable };

// Any other exception escapes and fails the test, so a case cannot be counted as accepted by
// mistake.
template <typename F> Outcome outcome(F &&decode)
{
    try {
        decode();
        return Outcome::accepted;
    } catch (const MeetingAnswerValidationError &) {
        return Outcome::invalid;
    } catch (const JsonDecodeError &) {
        return Outcome::unreadable;
    }
}

} // namespace

// A set recordingEndedAt makes the record ended, but meetingInProgress overrides it. showsMinutes
// needs a summary and no meeting in progress. At the end, hasEnded stays true with neither
// recordingEndedAt nor summary, so it does not rest only on recordingEndedAt.
TEST(MeetingRecordState, EndedMinutesAndTitle)
{
    MeetingRecord r = ofGoogleEvent();
    EXPECT_FALSE(r.hasEnded());
    r.recordingEndedAt = Date(5);
    EXPECT_TRUE(r.hasEnded());
    r.meetingInProgress = true;
    r.summary = MeetingSummary {};
    EXPECT_FALSE(r.hasEnded());
    EXPECT_FALSE(r.showsMinutes());
    r.meetingInProgress = false;
    EXPECT_TRUE(r.showsMinutes());
    r.summary.reset();
    r.recordingEndedAt.reset();
    EXPECT_TRUE(r.hasEnded());

    // A title of only a space, a newline and an ideographic space counts as blank and gets the
    // fallback title. A real title comes back untrimmed, spaces included.
    r.title = QStringLiteral(" \n\u3000");
    EXPECT_EQ(r.displayTitle(), QStringLiteral("無題の会議"));
    r.title = QStringLiteral(" 定例 ");
    EXPECT_EQ(r.displayTitle(), QStringLiteral(" 定例 "));
    EXPECT_TRUE(standalone().isStandalone());
    EXPECT_FALSE(ofGoogleEvent().isStandalone());
}

TEST(MeetingRecordState, RecordingTimesOfStandaloneAndCalendarMeetings)
{
    // Created from now to now + 1 s, recorded from t0 = now + 5 s.
    MeetingRecord r = standalone();
    // Set beforehand so the test can show that beginRecording clears it.
    r.meetingEndedAt = Date(1);
    // For a standalone record, start moves to the recording start and end keeps the one-second
    // length: 1005 and 1006.
    r.beginRecording(Date(1005));
    EXPECT_EQ(r.start, Date(1005));
    EXPECT_EQ(r.end, Date(1006));
    EXPECT_EQ(r.recordingStartedAt, Date(1005));
    EXPECT_EQ(r.meetingInProgress, true);
    EXPECT_FALSE(r.meetingEndedAt);
    // Finishing sets both end and recordingEndedAt to the stop time when it is after start.
    r.finishRecording(Date(1100));
    EXPECT_EQ(r.end, Date(1100));
    EXPECT_EQ(r.recordingEndedAt, Date(1100));
    // A second recording keeps the first start of 1005 and clears recordingEndedAt. The old end of
    // 1100 lies before the new start, so end moves to 1200 + 1 = 1201.
    r.beginRecording(Date(1200));
    EXPECT_EQ(r.start, Date(1005));
    EXPECT_FALSE(r.recordingEndedAt);
    EXPECT_EQ(r.end, Date(1201));
    // The user moved the end past the next recording start: it stays.
    r.end = Date(5000);
    r.beginRecording(Date(1300));
    EXPECT_EQ(r.end, Date(5000));
    // A stop right after the start keeps at least one second.
    r.finishRecording(Date(900));
    EXPECT_EQ(r.end, Date(1006));
    EXPECT_EQ(r.recordingEndedAt, Date(1006));

    // finishRecording without an earlier beginRecording leaves every member as it was.
    MeetingRecord never = standalone();
    never.finishRecording(Date(2000));
    EXPECT_EQ(never, standalone());

    // For a calendar-backed record, beginRecording only sets meetingInProgress and clears
    // meetingEndedAt. Start, end and the recording times stay untouched, and finishRecording then
    // changes nothing, not even meetingInProgress.
    MeetingRecord google = ofGoogleEvent();
    google.meetingEndedAt = Date(3);
    google.beginRecording(Date(2000));
    MeetingRecord expected = ofGoogleEvent();
    expected.meetingInProgress = true;
    EXPECT_EQ(google, expected);
    google.finishRecording(Date(3000));
    EXPECT_EQ(google, expected);
}

// The snapshot stands for the record as it was when the title was suggested. A suggestion applies
// only if the title is still empty (one space already blocks it), titleWasEdited is unset, and
// recordingEndedAt still equals the snapshot's.
TEST(MeetingRecordState, SuggestedTitles)
{
    MeetingRecord snapshot = standalone();
    snapshot.recordingEndedAt = Date(2000);
    struct Case {
        const char *name;
        std::function<void(MeetingRecord &)> change;
        bool applied;
    };
    const Case cases[] = {
        {"untitled and unchanged", [](MeetingRecord &) {}, true},
        {"typed a title", [](MeetingRecord &r) { r.title = QStringLiteral("x"); }, false},
        {"a single space", [](MeetingRecord &r) { r.title = QStringLiteral(" "); }, false},
        {"edited flag", [](MeetingRecord &r) { r.titleWasEdited = true; }, false},
        {"no recording end", [](MeetingRecord &r) { r.recordingEndedAt.reset(); }, false},
        {"a newer recording ended", [](MeetingRecord &r) { r.recordingEndedAt = Date(2500); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = snapshot;
        c.change(r);
        // Kept so a refused suggestion can be shown to leave every member of the record unchanged.
        const MeetingRecord before = r;
        EXPECT_EQ(r.applySuggestedTitle(QStringLiteral("提案"), snapshot), c.applied);
        if (c.applied) {
            EXPECT_EQ(r.title, QStringLiteral("提案"));
            // After applying, titleWasEdited stays unset; it does not become false.
            EXPECT_FALSE(r.titleWasEdited);
        } else {
            EXPECT_EQ(r, before);
        }
    }
}

// Results for one utterance id update a single segment. The text is replaced, spaces included, but
// the source and timestamp of the first result (mixed, 10) stay. Once the segment is final, a
// later final result such as "変更" is ignored.
TEST(MeetingRecordTranscript, MergesResultsByUtterance)
{
    MeetingRecord r = ofGoogleEvent();
    const QUuid a = uuid(1), b = uuid(2), c = uuid(3), d = uuid(4);
    r.updateTranscript(a, MeetingAudioSource::mixed, QStringLiteral(" こん"), Date(10), false);
    r.updateTranscript(a, MeetingAudioSource::system, QStringLiteral(" こんにち"), Date(11), false);
    r.updateTranscript(a, MeetingAudioSource::system, QStringLiteral(" こんにちは "), Date(12), true);
    r.updateTranscript(a, MeetingAudioSource::mixed, QStringLiteral("変更"), Date(13), true);
    ASSERT_EQ(r.segments.size(), 1);
    EXPECT_EQ(
        r.segments[0], (MeetingSegment {a, MeetingAudioSource::mixed, Date(10), QStringLiteral(" こんにちは "), true}));

    // Blank text for a new id adds no segment. A later blank final result for b leaves "前" in
    // place and still not final.
    r.updateTranscript(b, MeetingAudioSource::mixed, QStringLiteral("   \n"), Date(5), false);
    EXPECT_EQ(r.segments.size(), 1);
    r.updateTranscript(b, MeetingAudioSource::mixed, QStringLiteral("前"), Date(5), false);
    r.updateTranscript(b, MeetingAudioSource::mixed, QStringLiteral(" "), Date(5), true); // blank: no change
    // Segments are kept in timestamp order: b at 5 comes before a at 10. c and d share a's
    // timestamp 10 and follow it in arrival order.
    r.updateTranscript(c, MeetingAudioSource::mixed, QStringLiteral("同時1"), Date(10), true);
    r.updateTranscript(d, MeetingAudioSource::mixed, QStringLiteral("同時2"), Date(10), true);
    ASSERT_EQ(r.segments.size(), 4);
    EXPECT_EQ(r.segments[0].id, b);
    EXPECT_FALSE(r.segments[0].isFinal);
    EXPECT_EQ(r.segments[1].id, a);
    EXPECT_EQ(r.segments[2].id, c);
    EXPECT_EQ(r.segments[3].id, d);
}

// A paragraph grows while the gap to the previous non-blank segment is under 15 s, the source
// stays the same, and length limits allow it. Below 600 characters it always takes more; at 600 it
// never does. At 250 characters it stops after a sentence end such as 。 but not after a comma.
TEST(MeetingRecordTranscript, Paragraphs)
{
    using S = MeetingAudioSource;
    struct Case {
        const char *name;
        QList<MeetingSegment> segments;
        QStringList paragraphs;
    };
    // 599 and 250-character texts of one repeated letter, sitting just at the length limits the
    // cases test.
    const QString p599 = QString(599, u'あ');
    const QString p250 = QString(249, u'あ') + u'。';
    const QString p250comma = QString(249, u'あ') + u'、';
    // In the question case each gap is 14.5 s or less and the last one is only 2 s, so the split
    // before "b" comes from the paragraph having run 31 s and ending in "?", not from the gap. The
    // blank segment at 10 is skipped, so the gap counts from 0 to 20 and splits.
    const Case cases[] = {
        {"14.9 s apart merge", {seg(0, QStringLiteral("あ")), seg(14.9, QStringLiteral("い"))},
            {QStringLiteral("あい")}},
        {"15 s apart split", {seg(0, QStringLiteral("あ")), seg(15, QStringLiteral("い"))},
            {QStringLiteral("あ"), QStringLiteral("い")}},
        {"other source", {seg(0, QStringLiteral("あ")), seg(1, QStringLiteral("い"), S::system)},
            {QStringLiteral("あ"), QStringLiteral("い")}},
        {"599 characters take more", {seg(0, p599), seg(1, QStringLiteral("い"))}, {p599 + QStringLiteral("い")}},
        {"600 characters never", {seg(0, p599 + u'あ'), seg(1, QStringLiteral("い"))},
            {p599 + u'あ', QStringLiteral("い")}},
        {"250 ending a sentence", {seg(0, p250), seg(1, QStringLiteral("い"))}, {p250, QStringLiteral("い")}},
        {"250 ending with a comma", {seg(0, p250comma), seg(1, QStringLiteral("い。")), seg(2, QStringLiteral("う"))},
            {p250comma + QStringLiteral("い。"), QStringLiteral("う")}},
        {"31 s after a question",
            {seg(0, QStringLiteral("Why")), seg(14.5, QStringLiteral("so")), seg(29, QStringLiteral("not?")),
                seg(31, QStringLiteral("b"))},
            {QStringLiteral("Why so not?"), QStringLiteral("b")}},
        {"blank segments do not break the gap",
            {seg(0, QStringLiteral("あ")), seg(10, QStringLiteral("  ")), seg(20, QStringLiteral("い"))},
            {QStringLiteral("あ"), QStringLiteral("い")}},
        {"English words", {seg(0, QStringLiteral(" Hello ")), seg(1, QStringLiteral("world"))},
            {QStringLiteral("Hello world")}},
        {"comma first", {seg(0, QStringLiteral("Hello")), seg(1, QStringLiteral(", world"))},
            {QStringLiteral("Hello, world")}},
        {"opening parenthesis", {seg(0, QStringLiteral("(")), seg(1, QStringLiteral("word"))},
            {QStringLiteral("(word")}},
        {"Japanese then English", {seg(0, QStringLiteral("会議")), seg(1, QStringLiteral("Zoom"))},
            {QStringLiteral("会議Zoom")}},
        {"English then Japanese", {seg(0, QStringLiteral("Zoom")), seg(1, QStringLiteral("会議"))},
            {QStringLiteral("Zoom会議")}},
        {"accented first letter is not ASCII", {seg(0, QStringLiteral("a")), seg(1, QStringLiteral("e\u0301t\u00e9"))},
            {QStringLiteral("ae\u0301t\u00e9")}},
    };
    // Text joining: Latin words are trimmed and joined with one space, but no space goes before a
    // comma, after "(" or between Japanese and Latin text. "e" plus a combining accent is not an
    // ASCII letter, so no space goes before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraphTexts(c.segments), c.paragraphs);
    }

    // A paragraph keeps the id, source and time of its first segment and is final only if all are.
    MeetingRecord r;
    // The second segment is not final, so the merged paragraph is not final either. It keeps the
    // first segment's id and timestamp of 3.
    r.segments = {seg(3, QStringLiteral("あ")), seg(4, QStringLiteral("い"), MeetingAudioSource::mixed, false)};
    const QList<MeetingSegment> paragraphs = r.transcriptParagraphs();
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].id, r.segments[0].id);
    EXPECT_EQ(paragraphs[0].timestamp, Date(3));
    EXPECT_FALSE(paragraphs[0].isFinal);

    // Graphemes, not units: 300 flags are 600 units but 300 characters.
    const QString flags = QStringLiteral("\U0001F1EF\U0001F1F5").repeated(300);
    EXPECT_EQ(
        paragraphTexts({seg(0, flags), seg(1, QStringLiteral("あ"))}), QStringList {flags + QStringLiteral("あ")});
}

TEST(MeetingRecordExport, PlainText)
{
    // The context supplies the time zone and locale used for the date heading and the segment
    // times.
    const CalendarContext tokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    MeetingRecord r = ofGoogleEvent();
    r.title = QStringLiteral("週次定例");
    r.start = Date(700000000); // 05:26:40 on 9 March 2023 in Tokyo
    r.notes = QStringLiteral("メモ本文");
    // With no segments the transcript heading is still written, followed by nothing.
    EXPECT_EQ(r.plainText(tokyo), QStringLiteral("週次定例\n2023/3/9 5:26\n\nメモ\nメモ本文\n\n文字起こし（原文）\n"));

    // Each segment is written as its clock time in the context's zone, a label for its audio
    // source, then its text. The microphone segment gets a different label from the mixed one.
    r.segments = {seg(700000001, QStringLiteral("こんにちは")),
        seg(700000100, QStringLiteral("はい"), MeetingAudioSource::microphone)};
    // Guide 1 of the defaults is the one named 営業初回. The export prints that name and then the
    // guide's instructions.
    MeetingSupportState support = MeetingSupportState::fresh(MeetingGuide::defaults()[1]);
    support.guide.instructions = QStringLiteral("指示");
    MeetingSupportReport report;
    report.summary = QStringLiteral("まとめ");
    report.checklist
        = {{QStringLiteral("予算"), MeetingSupportReport::Check::Status::partial, QStringLiteral("未定"), {}},
            {QStringLiteral("時期"), MeetingSupportReport::Check::Status::confirmed, QStringLiteral("4月"), {}}};
    report.questions = {{QStringLiteral("決裁者は？"), QStringLiteral("未確認"), {}},
        {QStringLiteral("次回は？"), QStringLiteral("日程"), {}}};
    support.report = report;
    r.support = support;
    MeetingSummary minutes;
    minutes.content.points = {{QStringLiteral("要点1"), {}}, {QStringLiteral("要点2"), {}}};
    minutes.content.actions = {{QStringLiteral("宿題"), {}}};
    r.summary = minutes;
    // The checklist statuses become bracketed labels. An empty decisions list prints a placeholder
    // line, and the output ends without a trailing newline.
    EXPECT_EQ(r.plainText(tokyo),
        QStringLiteral("週次定例\n2023/3/9 5:26\n\nメモ\nメモ本文\n\n文字起こし（原文）\n"
                       "[5:26:41] 会議音声\nこんにちは\n\n[5:28:20] 自分のマイク\nはい\n\n"
                       "会議ガイド: 営業初回\n指示\n\n"
                       "AIによる整理（原文と照合してください）\nまとめ\n\n"
                       "確認状況\n[一部確認] 予算: 未定\n[確認済み] 時期: 4月\n\n"
                       "次に聞くこと\n決裁者は？\n理由: 未確認\n\n次回は？\n理由: 日程\n\n"
                       "議事録\n要点\n・要点1\n・要点2\n\n決定事項\n記録なし\n\nアクション\n・宿題"));
}

// A set workspaceID must equal the given workspace, and the connection is then not checked.
// Without a workspaceID, the connection must match. With neither set, belongsTo returns false even
// for matching values.
TEST(MeetingAnswers, Ownership)
{
    MeetingSummaryRequest r;
    r.workspaceID = QStringLiteral("W");
    r.connectionID = QStringLiteral("C");
    EXPECT_TRUE(r.belongsTo(QStringLiteral("W"), QStringLiteral("other")));
    EXPECT_FALSE(r.belongsTo(std::nullopt, QStringLiteral("C")));
    EXPECT_FALSE(r.belongsTo(QStringLiteral("X"), QStringLiteral("C")));
    r.workspaceID.reset();
    EXPECT_TRUE(r.belongsTo(QStringLiteral("X"), QStringLiteral("C")));
    EXPECT_TRUE(r.belongsTo(std::nullopt, QStringLiteral("C")));
    EXPECT_FALSE(r.belongsTo(QStringLiteral("X"), QStringLiteral("D")));
    r.connectionID.reset();
    EXPECT_FALSE(r.belongsTo(QStringLiteral("W"), QStringLiteral("C")));
}

TEST(MeetingAnswers, MinutesValidation)
{
    const MeetingSegment s = seg(0, QStringLiteral("a"));
    const QString id = UuidText::lower(s.id);
    const QString upper = UuidText::upper(s.id);
    const MeetingSummaryRequest withNotes = requestWith(QStringLiteral("メモ"), {s});
    const MeetingSummaryRequest blankNotes = requestWith(QStringLiteral(" \n"), {s});
    const QString ok = item(QStringLiteral("要点"), {id});
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    // Twelve copies of one item pass in points, but thirteen fail in decisions, so each list holds
    // at most 12 items.
    const QStringList twelve(12, ok);
    const QStringList thirteen(13, ok);
    QStringList hundredSources(100, id), hundredOne(101, id);
    struct Case {
        const char *name;
        QString output;
        const MeetingSummaryRequest *request;
        Outcome expected;
    };
    // Lengths count graphemes, so 1000 flags pass while 1001 letters fail. Sources must number 1
    // to 100. Segment ids match regardless of case, and "notes" in any case may be cited only when
    // the request's notes are not blank. A missing array is unreadable rather than invalid.
    const Case cases[] = {
        {"all empty", minutes({}), &withNotes, Outcome::accepted},
        {"missing actions", QStringLiteral(R"({"points":[],"decisions":[]})"), &withNotes, Outcome::unreadable},
        {"not JSON", QStringLiteral("議事録です"), &withNotes, Outcome::unreadable},
        {"12 items", minutes(twelve), &withNotes, Outcome::accepted},
        {"13 items", minutes({}, thirteen), &withNotes, Outcome::invalid},
        {"1000 flags", minutes({item(flag.repeated(1000), {id})}), &withNotes, Outcome::accepted},
        {"1001 characters", minutes({item(QString(1001, u'x'), {id})}), &withNotes, Outcome::invalid},
        {"blank text", minutes({item(QStringLiteral(" \\n "), {id})}), &withNotes, Outcome::invalid},
        {"no source", minutes({item(QStringLiteral("a"), {})}), &withNotes, Outcome::invalid},
        {"100 sources", minutes({item(QStringLiteral("a"), hundredSources)}), &withNotes, Outcome::accepted},
        {"101 sources", minutes({item(QStringLiteral("a"), hundredOne)}), &withNotes, Outcome::invalid},
        {"upper-case segment and NOTES", minutes({}, {}, {item(QStringLiteral("a"), {upper, QStringLiteral("NOTES")})}),
            &withNotes, Outcome::accepted},
        {"notes with blank notes", minutes({item(QStringLiteral("a"), {QStringLiteral("notes")})}), &blankNotes,
            Outcome::invalid},
        {"segment not in the request", minutes({item(QStringLiteral("a"), {UuidText::lower(uuid(999))})}), &withNotes,
            Outcome::invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { MeetingSummary::decode(c.output, *c.request, Date(9)); }), c.expected);
    }

    // Decoding keeps the text untrimmed and the sources exactly as written, duplicates and case
    // included. It stores the request and the given time, and starts with isEdited false.
    const MeetingSummary decoded
        = MeetingSummary::decode(minutes({item(QStringLiteral(" 前後に空白 "), {upper, upper})}), withNotes, Date(42));
    EXPECT_EQ(decoded.content.points[0].text, QStringLiteral(" 前後に空白 "));
    EXPECT_EQ(decoded.content.points[0].sources, (QStringList {upper, upper}));
    EXPECT_EQ(decoded.source, withNotes);
    EXPECT_EQ(decoded.generatedAt, Date(42));
    EXPECT_FALSE(decoded.isEdited);
}

// Chat answers differ from minutes: an answer may cite no sources at all. The length limit is 8000
// scalars, so 5000 flags, at two scalars each, make 10000 and fail even though they are only 5000
// graphemes.
TEST(MeetingAnswers, ChatValidation)
{
    const MeetingSegment s = seg(0, QStringLiteral("a"));
    // The request's notes are empty, so citing "notes" is invalid here.
    const MeetingSummaryRequest request = requestWith(QString(), {s});
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    struct Case {
        const char *name;
        QString output;
        Outcome expected;
    };
    const Case cases[] = {
        {"no sources", item(QStringLiteral("答え"), {}), Outcome::accepted},
        {"8000 scalars", item(QString(8000, u'x'), {}), Outcome::accepted},
        {"8001 scalars", item(QString(8001, u'x'), {}), Outcome::invalid},
        {"5000 flags", item(flag.repeated(5000), {}), Outcome::invalid},
        {"blank", item(QStringLiteral("  "), {}), Outcome::invalid},
        {"notes without notes", item(QStringLiteral("a"), {QStringLiteral("notes")}), Outcome::invalid},
        {"segment in upper case", item(QStringLiteral("a"), {UuidText::upper(s.id)}), Outcome::accepted},
        {"101 sources", item(QStringLiteral("a"), QStringList(101, UuidText::lower(s.id))), Outcome::invalid},
        {"without text", QStringLiteral(R"({"sources":[]})"), Outcome::unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { MeetingChatTurn::decode(c.output, request); }), c.expected);
    }
}
