/*
 * Pure helpers for the transcript list: the text for an empty list, a segment's proposed wording
 * as far as it differs from the text, and the first row that differs between two segment lists,
 * which bounds re-measuring.
 */
#include "Views/Meeting/MeetingTranscriptModel.h"

#include "Models/MeetingRecord.h"

namespace MeetingTranscriptModel {

QString emptyText(MeetingCaptureState captureState)
{
    if (captureState != MeetingCaptureState::idle)
        return QStringLiteral("発言を待っています…");
    return QStringLiteral("文字起こしを始めると、会話がここに表示されます。");
}

std::optional<QString> correction(const QHash<QUuid, QString> &corrections, const MeetingSegment &segment)
{
    const auto found = corrections.constFind(segment.id);
    // A proposal equal to the current text counts as none, so the row gets no disclosure line and
    // no extra height.
    if (found == corrections.cend() || *found == segment.text)
        return std::nullopt;
    return *found;
}

qsizetype firstChange(const QList<MeetingSegment> &before, const QList<MeetingSegment> &after)
{
    const qsizetype common = std::min(before.size(), after.size());
    for (qsizetype i = 0; i < common; ++i) {
        const MeetingSegment &a = before.at(i);
        const MeetingSegment &b = after.at(i);
        // Id, timestamp and text are compared. A change in any other segment field is not reported
        // as a change.
        if (a.id != b.id || a.timestamp != b.timestamp || a.text != b.text)
            return i;
    }
    // Example: before has 3 rows, after has 5, and the first 3 match, giving 3. If after has only
    // 2 matching rows, the result is 2, and the list truncates to them.
    return before.size() == after.size() ? -1 : common;
}

} // namespace MeetingTranscriptModel
