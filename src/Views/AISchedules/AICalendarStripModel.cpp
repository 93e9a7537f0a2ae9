/*
 * Turns cloud state into what the strip draws for one day: occurrences gathers every schedule's
 * instants inside the day's half-open interval, tiles formats each with its local time, status and
 * accessible name, and columnHeight sizes the day's column. Nothing is cached; each call works
 * only from its arguments.
 */
#include "Views/AISchedules/AICalendarStripModel.h"

#include "AI/RIRavedState.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

#include <algorithm>

namespace AICalendarStripModel {

QList<AIOccurrence> occurrences(Date day, const QList<AISchedule> &schedules, const CalendarContext &calendar)
{
    QList<AIOccurrence> out;
    const auto start = CalendarMath::startOfDay(day, calendar);
    // A day whose start or following start the calendar cannot compute yields no occurrences.
    if (!start)
        return out;
    const auto end = CalendarMath::addingDays(*start, 1, calendar);
    if (!end)
        return out;
    for (const AISchedule &schedule : schedules)
        for (const Date date : schedule.occurrences(DateInterval{*start, *end}))
            out.append(AIOccurrence{schedule, date});
    // stable_sort keeps occurrences at the same instant in schedule order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AIOccurrence &a, const AIOccurrence &b) { return a.date < b.date; });
    return out;
}

QString statusLine(const AIOccurrence &occurrence, const RIRavedState &state, Date now)
{
    // A matched run wins even for a paused schedule; without one, an instant equal to now counts
    // as past.
    if (const auto run = state.latestRun(occurrence.schedule.id, occurrence.date))
        return run->statusLabel();
    if (occurrence.schedule.isPaused)
        return QStringLiteral("一時停止");
    if (occurrence.date > now)
        return QStringLiteral("待機中");
    return QStringLiteral("結果未取得");
}

QList<Tile> tiles(Date day, const RIRavedState &state, Date now, const CalendarContext &calendar)
{
    QList<Tile> out;
    for (AIOccurrence &occurrence : occurrences(day, state.schedules, calendar)) {
        const QDateTime local = calendar.localDateTime(occurrence.date);
        Tile tile;
        tile.title = calendar.locale.toString(local.time(), QLocale::ShortFormat) + u' ' + occurrence.schedule.title;
        tile.status = statusLine(occurrence, state, now);
        tile.accessibleName = QStringLiteral("AI Schedule、") + occurrence.schedule.title + QStringLiteral("、")
            + calendar.locale.toString(local, QLocale::ShortFormat);
        tile.occurrence = std::move(occurrence);
        out.append(std::move(tile));
    }
    return out;
}

int columnHeight(qsizetype occurrenceCount, int tilesHeight, bool compact)
{
    if (occurrenceCount <= 0)
        return 0;
    const qsizetype limit = compact ? kCompactColumnHeightLimit : kColumnHeightLimit;
    // Example: 3 occurrences want 150, a 170-pixel body keeps 170, and the limit 110 caps it, the
    // rest scrolling; compact caps at 58.
    const qsizetype wanted = std::max<qsizetype>(occurrenceCount * kTileHeight, tilesHeight);
    return static_cast<int>(std::min(wanted, limit));
}

} // namespace AICalendarStripModel
