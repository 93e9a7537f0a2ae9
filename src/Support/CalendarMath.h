#pragma once

#include "Support/Date.h"

#include <QDate>
#include <QList>

#include <optional>

struct CalendarContext;

// Day arithmetic of the calendar grids and of everything that counts days. Weeks of the grids
// always start on Sunday, whatever the calendar's first weekday. A result is absent (or a list
// is empty) only when the calendar cannot form the date, e.g. for an invalid time zone.
namespace CalendarMath {

// The starts of the seven days of the Sunday-first week that contains the date.
QList<Date> daysInWeek(Date date, const CalendarContext &calendar);

// Exactly 42 cells, six Sunday-first weeks from the Sunday on or before the 1st of the date's
// month. A cell holds the start of its day when the day lies in the month, nothing otherwise.
QList<std::optional<Date>> monthGrid(Date date, const CalendarContext &calendar);

// The first instant of the day that contains the date.
std::optional<Date> startOfDay(Date date, const CalendarContext &calendar);
// The start of the day `days` calendar days after the day that contains the date.
std::optional<Date> startOfDay(Date date, int days, const CalendarContext &calendar);
// The first instant of the calendar day. Where midnight occurs twice it is the first midnight;
// where the clocks skip midnight it is the first time the day shows.
std::optional<Date> startOfDay(const QDate &day, const CalendarContext &calendar);

// The instant at which the calendar's clocks show the day and time. A time shown twice is its
// first occurrence; a time the clocks skip moves forward by the length of the gap.
std::optional<Date> dateOfWallClock(const QDate &day, const QTime &time, const CalendarContext &calendar);

// Calendar arithmetic keeping the wall-clock time (a day across a daylight-saving change is not
// 24 hours long); a wall-clock time that does not exist moves forward.
std::optional<Date> addingDays(Date date, int days, const CalendarContext &calendar);
std::optional<Date> addingMonths(Date date, int months, const CalendarContext &calendar);

// The day that contains the date, from its start to the start of the next day (half-open; 23 or
// 25 hours long on a day of a daylight-saving change).
std::optional<DateInterval> dayInterval(Date date, const CalendarContext &calendar);

// The month that contains the date, from the start of its first day to the start of the next
// month's first day (half-open).
std::optional<DateInterval> monthInterval(Date date, const CalendarContext &calendar);

bool isSameDay(Date a, Date b, const CalendarContext &calendar);

} // namespace CalendarMath
