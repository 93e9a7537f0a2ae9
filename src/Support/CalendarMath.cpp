#include "Support/CalendarMath.h"

#include "Support/CalendarContext.h"

namespace CalendarMath {
namespace {

std::optional<Date> dateOf(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    return Date::fromQDateTime(dateTime);
}

std::optional<QDate> dayOf(Date date, const CalendarContext &calendar)
{
    const QDateTime local = calendar.localDateTime(date);
    if (!local.isValid())
        return std::nullopt;
    return local.date();
}

std::optional<Date> startOf(const QDate &day, const CalendarContext &calendar)
{
    if (!day.isValid())
        return std::nullopt;
    return dateOf(day.startOfDay(calendar.timeZone));
}

// The Sunday that begins the week of the day.
QDate sundayOf(const QDate &day)
{
    return day.addDays(-(day.dayOfWeek() % 7));
}

} // namespace

QList<Date> daysInWeek(Date date, const CalendarContext &calendar)
{
    QList<Date> days;
    const auto day = dayOf(date, calendar);
    if (!day)
        return days;
    const QDate sunday = sundayOf(*day);
    days.reserve(7);
    for (int offset = 0; offset < 7; ++offset)
        if (const auto start = startOf(sunday.addDays(offset), calendar))
            days.append(*start);
    return days;
}

QList<std::optional<Date>> monthGrid(Date date, const CalendarContext &calendar)
{
    QList<std::optional<Date>> cells(42);
    const auto day = dayOf(date, calendar);
    if (!day)
        return cells;
    const QDate first(day->year(), day->month(), 1);
    const QDate sunday = sundayOf(first);
    for (int offset = 0; offset < 42; ++offset) {
        const QDate cell = sunday.addDays(offset);
        if (cell.year() == first.year() && cell.month() == first.month())
            cells[offset] = startOf(cell, calendar);
    }
    return cells;
}

std::optional<Date> startOfDay(Date date, const CalendarContext &calendar)
{
    return startOfDay(date, 0, calendar);
}

std::optional<Date> startOfDay(Date date, int days, const CalendarContext &calendar)
{
    const auto day = dayOf(date, calendar);
    if (!day)
        return std::nullopt;
    return startOf(day->addDays(days), calendar);
}

// Moves by the difference Qt computes, so fractions of a millisecond survive the round trip.
template <typename Shift> std::optional<Date> shifted(Date date, const CalendarContext &calendar, Shift shift)
{
    const QDateTime local = calendar.localDateTime(date);
    if (!local.isValid())
        return std::nullopt;
    const QDateTime moved = shift(local);
    if (!moved.isValid())
        return std::nullopt;
    return date.addingTimeInterval(static_cast<double>(moved.toMSecsSinceEpoch() - local.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<Date> addingDays(Date date, int days, const CalendarContext &calendar)
{
    return shifted(date, calendar, [days](const QDateTime &local) { return local.addDays(days); });
}

std::optional<Date> addingMonths(Date date, int months, const CalendarContext &calendar)
{
    return shifted(date, calendar, [months](const QDateTime &local) { return local.addMonths(months); });
}

std::optional<DateInterval> monthInterval(Date date, const CalendarContext &calendar)
{
    const auto day = dayOf(date, calendar);
    if (!day)
        return std::nullopt;
    const QDate first(day->year(), day->month(), 1);
    const auto start = startOf(first, calendar);
    const auto end = startOf(first.addMonths(1), calendar);
    if (!start || !end)
        return std::nullopt;
    return DateInterval {*start, *end};
}

bool isSameDay(Date a, Date b, const CalendarContext &calendar)
{
    const auto dayA = dayOf(a, calendar);
    return dayA && dayA == dayOf(b, calendar);
}

} // namespace CalendarMath
