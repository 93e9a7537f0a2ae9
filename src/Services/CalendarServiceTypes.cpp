/*
 * Gives the warning and error types their user-facing text and decides whether an event passes a
 * query's three filters.
 */
#include "Services/CalendarServiceTypes.h"

QString CalendarServiceWarning::backupPath() const
{
    if (const auto *corrupt = asCorruptData())
        return corrupt->backupPath;
    // The variant holds one of two alternatives, so when it is not CorruptData this pointer is the
    // UnsupportedVersion one and is never null.
    return asUnsupportedVersion()->backupPath;
}

QString CalendarServiceWarning::localizedDescription() const
{
    if (const auto *corrupt = asCorruptData())
        return QStringLiteral("保存済みのデータを復元できなかったため、空の状態で開始しました。元のデータは ")
            + corrupt->backupPath + QStringLiteral(" に退避しました。");
    const auto *unsupported = asUnsupportedVersion();
    return QStringLiteral("新しい形式（バージョン ") + QString::number(unsupported->version)
        + QStringLiteral("）のデータはこの版では開けません。空の状態で開始し、元のデータは ") + unsupported->backupPath
        + QStringLiteral(" に退避しました。");
}

bool CalendarEventQuery::matches(const CalendarEvent &event) const
{
    if (!includesGeneratedBusyBlocks && event.isGeneratedBusyBlock)
        return false;
    if (calendarIDs && !calendarIDs->contains(event.calendarID))
        return false;
    // Half-open overlap: an event ending at 10:00 does not match an interval starting at 10:00,
    // but one ending at 10:01 does.
    if (interval && !(event.start < interval->end && event.end > interval->start))
        return false;
    return true;
}

QString CalendarServiceError::localizedDescription() const
{
    return QStringLiteral("データを保存できませんでした。");
}
