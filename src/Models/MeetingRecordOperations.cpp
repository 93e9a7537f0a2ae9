// The pure operations of a meeting record: its state, recording times, suggested titles, the
// transcript merge and paragraphs, and the text export.

#include "Models/MeetingRecord.h"

#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Paragraph thresholds: a pause of 15 s since the last taken segment always breaks; 600 characters
// always break; after a sentence end, 30 s since the paragraph's first segment or 240 characters
// also break. Characters here are grapheme clusters.
constexpr double kParagraphGap = 15;
constexpr double kSentenceParagraphSpan = 30;
constexpr qsizetype kParagraphLimit = 600;
constexpr qsizetype kSentenceParagraphLimit = 240;

// True for an empty view as well, which is why the caller rejects empty clusters first.
bool isAsciiCluster(QStringView cluster)
{
    return std::all_of(cluster.begin(), cluster.end(), [](QChar c) { return c.unicode() < 128; });
}

// From the end, the previous boundary is the start of the last grapheme cluster; on failure (a
// negative position) the whole view is returned, so an empty text gives an empty cluster.
QStringView lastCluster(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? text : text.mid(start);
}

QStringView firstCluster(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    const qsizetype end = finder.toNextBoundary();
    return end < 0 ? text : text.first(end);
}

// English words are joined with a space; Japanese text, punctuation first or an opening bracket or
// quote last are joined directly.
bool joinsWithSpace(QStringView paragraph, QStringView next)
{
    // Looks only at the clusters at the seam. For example, "hello" and "world" join as "hello
    // world", and "word." and "Next" join as "word. Next". "会議" and "です" join directly because
    // they are not ASCII. "(" and "a" join as "(a", and "done" and "," as "done,", because the
    // next text must begin with a letter or digit.
    const QStringView last = lastCluster(paragraph);
    const QStringView first = firstCluster(next);
    if (last.isEmpty() || first.isEmpty() || !isAsciiCluster(last) || !isAsciiCluster(first))
        return false;
    static const QString opening = QStringLiteral("([{\"'");
    if (last.size() == 1 && opening.contains(last.front()))
        return false;
    return std::all_of(first.begin(), first.end(),
        [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); });
}

bool endsSentence(QStringView text)
{
    static const QString ends = QStringLiteral("。！？.!?");
    // Only the last UTF-16 unit is checked, so text ending in a space or a closing quote does not
    // count as a sentence end.
    return !text.isEmpty() && ends.contains(text.back());
}

// A paragraph being built, with a cached character count: counting graphemes is costly, and a
// count plus the units added since is an upper bound that usually settles the limits.
struct Paragraph {
    MeetingSegment segment;
    qsizetype knownCount = 0;
    qsizetype countedLength = 0;

    // Each grapheme takes at least one UTF-16 unit. So the unit count, and the cached count plus
    // the units appended since it was taken, are both upper bounds. Only when both reach the limit
    // are the graphemes counted again and cached. For example, 200 graphemes counted at 210 units,
    // with 250 units now, bounds the text at 240 graphemes, so a limit of 600 is answered false
    // without counting.
    bool hasAtLeast(qsizetype characters)
    {
        const QString &text = segment.text;
        if (text.size() < characters)
            return false;
        if (knownCount + (text.size() - countedLength) < characters)
            return false;
        knownCount = UnicodeText::graphemeCount(text);
        countedLength = text.size();
        return knownCount >= characters;
    }
};

QString timeOfDay(Date date, const CalendarContext &calendar)
{
    return SorvelDateFormatting::formatTemplate(date, u"Hms", calendar);
}

// The trailing empty return covers values outside the three enumerators.
QString sourceLabel(MeetingAudioSource source)
{
    switch (source) {
    case MeetingAudioSource::system:
        return QStringLiteral("PC音声");
    case MeetingAudioSource::microphone:
        return QStringLiteral("自分のマイク");
    case MeetingAudioSource::mixed:
        return QStringLiteral("会議音声");
    }
    return {};
}

QString statusLabel(MeetingSupportReport::Check::Status status)
{
    switch (status) {
    case MeetingSupportReport::Check::Status::unconfirmed:
        return QStringLiteral("未確認");
    case MeetingSupportReport::Check::Status::partial:
        return QStringLiteral("一部確認");
    case MeetingSupportReport::Check::Status::confirmed:
        return QStringLiteral("確認済み");
    }
    return {};
}

} // namespace

// Matches MeetingSchedule::key for events of the built-in calendar, which is the event id in upper
// case.
bool MeetingRecord::isStandalone() const
{
    return occurrenceKey == UuidText::upper(eventID);
}

// An explicit flag wins. Without it, minutes or a finished recording mean the meeting has ended.
bool MeetingRecord::hasEnded() const
{
    if (meetingInProgress)
        return !*meetingInProgress;
    return summary.has_value() || recordingEndedAt.has_value();
}

QString MeetingRecord::displayTitle() const
{
    if (title.trimmed().isEmpty())
        return QStringLiteral("無題の会議");
    return title;
}

// Every record is marked in progress and loses its end time. Only a standalone record also moves
// its times. Its first start sets start, a restart clears the recording end, and end is pushed to
// at least 1 s after the start. For example, an end of 10:00:00 and a recording at 10:05:00 give
// an end of 10:05:01.
void MeetingRecord::beginRecording(Date at)
{
    meetingInProgress = true;
    meetingEndedAt.reset();
    if (!isStandalone())
        return;
    if (!recordingStartedAt) {
        start = at;
        recordingStartedAt = at;
    }
    recordingEndedAt.reset();
    if (at.addingTimeInterval(1) >= end)
        end = at.addingTimeInterval(1);
}

// Does nothing for a record that is not standalone or was never recorded, and leaves
// meetingInProgress unchanged. The end is at least 1 s after start: a stop at the start instant
// gives start + 1 s.
void MeetingRecord::finishRecording(Date at)
{
    if (!isStandalone() || !recordingStartedAt)
        return;
    end = std::max(start.addingTimeInterval(1), at);
    recordingEndedAt = end;
}

// basedOn is the record as it was when the title was requested. A recording that ended again since
// then has a different end, so the stale suggestion is refused. A title of only spaces also blocks
// the suggestion, because emptiness is tested without trimming.
bool MeetingRecord::applySuggestedTitle(const QString &suggested, const MeetingRecord &basedOn)
{
    if (!title.isEmpty() || titleWasEdited.value_or(false) || !recordingEndedAt
        || recordingEndedAt != basedOn.recordingEndedAt)
        return false;
    title = suggested;
    return true;
}

void MeetingRecord::updateTranscript(
    const QUuid &segmentID, MeetingAudioSource source, const QString &text, Date at, bool isFinal)
{
    // A blank result is ignored even when it would update an interim segment.
    if (text.trimmed().isEmpty())
        return;
    const auto existing = std::find_if(
        segments.begin(), segments.end(), [&segmentID](const MeetingSegment &s) { return s.id == segmentID; });
    // Only text and finality change for a known id. The first result's time stamp and source stay,
    // so the order needs no repair.
    if (existing != segments.end()) {
        if (!existing->isFinal) {
            existing->text = text;
            existing->isFinal = isFinal;
        }
        return;
    }
    const MeetingSegment segment {segmentID, source, at, text, isFinal};
    const auto earlier = [](const MeetingSegment &a, const MeetingSegment &b) { return a.timestamp < b.timestamp; };
    // A sorted transcript takes the new segment after every segment that is not later, which is
    // where a stable sort would put it; an unsorted one (an odd file) is sorted whole.
    if (std::is_sorted(segments.cbegin(), segments.cend(), earlier)) {
        segments.insert(std::upper_bound(segments.cbegin(), segments.cend(), segment, earlier), segment);
    } else {
        segments.append(segment);
        std::stable_sort(segments.begin(), segments.end(), earlier);
    }
}

// The pause is measured from the last segment taken. The 30 s span is measured from the
// paragraph's first segment. For example, a paragraph begun at 10:00:00 and ending in "。", with
// the last segment at 10:00:25, breaks before a segment at 10:00:31: the pause is 6 s, but the
// span is 31 s.
QList<MeetingSegment> MeetingRecord::transcriptParagraphs() const
{
    std::vector<Paragraph> paragraphs;
    std::optional<Date> lastTaken;
    for (const MeetingSegment &segment : segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        bool startsParagraph = paragraphs.empty();
        if (!startsParagraph) {
            Paragraph &p = paragraphs.back();
            // lastTaken is set at the end of every iteration that adds to a paragraph, so it is
            // set whenever paragraphs is not empty.
            const double gap = segment.timestamp.timeIntervalSince(*lastTaken);
            startsParagraph = segment.source != p.segment.source || gap >= kParagraphGap
                || p.hasAtLeast(kParagraphLimit)
                || (endsSentence(p.segment.text)
                    && (segment.timestamp.timeIntervalSince(p.segment.timestamp) >= kSentenceParagraphSpan
                        || p.hasAtLeast(kSentenceParagraphLimit)));
        }
        if (startsParagraph) {
            Paragraph p;
            p.segment = segment;
            p.segment.text = text;
            paragraphs.push_back(std::move(p));
        } else {
            Paragraph &p = paragraphs.back();
            if (joinsWithSpace(p.segment.text, text))
                p.segment.text += u' ';
            p.segment.text += text;
            // A paragraph keeps the id, source and time of its first segment, and is final only
            // when every merged segment is.
            p.segment.isFinal = p.segment.isFinal && segment.isFinal;
        }
        lastTaken = segment.timestamp;
    }
    QList<MeetingSegment> out;
    out.reserve(static_cast<qsizetype>(paragraphs.size()));
    for (Paragraph &p : paragraphs)
        out.append(std::move(p.segment));
    return out;
}

QString MeetingRecord::plainText(const CalendarContext &calendar) const
{
    // The raw title is used, not displayTitle. The notes and transcript headings appear even when
    // their content is empty.
    QString text = title + u'\n' + SorvelDateFormatting::formatTemplate(start, u"yMdHm", calendar);
    text += QStringLiteral("\n\nメモ\n") + notes;
    text += QStringLiteral("\n\n文字起こし（原文）\n");
    const QList<MeetingSegment> paragraphs = transcriptParagraphs();
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const MeetingSegment &p = paragraphs[i];
        if (i > 0)
            text += QStringLiteral("\n\n");
        // Each paragraph is headed by its first segment's time of day and source label.
        text += u'[' + timeOfDay(p.timestamp, calendar) + QStringLiteral("] ") + sourceLabel(p.source) + u'\n' + p.text;
    }
    if (support) {
        text += QStringLiteral("\n\n会議ガイド: ") + support->guide.name + u'\n' + support->guide.instructions;
        // The guide is printed whenever support exists; the AI report sections appear only once a
        // report has been stored.
        if (const auto &report = support->report) {
            text += QStringLiteral("\n\nAIによる整理（原文と照合してください）\n") + report->summary;
            text += QStringLiteral("\n\n確認状況\n");
            for (qsizetype i = 0; i < report->checklist.size(); ++i) {
                const auto &check = report->checklist[i];
                if (i > 0)
                    text += u'\n';
                text += u'[' + statusLabel(check.status) + QStringLiteral("] ") + check.topic + QStringLiteral(": ")
                    + check.detail;
            }
            text += QStringLiteral("\n\n次に聞くこと\n");
            for (qsizetype i = 0; i < report->questions.size(); ++i) {
                const auto &question = report->questions[i];
                if (i > 0)
                    text += QStringLiteral("\n\n");
                text += question.text + QStringLiteral("\n理由: ") + question.reason;
            }
        }
    }
    // The minutes are exported whenever they exist, even if the meeting is marked in progress.
    if (summary)
        text += QStringLiteral("\n\n議事録\n") + summary->plainText();
    return text;
}
