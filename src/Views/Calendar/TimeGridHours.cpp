/*
 * Computes a day's shown interval from the calendar's start of day plus the firstHour and lastHour
 * offsets.
 */
#include "Views/Calendar/TimeGridHours.h"

#include "Support/CalendarMath.h"

std::optional<DateInterval> TimeGridHours::interval(Date day, const CalendarContext &calendar) const
{
    const auto dayStart = CalendarMath::startOfDay(day, calendar);
    if (!dayStart)
        return std::nullopt;
    // Below 24, the end is lastHour elapsed hours after the start of the day. From 24 on, it is
    // the next day's start, so the last hour of a 25-hour day is shown as well.
    const std::optional<Date> end = lastHour < 24 ? std::optional(dayStart->addingTimeInterval(lastHour * 3600.0))
                                                  : CalendarMath::startOfDay(*dayStart, 1, calendar);
    if (!end)
        return std::nullopt;
    const Date start = dayStart->addingTimeInterval(firstHour * 3600.0);
    // A firstHour of 10 with a lastHour of 8 gives nothing rather than an inverted interval.
    if (!(start < *end))
        return std::nullopt;
    return DateInterval {start, *end};
}

bool TimeGridHours::contains(Date date, Date day, const CalendarContext &calendar) const
{
    const auto shown = interval(day, calendar);
    return shown && shown->start <= date && date < shown->end;
}
