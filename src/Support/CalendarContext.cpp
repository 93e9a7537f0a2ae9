/*
 * Builds calendar contexts from the system or from named zones and locales, and converts Date
 * instants to local date-times, days and weekdays in the context's zone.
 */
#include "Support/CalendarContext.h"

#include "Support/CalendarMath.h"

CalendarContext CalendarContext::current()
{
    CalendarContext context;
    context.timeZone = QTimeZone::systemTimeZone();
    context.locale = QLocale::system();
    // Qt's Sunday is 7 and 7 % 7 + 1 gives 1; Qt's Monday 1 gives 2.
    context.firstWeekday = weekdayFromQt(context.locale.firstDayOfWeek());
    return context;
}

CalendarContext CalendarContext::make(const QByteArray &timeZoneID, const QString &localeName, int firstWeekday)
{
    CalendarContext context;
    context.timeZone = QTimeZone(timeZoneID);
    context.locale = QLocale(localeName);
    context.firstWeekday = firstWeekday;
    return context;
}

QDateTime CalendarContext::localDateTime(Date date) const
{
    return date.toQDateTime().toTimeZone(timeZone);
}

QDate CalendarContext::localDay(Date date) const
{
    return localDateTime(date).date();
}

Date CalendarContext::date(const QDate &day, const QTime &time) const
{
    return Date::fromQDateTime(QDateTime(day, time, timeZone));
}

// Falls back to Qt's start of the local day only when CalendarMath gives no result.
Date CalendarContext::startOfDay(Date date) const
{
    // One rule for day starts (a repeated midnight counts from its first occurrence).
    return CalendarMath::startOfDay(date, *this).value_or(Date::fromQDateTime(localDay(date).startOfDay(timeZone)));
}

int CalendarContext::weekday(Date date) const
{
    return weekdayFromQt(localDay(date).dayOfWeek());
}
