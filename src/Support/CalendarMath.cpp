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

qint64 offsetMSecsAt(const QTimeZone &zone, qint64 msecsSinceEpoch)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC))) * 1000;
}

// The instant (milliseconds since 1970) at which the zone's clocks show the day and time. A wall
// time that occurs twice (clocks set back) is its first occurrence; one that does not occur
// (clocks set forward) moves forward by the length of the gap, so 02:30 on a spring-forward night
// becomes 03:30. Qt 6.4 takes the second occurrence of a repeated midnight as the start of the
// day and moves gap times by twice the gap, which is why this does not go through QDateTime.
std::optional<qint64> instantOfWallClock(const QDate &day, const QTime &time, const QTimeZone &zone)
{
    if (!zone.isValid() || !day.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 wall = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    // A zone changes its offset at most once within two days: the offsets a day on either side
    // are the one before and the one after any change near this wall time.
    constexpr qint64 oneDay = 86'400'000;
    const qint64 before = offsetMSecsAt(zone, wall - oneDay);
    const qint64 after = offsetMSecsAt(zone, wall + oneDay);
    const qint64 early = wall - before;
    const qint64 late = wall - after;
    const bool earlyShows = offsetMSecsAt(zone, early) == before;
    const bool lateShows = offsetMSecsAt(zone, late) == after;
    if (earlyShows && lateShows)
        return std::min(early, late);
    if (lateShows)
        return late;
    // Shown with the earlier offset, or in a gap: the offset before the change carries it past.
    return early;
}

std::optional<Date> startOf(const QDate &day, const CalendarContext &calendar)
{
    const auto wallClockStart = dateOfWallClock(day, QTime(0, 0), calendar);
    if (!wallClockStart)
        return std::nullopt;
    const Date start = *wallClockStart;
    // A day the zone skipped altogether has no start of its own; Qt decides what it gets.
    if (dayOf(start, calendar) != day)
        return dateOf(day.startOfDay(calendar.timeZone));
    return start;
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

std::optional<Date> dateOfWallClock(const QDate &day, const QTime &time, const CalendarContext &calendar)
{
    const auto instant = instantOfWallClock(day, time, calendar.timeZone);
    if (!instant)
        return std::nullopt;
    return Date::fromSecondsSince1970(static_cast<double>(*instant) / 1000.0);
}

std::optional<DateInterval> dayInterval(Date date, const CalendarContext &calendar)
{
    const auto start = startOfDay(date, calendar);
    const auto end = start ? startOfDay(*start, 1, calendar) : std::nullopt;
    if (!end)
        return std::nullopt;
    return DateInterval {*start, *end};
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

// The same wall-clock time on the day the move gives. Moves by the difference in milliseconds, so
// fractions of a millisecond survive.
template <typename MoveDay> std::optional<Date> shifted(Date date, const CalendarContext &calendar, MoveDay moveDay)
{
    const QDateTime local = calendar.localDateTime(date);
    if (!local.isValid())
        return std::nullopt;
    const auto moved = instantOfWallClock(moveDay(local.date()), local.time(), calendar.timeZone);
    if (!moved)
        return std::nullopt;
    return date.addingTimeInterval(static_cast<double>(*moved - local.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<Date> addingDays(Date date, int days, const CalendarContext &calendar)
{
    return shifted(date, calendar, [days](const QDate &day) { return day.addDays(days); });
}

std::optional<Date> addingMonths(Date date, int months, const CalendarContext &calendar)
{
    return shifted(date, calendar, [months](const QDate &day) { return day.addMonths(months); });
}

std::optional<Date> startOfDay(const QDate &day, const CalendarContext &calendar)
{
    return startOf(day, calendar);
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
