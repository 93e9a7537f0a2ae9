#pragma once

#include "Support/Date.h"

#include <QLocale>
#include <QString>
#include <QStringView>

struct CalendarContext;

// Japanese date texts. Dates are formatted in the ja_JP locale with ICU patterns whatever the
// user's language, in the time zone of the calendar passed in.
namespace SorvelDateFormatting {

const QLocale &japaneseLocale();

// The date formatted with a fixed ICU pattern such as "yyyy年M月d日(E)".
QString format(Date date, QStringView pattern, const CalendarContext &calendar);

// The date formatted with ICU's best ja_JP pattern for a template such as "M月d日".
QString formatTemplate(Date date, QStringView dateTemplate, const CalendarContext &calendar);

// The date formatted with ICU's best pattern for the template in the calendar's own locale (the
// user's language), e.g. the bare day number of a calendar grid for the template "d".
QString formatInUserLocale(Date date, QStringView dateTemplate, const CalendarContext &calendar);

// The time of day without the date in the short style ("9:05") and the standard style with
// seconds ("9:05:07").
QString shortTime(Date date, const CalendarContext &calendar);
QString standardTime(Date date, const CalendarContext &calendar);

// "yyyy年M月d日EEEE", e.g. 2026年12月11日金曜日.
QString fullDate(Date date, const CalendarContext &calendar);

// The time span of an event. All-day (end exclusive): "2025年3月10日(月)・終日", or first and last day
// joined by " – " before "・終日". Timed: "3月10日(月) 10:00 – 11:30", with the full form on both sides
// when the end falls on another day.
QString eventInterval(Date start, Date end, bool isAllDay, const CalendarContext &calendar);

// How far the date lies from now, in words where Japanese has them ("昨日", "明日", "3 時間前"):
// the largest calendar unit that differs, days and larger counted from the day boundaries.
QString relative(Date date, Date now, const CalendarContext &calendar);
// The same from the current instant in the user's calendar.
QString relative(Date date);

} // namespace SorvelDateFormatting
