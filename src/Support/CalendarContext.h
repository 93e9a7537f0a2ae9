#pragma once

#include "Support/Date.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

// The calendar a computation runs in: time zone, locale and first weekday. Pure functions take it
// as a parameter so that tests can pin it. Weekdays count 1 = Sunday ... 7 = Saturday.
struct CalendarContext {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale::system();
    int firstWeekday = 1;

    // The user's calendar: the system time zone and locale, and the locale's first weekday.
    static CalendarContext current();
    // A fixed calendar for the given zone and locale.
    static CalendarContext make(const QByteArray &timeZoneID, const QString &localeName, int firstWeekday = 1);

    QDateTime localDateTime(Date date) const;
    QDate localDay(Date date) const;
    Date date(const QDate &day, const QTime &time = QTime(0, 0)) const;
    Date startOfDay(Date date) const;
    // Weekday of the instant in this calendar, 1 = Sunday ... 7 = Saturday.
    int weekday(Date date) const;

    // Converts Qt's Monday = 1 ... Sunday = 7 numbering to 1 = Sunday ... 7 = Saturday.
    static int weekdayFromQt(int qtDayOfWeek) { return qtDayOfWeek % 7 + 1; }
    static int weekdayToQt(int weekday) { return weekday == 1 ? 7 : weekday - 1; }
};
