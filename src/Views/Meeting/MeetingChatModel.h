#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct CalendarContext;
struct MeetingChatTurn;
struct MeetingRecord;
struct MeetingSummaryRequest;

// What the meeting chat panel derives from a record and its draft question. Pure.
namespace MeetingChatModel {

// The question limit counts Unicode scalar values of the draft as typed.
constexpr qsizetype kQuestionLimit = 4000;

// One entry of an answer's evidence: the notes or one transcript segment of the snapshot the
// answer was computed from.
struct Evidence {
    QString label;  // "メモ" or the segment's time
    QString text;
    bool operator==(const Evidence &) const = default;
};

// The record has notes (not only blanks) or a transcript segment.
bool hasContent(const MeetingRecord &record);
bool isTooLong(const QString &draft);
bool canSend(const MeetingRecord &record, const QString &draft, bool submitting, bool chatPending);
// The same for a record whose content (hasContent) is known.
bool canSend(bool hasContent, const QString &draft, bool submitting, bool chatPending);
QString placeholder(const MeetingRecord &record);
QString placeholder(bool hasContent);
QString tooLongText();
// "<time of asking> 時点の記録".
QString footer(const MeetingChatTurn &turn, const CalendarContext &calendar);
// Sources without repeats, in code-point order (segment ids before "notes").
QStringList sortedSources(QStringList sources);
// Each source resolved against the snapshot an answer was computed from: "notes" (any case) to
// its notes, a segment id (any case) to that segment's time and text; the rest is skipped.
QList<Evidence> resolve(const QStringList &sources, const MeetingSummaryRequest &snapshot,
                        const CalendarContext &calendar);
// The answer's sources, unique and in code-point order, resolved against the turn's snapshot;
// sources that name nothing there are skipped.
QList<Evidence> evidence(const MeetingChatTurn &turn, const CalendarContext &calendar);

} // namespace MeetingChatModel
