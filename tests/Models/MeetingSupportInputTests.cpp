/*
 * Tests for MeetingSupportInput::make, which builds the request for a meeting's AI support from a
 * MeetingRecord. make either returns nothing when there is nothing to send, returns an input with
 * new and recent segments, or throws MeetingAIError. Table-driven cases set up a record from the
 * fixtures, run make through outcome, and compare the error text, whether anything was sent, and
 * the ids of both segment lists. A second test checks the title cut, the cleared guide messages,
 * the previous report and the JSON body.
 */
#include "MeetingFixtures.h"

#include "Models/MeetingAIError.h"
#include "Models/MeetingSupportInput.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace MeetingFixtures;

// What make() gives, as the ids of the new and recent segments, or the error sentence.
struct Outcome {
    bool sent = false;
    QList<QUuid> fresh;
    QList<QUuid> recent;
    QString error;
};

// Folds make's three possible results into one value. An empty result means nothing is sent, an
// input gives its segment ids, and a thrown MeetingAIError gives its message. Other exceptions
// propagate.
Outcome outcome(const MeetingRecord &record)
{
    Outcome out;
    try {
        const auto input = MeetingSupportInput::make(record);
        out.sent = bool(input);
        if (input) {
            for (const MeetingSegment &s : input->newSegments)
                out.fresh.append(s.id);
            for (const MeetingSegment &s : input->recentSegments)
                out.recent.append(s.id);
        }
    } catch (const MeetingAIError &e) {
        out.error = e.message();
    }
    return out;
}

// The segment that addSegments adds as number n has id uuid(100 + n), so ids({1, 2}) names the
// first two segments.
QList<QUuid> ids(std::initializer_list<int> numbers)
{
    QList<QUuid> out;
    for (int n : numbers)
        out.append(uuid(100 + n));
    return out;
}

// Numbers new segments after the existing ones. With processed set, each one is marked as already
// analysed, so make can use it only as recent context, never as a new segment.
void addSegments(MeetingRecord &r, std::initializer_list<qsizetype> lengths, bool processed = false)
{
    for (qsizetype length : lengths) {
        const int n = int(r.segments.size()) + 1;
        r.segments.append(segment(n, text(length)));
        if (processed)
            r.support->processedIDs.insert(uuid(100 + n));
    }
}

// Gives the record a previous report and records analyzedNotes. When the notes equal analyzedNotes
// and no segment is new, make sends nothing.
void withReport(MeetingRecord &r, QString analyzedNotes)
{
    r.support->report = MeetingSupportReport{QStringLiteral("要約"), {}, {}, {}};
    r.support->analyzedNotes = std::move(analyzedNotes);
}

struct Case {
    const char *name;
    std::function<void(MeetingRecord &)> setUp;
    bool sent;
    QList<QUuid> fresh;
    QList<QUuid> recent;
    QString error;
};

TEST(MeetingSupportInput, WhatIsSentAndWhen)
{
    const QString notesError = MeetingAIError::notesTooLongText();
    const QString segmentError = MeetingAIError::segmentTooLongText();
    // The limits exercised are: notes up to 8,000 characters, 6,000 characters of new segments per
    // request, and at most 40 new segments. Segments are taken in order until the next one would
    // overflow: 3,000 + 2,000 = 5,000 fits, but adding 1,500 would reach 6,500. A segment over
    // 6,000 throws only if it is reached. With 4,000 then 3,000, taking stops at the second
    // segment, so the 7,000 one is never looked at.
    const Case cases[] = {
        {"no guide", [](MeetingRecord &r) { r.support.reset(); r.notes = QStringLiteral("メモ"); }, false, {}, {}, {}},
        {"first request carries no context", [](MeetingRecord &r) { addSegments(r, {10, 20}); }, true, ids({1, 2}), {}, {}},
        {"blank guide name",
         [](MeetingRecord &r) { r.support->guide.name = QStringLiteral(" \n"); },
         false, {}, {}, QStringLiteral("ガイド名は1〜100文字で入力してください。")},
        {"notes of 8,000", [](MeetingRecord &r) { r.notes = text(8000, u'あ'); }, true, {}, {}, {}},
        {"notes of 8,001", [](MeetingRecord &r) { r.notes = text(8001); }, false, {}, {}, notesError},
        {"one segment of exactly 6,000 goes alone", [](MeetingRecord &r) { addSegments(r, {6000, 1}); }, true, ids({1}), {}, {}},
        {"3,000 + 2,000 fit, 1,500 waits", [](MeetingRecord &r) { addSegments(r, {3000, 2000, 1500}); }, true, ids({1, 2}), {}, {}},
        {"5,000 then 7,000 throws", [](MeetingRecord &r) { addSegments(r, {5000, 7000}); }, false, {}, {}, segmentError},
        {"an oversized segment beyond the stop waits",
         [](MeetingRecord &r) { addSegments(r, {4000, 3000, 7000}); }, true, ids({1}), {}, {}},
        {"45 short segments: 40 go",
         [](MeetingRecord &r) {
             // Forty-five 5-character segments are far under the character budget, so the
             // 40-segment cap is what stops at segment 40.
             for (int i = 0; i < 45; ++i)
                 addSegments(r, {5});
         },
         true,
         [] {
             QList<QUuid> out;
             for (int n = 1; n <= 40; ++n)
                 out.append(uuid(100 + n));
             return out;
         }(),
         {}, {}},
        {"interim segments never go",
         [](MeetingRecord &r) {
             // Segment 2 is passed false as its last argument and is never sent, as new or as
             // recent context, even though it is marked processed.
             r.segments = {segment(1, QStringLiteral("確定"), true), segment(2, QStringLiteral("途中"), false)};
             r.support->processedIDs.insert(uuid(102));
         },
         true, ids({1}), {}, {}},
        {"nothing new with notes analysed", [](MeetingRecord &r) {
             // No unprocessed segment and notes equal to analyzedNotes means make sends nothing.
             addSegments(r, {10}, true);
             r.notes = QStringLiteral("メモ");
             withReport(r, QStringLiteral("メモ"));
         }, false, {}, {}, {}},
        {"a changed character of the notes is due", [](MeetingRecord &r) {
             // One changed character makes the notes differ from analyzedNotes, so a request goes
             // out. It has no new segments, and the processed segment rides along as recent
             // context.
             addSegments(r, {10}, true);
             r.notes = QStringLiteral("メモ!");
             withReport(r, QStringLiteral("メモ"));
         }, true, {}, ids({1}), {}},
        {"a report without analysed notes is due", [](MeetingRecord &r) {
             r.support->report = MeetingSupportReport{};
         }, true, {}, {}, {}},
        {"recent context: 2,000 characters from the end", [](MeetingRecord &r) {
             // Counting back from the newest processed segment: 500 + 600 + 800 = 1,900 fits in
             // 2,000, but adding 700 would make 2,600. So segments 2–4 become context, and segment
             // 5 goes as new.
             addSegments(r, {700, 800, 600, 500}, true);
             addSegments(r, {10});
             withReport(r, QString());
         }, true, ids({5}), ids({2, 3, 4}), {}},
        {"recent context: at most 6", [](MeetingRecord &r) {
             // Of eight processed segments, only the last six (3–8) are sent as recent context.
             addSegments(r, {1, 1, 1, 1, 1, 1, 1, 1}, true);
         }, true, {}, ids({3, 4, 5, 6, 7, 8}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = record();
        c.setUp(r);
        const Outcome o = outcome(r);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.sent, c.sent);
        EXPECT_EQ(o.fresh, c.fresh);
        EXPECT_EQ(o.recent, c.recent);
    }
}

TEST(MeetingSupportInput, FieldsAndBody)
{
    MeetingRecord r = record();
    // The title is 299 characters, then a thumbs-up with a skin-tone modifier (one grapheme), then
    // e with a combining accent (one grapheme): 301 graphemes in all. make keeps 300 and cuts only
    // whole graphemes, so the modifier stays attached.
    r.title = text(299) + QStringLiteral("👍🏽e\u0301");
    r.notes = QStringLiteral("メモ https://example.com/a");
    r.support->guide.messages = {{uuid(50), QStringLiteral("user"), QStringLiteral("相談")}};
    r.segments = {segment(1, QStringLiteral("前回")), segment(2, QStringLiteral("今回"))};
    // Segment 1 is processed and becomes recent context; segment 2 is the only new one.
    r.support->processedIDs = {uuid(101)};
    r.support->report = MeetingSupportReport{QStringLiteral("前の要約"), {}, {}, {}};

    const auto input = MeetingSupportInput::make(r);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->meetingID, r.id);
    EXPECT_EQ(UnicodeText::graphemeCount(input->title), 300);
    EXPECT_EQ(input->title, text(299) + QStringLiteral("👍🏽"));
    // The guide's messages are emptied before sending.
    EXPECT_TRUE(input->guide.messages.isEmpty());
    EXPECT_EQ(input->previous, r.support->report);

    const QByteArray body = encodeJson(*input);
    const JsonDocument document = JsonDocument::parse(body);
    const JsonObject o = document.root().toObject();
    EXPECT_EQ(o.string("personalNotes"), r.notes);
    EXPECT_EQ(o.object("previous").string("summary"), QStringLiteral("前の要約"));
    EXPECT_EQ(o.object("guide").array("messages").size(), 0u);
    const JsonObject fresh = JsonValue(*o.array("newSegments").begin()).toObject();
    EXPECT_EQ(fresh.string("id"), QStringLiteral("00000000-0000-4000-8000-000000000102"));
    EXPECT_EQ(fresh.number("timestamp"), 700000002.0);  // seconds since 2001
    EXPECT_EQ(o.array("recentSegments").size(), 1u);
    // The JSON keys come out in a fixed order, starting with meetingID and then title.
    EXPECT_TRUE(body.startsWith(R"({"meetingID":"00000000-0000-4000-8000-000000000001","title":)"));

    // With no previous report, the "previous" key is left out entirely rather than written as
    // null.
    r.support->report.reset();
    const QByteArray first = encodeJson(*MeetingSupportInput::make(r));
    EXPECT_FALSE(first.contains("\"previous\""));
}

} // namespace
