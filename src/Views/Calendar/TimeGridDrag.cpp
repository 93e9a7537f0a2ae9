/*
 * Turns the pointer distances of a drag into proposed intervals and answers a drag's event. With
 * 60 points per hour, one point is one minute, so a height divides into 15-point slots.
 */
#include "Views/Calendar/TimeGridDrag.h"

#include "Support/CalendarMath.h"
#include "Views/Calendar/TimeGridHours.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole slots in a vertical distance.
double slotSteps(double height)
{
    // A height of 22 points is 1.47 slots and rounds to 1; 23 points is 1.53 slots and rounds to
    // 2.
    return std::round(height / TimeGridMetrics::hourHeight * 60.0 / 15.0);
}

} // namespace

std::optional<QUuid> TimeGridDrag::eventID() const
{
    // A create stores a default QUuid, which is hidden here instead of being answered as an ID.
    if (m_kind == Kind::create)
        return std::nullopt;
    return m_eventID;
}

namespace TimeGridDragMath {

DateInterval createInterval(Date anchor, Date current)
{
    return DateInterval {std::min(anchor, current),
        std::max(anchor, current).addingTimeInterval(TimeGridMetrics::slotSeconds)};
}

DateInterval resizedInterval(const DateInterval &interval, QSizeF translation)
{
    const Date proposed = interval.end.addingTimeInterval(slotSteps(translation.height()) * TimeGridMetrics::slotSeconds);
    const Date shortest = interval.start.addingTimeInterval(TimeGridMetrics::minimumIntervalSeconds);
    // A 9:00–9:30 event dragged up 40 points moves its end by −3 slots to 8:45, which is clamped
    // to 9:15.
    return DateInterval {interval.start, std::max(proposed, shortest)};
}

DateInterval movedInterval(
    const DateInterval &interval, QSizeF translation, double dayWidth, const CalendarContext &calendar)
{
    // A horizontal drag of 1.6 column widths rounds to 2 days.
    const int days = static_cast<int>(std::round(translation.width() / dayWidth));
    const double minutes = slotSteps(translation.height()) * 15.0;
    // Days first (same wall-clock time), then the minutes as elapsed time.
    const auto shifted = CalendarMath::addingDays(interval.start, days, calendar);
    // If addingDays fails, neither the days nor the minutes are applied.
    const Date start = shifted ? shifted->addingTimeInterval(minutes * 60.0) : interval.start;
    return DateInterval {start, start.addingTimeInterval(interval.duration())};
}

} // namespace TimeGridDragMath
