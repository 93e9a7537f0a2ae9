/*
 * Pure helpers for the meeting chat panel: whether a question may be sent, what the field shows,
 * and how an answer's source ids become labelled passages of the snapshot the answer was computed
 * from.
 */
#include "Views/Meeting/MeetingChatModel.h"

#include "Models/MeetingRecord.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

#include <algorithm>

namespace MeetingChatModel {

bool hasContent(const MeetingRecord &record)
{
    return !record.notes.trimmed().isEmpty() || !record.segments.isEmpty();
}

bool isTooLong(const QString &draft)
{
    // Counts scalar values, not UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts once against the 4,000 limit.
    return UnicodeText::scalarCount(draft) > kQuestionLimit;
}

bool canSend(const MeetingRecord &record, const QString &draft, bool submitting, bool chatPending)
{
    return canSend(hasContent(record), draft, submitting, chatPending);
}

bool canSend(bool hasContent, const QString &draft, bool submitting, bool chatPending)
{
    // A whitespace-only draft never sends, and a draft over the limit stays blocked even when
    // everything else allows sending.
    return hasContent && !submitting && !chatPending && !draft.trimmed().isEmpty() && !isTooLong(draft);
}

QString placeholder(const MeetingRecord &record)
{
    return placeholder(hasContent(record));
}

QString placeholder(bool hasContent)
{
    return hasContent ? QStringLiteral("この会議について聞く…") : QStringLiteral("メモや文字起こしを追加すると質問できます");
}

QString tooLongText()
{
    return QStringLiteral("質問は4,000文字以内にしてください。");
}

QString footer(const MeetingChatTurn &turn, const CalendarContext &calendar)
{
    return SorvelDateFormatting::shortTime(turn.createdAt, calendar) + QStringLiteral(" 時点の記録");
}

QStringList sortedSources(QStringList sources)
{
    // Code-point order: UTF-16 order differs from it only above the surrogates, so compare the
    // UCS-4 forms.
    std::sort(sources.begin(), sources.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    // std::unique drops only adjacent equal strings, which after the sort means exact duplicates.
    // The comparison is case-sensitive, so two ids that differ only in case both stay.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    return sources;
}

QList<Evidence> resolve(const QStringList &sources, const MeetingSummaryRequest &snapshot,
                        const CalendarContext &calendar)
{
    QList<Evidence> out;
    for (const QString &source : sources) {
        // Lowering once lets "notes" and segment ids match in any case; each segment id is
        // compared in UuidText::lower's form.
        const QString lower = source.toLower();
        if (lower == QLatin1String("notes")) {
            out.append({QStringLiteral("メモ"), snapshot.notes});
            continue;
        }
        // The first segment with that id is used; a source that matches no segment adds nothing.
        const auto segment = std::find_if(snapshot.segments.cbegin(), snapshot.segments.cend(),
                                          [&](const MeetingSegment &s) { return UuidText::lower(s.id) == lower; });
        if (segment != snapshot.segments.cend())
            out.append({SorvelDateFormatting::shortTime(segment->timestamp, calendar), segment->text});
    }
    return out;
}

QList<Evidence> evidence(const MeetingChatTurn &turn, const CalendarContext &calendar)
{
    // A waiting or failed turn has no answer, so it has no evidence.
    if (!turn.answer)
        return {};
    return resolve(sortedSources(turn.answer->sources), turn.request, calendar);
}

} // namespace MeetingChatModel
