/*
 * Tests for MeetingRecord::applySupport, which merges an AI answer (MeetingSupportReport) into the
 * record's support state, and for the Correction::preservesContent check it relies on. A fixed
 * record has one earlier-cycle segment, two context segments, one new segment and one interim
 * segment. The input built from it and a valid answer are each altered per case. An answer is
 * accepted or rejected as a whole. A rejected answer throws MeetingAIError and leaves the record
 * exactly as it was. An accepted one replaces the report, stores passing corrections, marks sent
 * segments processed and records the notes as analysed.
 */
#include "MeetingFixtures.h"

#include "Models/MeetingAIError.h"
#include "Models/MeetingSupportInput.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace MeetingFixtures;
using Check = MeetingSupportReport::Check;
using Correction = MeetingSupportReport::Correction;

// Passed to applySupport as the current time; an accepted answer stamps updatedAt with it.
constexpr Date kNow{700000500};

// Segment 1 analysed in an earlier cycle; segments 2 and 3 recent context; 4 new; 5 interim.
MeetingRecord meeting()
{
    MeetingRecord r = record();
    r.notes = QStringLiteral("メモ");
    r.segments = {segment(1, QStringLiteral("前回の話")), segment(2, QStringLiteral("予算は100万円です")),
                  segment(3, QStringLiteral("導入は 4 月 1 日")), segment(4, QStringLiteral("担当は田中さんです")),
                  segment(5, QStringLiteral("途中"), false)};
    // analyzedNotes differs from notes and segment 4 is unprocessed, so make has something to send
    // for this record.
    r.support->processedIDs = {uuid(101), uuid(102), uuid(103)};
    r.support->report = MeetingSupportReport{QStringLiteral("前の要約"), {}, {}, {}};
    r.support->analyzedNotes = QStringLiteral("古いメモ");
    return r;
}

MeetingSupportInput inputFor(const MeetingRecord &r)
{
    // The result is dereferenced without a check, which relies on make returning an input for this
    // record.
    MeetingSupportInput input = *MeetingSupportInput::make(r);
    // Only 2 and 3 as context: 1 stays an earlier cycle's segment.
    input.recentSegments = {r.segments[1], r.segments[2]};
    return input;
}

// A valid answer: its check cites segment 2 (recent context) and its question cites segment 4
// (new), both segments that were sent.
MeetingSupportReport answer()
{
    MeetingSupportReport report;
    report.summary = QStringLiteral("新しい要約");
    report.checklist = {Check{QStringLiteral("予算"), Check::Status::confirmed, QStringLiteral("100万円"), {uuid(102)}}};
    report.questions = {{QStringLiteral("決裁者は？"), QStringLiteral("未確認"), {uuid(104)}}};
    return report;
}

// Returns the MeetingAIError message, or an empty string when the answer is accepted.
QString failure(MeetingRecord &r, const MeetingSupportReport &report, const MeetingSupportInput &input)
{
    try {
        r.applySupport(report, input, kNow);
    } catch (const MeetingAIError &e) {
        return e.message();
    }
    return {};
}

struct Case {
    const char *name;
    std::function<void(MeetingSupportReport &, MeetingSupportInput &, MeetingRecord &)> change;
    bool accepted;
};

TEST(MeetingSupportMerge, LimitsAndReferences)
{
    const auto repeat = [](auto item, int n) { return QList<decltype(item)>(n, item); };
    // The limits are: summary 4,000 characters, 20 checks, 3 questions, topic 200, detail and
    // reason 1,000, question 500, correction 6,000. Evidence may cite any final segment, even one
    // from an earlier cycle, but not an interim or unknown id. The number of corrections may not
    // exceed the number of segments sent. Each correction must target a sent segment and have a
    // non-empty text.
    const Case cases[] = {
        {"valid answer", [](auto &, auto &, auto &) {}, true},
        {"summary of 4,000", [](auto &a, auto &, auto &) { a.summary = text(4000, u'要'); }, true},
        {"summary of 4,001", [](auto &a, auto &, auto &) { a.summary = text(4001); }, false},
        {"20 checks", [&](auto &a, auto &, auto &) { a.checklist = repeat(a.checklist.first(), 20); }, true},
        {"21 checks", [&](auto &a, auto &, auto &) { a.checklist = repeat(a.checklist.first(), 21); }, false},
        {"3 questions", [&](auto &a, auto &, auto &) { a.questions = repeat(a.questions.first(), 3); }, true},
        {"4 questions", [&](auto &a, auto &, auto &) { a.questions = repeat(a.questions.first(), 4); }, false},
        {"topic of 200", [](auto &a, auto &, auto &) { a.checklist[0].topic = text(200); }, true},
        {"topic of 201", [](auto &a, auto &, auto &) { a.checklist[0].topic = text(201); }, false},
        {"detail of 1,001", [](auto &a, auto &, auto &) { a.checklist[0].detail = text(1001); }, false},
        {"question of 500", [](auto &a, auto &, auto &) { a.questions[0].text = text(500); }, true},
        {"question of 501", [](auto &a, auto &, auto &) { a.questions[0].text = text(501); }, false},
        {"reason of 1,001", [](auto &a, auto &, auto &) { a.questions[0].reason = text(1001); }, false},
        {"empty texts pass", [](auto &a, auto &, auto &) {
             a.summary.clear();
             a.checklist[0].topic.clear();
             a.questions[0].reason.clear();
         }, true},
        {"evidence from an earlier cycle", [](auto &a, auto &, auto &) { a.checklist[0].evidenceIDs = {uuid(101)}; }, true},
        {"evidence naming an interim segment", [](auto &a, auto &, auto &) { a.questions[0].evidenceIDs = {uuid(105)}; }, false},
        {"evidence naming an unknown id", [](auto &a, auto &, auto &) { a.checklist[0].evidenceIDs = {uuid(999)}; }, false},
        {"three corrections for three segments", [](auto &a, auto &, auto &) {
             // Three corrections match the three segments sent (two recent plus one new), so they
             // are within the limit.
             a.corrections = {{uuid(102), QStringLiteral("予算は100万円です。")}, {uuid(103), QStringLiteral("導入は 4 月 1 日")},
                              {uuid(104), QStringLiteral("担当は田中さんです。")}};
         }, true},
        {"four corrections for three segments", [](auto &a, auto &, auto &) {
             // Four corrections exceed the three segments sent, even though all of them name the
             // same sent segment.
             a.corrections = QList<Correction>(4, Correction{uuid(104), QStringLiteral("担当は田中さんです。")});
         }, false},
        {"correction of an earlier cycle's segment", [](auto &a, auto &, auto &) {
             // Segment 1 may be cited as evidence, but it was not sent this time, so it cannot be
             // corrected.
             a.corrections = {{uuid(101), QStringLiteral("前回の話。")}};
         }, false},
        {"no segments sent: any correction rejects", [](auto &a, auto &i, auto &) {
             // With nothing sent, the limit on corrections is zero.
             i.recentSegments.clear();
             i.newSegments.clear();
             a.corrections = {{uuid(104), QStringLiteral("担当は田中さんです。")}};
         }, false},
        {"empty correction", [](auto &a, auto &, auto &) { a.corrections = {{uuid(104), QString()}}; }, false},
        {"correction of 6,001", [](auto &a, auto &, auto &) { a.corrections = {{uuid(104), text(6001)}}; }, false},
        {"record of another meeting", [](auto &, auto &i, auto &) { i.meetingID = uuid(77); }, false},
        {"guide removed meanwhile", [](auto &, auto &, auto &r) { r.support.reset(); }, false},
        {"guide renamed meanwhile", [](auto &, auto &, auto &r) { r.support->guide.name = QStringLiteral("別名"); }, false},
        {"input guide with messages", [](auto &, auto &i, auto &) {
             i.guide.messages = {{uuid(60), QStringLiteral("user"), QStringLiteral("x")}};
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = meeting();
        MeetingSupportInput input = inputFor(r);
        MeetingSupportReport report = answer();
        c.change(report, input, r);
        // Kept to prove that a rejected answer changes nothing in the record.
        const MeetingRecord before = r;
        const QString error = failure(r, report, input);
        if (c.accepted) {
            EXPECT_EQ(error, QString());
            ASSERT_TRUE(r.support && r.support->report);
            EXPECT_EQ(r.support->report->summary, report.summary);
        } else {
            // This mirrors the four guide cases. A missing guide, another meeting's id, guide
            // messages in the input or a renamed guide all give guideChangedText. Every other
            // rejection gives reportRejectedText.
            const bool guideProblem = !r.support || input.meetingID != r.id || !input.guide.messages.isEmpty()
                                      || r.support->guide.name != input.guide.name;
            EXPECT_EQ(error, guideProblem ? MeetingAIError::guideChangedText() : MeetingAIError::reportRejectedText());
            EXPECT_EQ(r, before);
        }
    }
}

TEST(MeetingSupportMerge, AcceptedAnswerMovesTheStateForward)
{
    MeetingRecord r = meeting();
    r.notes = QStringLiteral("新しいメモ");
    const MeetingSupportInput input = inputFor(r);
    MeetingSupportReport report = answer();
    report.corrections = {
        {uuid(102), QStringLiteral("予算は100万円です。\n")},  // adds "。" and a line break: kept
        {uuid(103), QStringLiteral("導入は４月 1 日")},         // fullwidth digit: dropped
        {uuid(104), QStringLiteral("担当は田中さんです！")},
    };
    // A correction stored in an earlier cycle must survive the merge.
    r.support->corrections.insert(uuid(101), QStringLiteral("前回の話。"));

    r.applySupport(report, input, kNow);

    const MeetingSupportState &s = *r.support;
    EXPECT_EQ(s.report->summary, QStringLiteral("新しい要約"));
    // Corrections leave the report and go into the state's map keyed by segment id. The one for
    // 103 changes a digit to fullwidth, fails preservesContent and is dropped silently, yet the
    // answer is still accepted. That leaves 3 entries: 101, 102 and 104.
    EXPECT_TRUE(s.report->corrections.isEmpty());
    EXPECT_EQ(s.report->checklist, report.checklist);
    EXPECT_EQ(s.corrections.size(), 3);
    EXPECT_EQ(s.corrections.value(uuid(101)), QStringLiteral("前回の話。"));
    EXPECT_EQ(s.corrections.value(uuid(102)), QStringLiteral("予算は100万円です。\n"));
    EXPECT_EQ(s.corrections.value(uuid(104)), QStringLiteral("担当は田中さんです！"));
    // Segment 4, the new one, is now processed; interim segment 5 is not.
    EXPECT_EQ(s.processedIDs, (QSet<QUuid>{uuid(101), uuid(102), uuid(103), uuid(104)}));
    EXPECT_EQ(s.analyzedNotes, QStringLiteral("新しいメモ"));
    EXPECT_EQ(s.updatedAt, kNow);
}

TEST(MeetingSupportMerge, CorrectionsMayChangeOnlyBlanksAndSentenceMarks)
{
    // A correction may add, remove or change only blanks, line breaks and sentence marks. Digits
    // must keep their form and their grouping, so removing the space in "1 2" is rejected, while
    // removing spaces between words is not. U+FEFF does not count as a blank, and a correction
    // that is only a blank fails.
    const struct {
        const char *name;
        const char16_t *sent;
        const char16_t *corrected;
        bool kept;
    } cases[] = {
        {"adds a full stop and a line break", u"こんにちは", u"こんにちは。\n", true},
        {"re-punctuates", u"本当ですか!", u"本当ですか？", true},
        {"removes spaces and ideographic spaces", u"えー　それは そう", u"えーそれはそう", true},
        {"keeps a number", u"予算は 100 万円", u"予算は100万円。", true},
        {"fullwidth digit", u"予算は100万円", u"予算は１00万円", false},
        {"kana to kanji", u"かいぎ", u"会議", false},
        {"joins two numbers", u"1 2", u"12", false},
        {"splits a number", u"12", u"1、2", false},
        {"adds a word", u"はい", u"はいそうです", false},
        {"a single blank", u"はい", u" ", false},
        {"comma only", u"はい、", u"はい", true},
        {"adds an invisible no-break space", u"はい", u"は\uFEFFい", false},
        {"removes an invisible no-break space", u"は\uFEFFい。", u"はい。", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The id plays no part here; only the corrected text is compared with the sent text.
        const Correction correction{uuid(1), QString::fromUtf16(c.corrected)};
        EXPECT_EQ(correction.preservesContent(QString::fromUtf16(c.sent)), c.kept);
    }
}

// Corrections for one segment are applied in order. Each one that passes replaces the stored text,
// and a later one that fails leaves the earlier text in place.
TEST(MeetingSupportMerge, TheLaterPassingCorrectionOfASegmentIsStored)
{
    const struct {
        const char *name;
        QList<QString> texts;
        QString stored;
    } cases[] = {
        {"both pass", {QStringLiteral("担当は田中さんです？"), QStringLiteral("担当は田中さんです！")}, QStringLiteral("担当は田中さんです！")},
        {"the later one fails", {QStringLiteral("担当は田中さんです？"), QStringLiteral("担当は山田さんです")}, QStringLiteral("担当は田中さんです？")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = meeting();
        const MeetingSupportInput input = inputFor(r);
        MeetingSupportReport report = answer();
        for (const QString &text : c.texts)
            report.corrections.append({uuid(104), text});
        r.applySupport(report, input, kNow);
        EXPECT_EQ(r.support->corrections.value(uuid(104)), c.stored);
    }
}

// A correction of only a blank is dropped and the answer is still accepted. An empty correction
// text rejects the whole answer instead, as the "empty correction" case shows.
TEST(MeetingSupportMerge, ABlankCorrectionIsDroppedQuietly)
{
    MeetingRecord r = meeting();
    const MeetingSupportInput input = inputFor(r);
    MeetingSupportReport report = answer();
    report.corrections = {{uuid(104), QStringLiteral(" ")}};
    r.applySupport(report, input, kNow);
    EXPECT_TRUE(r.support->corrections.isEmpty());
    EXPECT_EQ(r.support->report->summary, report.summary);
}

} // namespace
