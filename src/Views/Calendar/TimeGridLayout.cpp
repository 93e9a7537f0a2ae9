/*
 * Computes every rectangle the time grid draws. For each day column it selects the timed events
 * overlapping that day, gives their intervals to EventLayout for lanes, and clips each one to the
 * column's shown hours to get its frame. The drag preview and the current-time line are placed the
 * same way: by looking up the column, then taking elapsed minutes from the start of the shown
 * hours. Frames are in grid space, offset by the gutter's width, with a 3-point inset on each side
 * of a column.
 */
#include "Views/Calendar/TimeGridLayout.h"

#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/Calendar/TimeGridGeometry.h"
#include "Views/Parts/EventTitlePresentation.h"

#include <algorithm>
#include <vector>

namespace TimeGridLayout {
namespace {

double minutesBetween(Date from, Date to)
{
    return to.timeIntervalSince(from) / 60.0;
}

// The part of [start, end) within the shown interval: top and height in points, or nothing.
std::optional<std::pair<double, double>> clippedSpan(Date start, Date end, const DateInterval &shown)
{
    const Date s = std::max(start, shown.start);
    const Date e = std::min(end, shown.end);
    if (!(s < e))
        return std::nullopt;
    // The top is the clipped start's offset. The height is at least minimumBlockHeight: with hours
    // shown from 8:00, an event from 7:30 to 8:10 gets top 0 and height max(10, 22) = 22.
    return std::pair {minutesBetween(shown.start, s), std::max(minutesBetween(s, e), minimumBlockHeight)};
}

std::optional<qsizetype> columnOf(const QList<Date> &days, Date date, const CalendarContext &calendar)
{
    // Linear search: the first same-day column wins, and a date on no shown day gives nothing.
    for (qsizetype i = 0; i < days.size(); ++i)
        if (CalendarMath::isSameDay(days[i], date, calendar))
            return i;
    return std::nullopt;
}

double columnLeft(qsizetype index, double dayWidth)
{
    // With 100-point columns, index 2 starts at 60 + 200 = 260.
    return TimeGridMetrics::gutterWidth + dayWidth * static_cast<double>(index);
}

// Where the timed events that overlap the day strictly stand in the list, in list order.
std::vector<qsizetype> positionsForDay(const QList<DisplayedEvent> &events, Date day, const CalendarContext &calendar)
{
    std::vector<qsizetype> selected;
    const auto interval = CalendarMath::dayInterval(day, calendar);
    if (!interval)
        return selected;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const CalendarEvent &event = events[i].primary;
        // The comparisons are strict, so an event ending exactly at midnight gets no block on the
        // following day.
        if (!event.isAllDay && event.start < interval->end && event.end > interval->start)
            selected.push_back(i);
    }
    return selected;
}

} // namespace

double height(const TimeGridHours &hours)
{
    return std::max(hours.lastHour - hours.firstHour, 0) * TimeGridMetrics::hourHeight;
}

QList<TimeGridBlock> blocks(const QList<Date> &days, const QList<DisplayedEvent> &events, const TimeGridHours &hours,
    double dayWidth, const CalendarContext &calendar)
{
    QList<TimeGridBlock> result;
    std::vector<DateInterval> intervals;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const auto dayStart = CalendarMath::startOfDay(days[i], calendar);
        const auto shown = hours.interval(days[i], calendar);
        // A day whose start or shown hours the calendar cannot form gets no blocks, but the other
        // columns are still laid out.
        if (!dayStart || !shown)
            continue;
        // A dense week holds thousands of events: they are placed by their times alone, and each
        // is copied once, into its block.
        const std::vector<qsizetype> positions = positionsForDay(events, days[i], calendar);
        // Cleared and refilled for each column, so index k matches positions[k] and placed[k].
        intervals.clear();
        for (const qsizetype position : positions)
            intervals.push_back(DateInterval {events[position].primary.start, events[position].primary.end});
        // Lanes come from the whole day's overlaps, before clipping, so an event outside the shown
        // hours still counts toward laneCount.
        const std::vector<EventLayout::Placement> placed = EventLayout::placements(intervals);
        for (size_t k = 0; k < positions.size(); ++k) {
            const auto span = clippedSpan(intervals[k].start, intervals[k].end, *shown);
            if (!span)
                continue;
            const EventLayout::Placement &p = placed[k];
            // A 100-point column with laneCount 3, lane 1 and laneSpan 1 gives a lane width of
            // 33.3, a block x of column left + 36.3, and a width of 27.3.
            const double laneWidth = dayWidth / std::max(p.laneCount, 1);
            const double width = std::max(laneWidth * p.laneSpan - 6, 1.0);
            const QRectF frame(columnLeft(i, dayWidth) + laneWidth * p.lane + 3, span->first + 2, width, span->second);
            result.append(TimeGridBlock {EventLayout {events[positions[k]], p.lane, p.laneCount, p.laneSpan},
                *dayStart, static_cast<int>(i), frame});
        }
    }
    return result;
}

std::optional<TimeGridPreview> preview(const QList<Date> &days, const QList<DisplayedEvent> &events,
    const std::optional<TimeGridDrag> &drag, const TimeGridHours &hours, double dayWidth,
    const CalendarContext &calendar)
{
    if (!drag)
        return std::nullopt;
    const DateInterval &interval = drag->interval();
    const auto column = columnOf(days, interval.start, calendar);
    if (!column)
        return std::nullopt;
    // Only the start day's column is used: an interval running past the shown end is cut at the
    // bottom, and one starting on an unshown day gives no preview.
    const auto shown = hours.interval(days[*column], calendar);
    if (!shown)
        return std::nullopt;
    const auto span = clippedSpan(interval.start, interval.end, *shown);
    if (!span)
        return std::nullopt;

    // A create keeps this title, and so does a move or resize whose event is not in the list.
    QString title = QStringLiteral("(タイトルなし)");
    if (const auto eventID = drag->eventID()) {
        const auto found = std::find_if(events.cbegin(), events.cend(),
            [&eventID](const DisplayedEvent &event) { return event.id() == *eventID; });
        if (found != events.cend())
            title = EventTitlePresentation::title(found->primary);
    }
    // The times come from the whole interval, not the clipped span, so the text shows the real end
    // even when the frame is cut.
    const QString timeText = SorvelDateFormatting::format(interval.start, u"H:mm", calendar) + QStringLiteral(" – ")
        + SorvelDateFormatting::format(interval.end, u"H:mm", calendar);
    return TimeGridPreview {
        QRectF(columnLeft(*column, dayWidth) + 3, span->first + 2, std::max(dayWidth - 6, 1.0), span->second),
        std::move(title), timeText};
}

std::optional<TimeGridNowIndicator> nowIndicator(
    const QList<Date> &days, Date now, const TimeGridHours &hours, double dayWidth, const CalendarContext &calendar)
{
    const auto column = columnOf(days, now, calendar);
    // Checks that now lies within its own day's shown hours, which also ensures the interval read
    // below exists.
    if (!column || !hours.contains(now, now, calendar))
        return std::nullopt;
    const auto shown = hours.interval(now, calendar);
    const double y = minutesBetween(shown->start, now);
    const double x = columnLeft(*column, dayWidth);
    // The line is 2 points high across the column. The 7-point dot is centred at (x + 0.5, y + 1),
    // the line's left end.
    return TimeGridNowIndicator {QRectF(x, y, dayWidth, 2), QRectF(x - 3, y - 2.5, 7, 7)};
}

} // namespace TimeGridLayout
