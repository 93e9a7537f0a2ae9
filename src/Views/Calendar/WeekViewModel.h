#pragma once

#include "Models/DisplayedEvent.h"
#include "Models/EventDraft.h"
#include "Support/Date.h"

#include <QList>
#include <QString>

struct AppSnapshot;
struct CalendarContext;
struct CalendarSource;

// What the week view shows, from the selected date and the store's snapshot.
namespace WeekViewModel {

// One button of the header row.
struct DayHeader {
    // The start of the day.
    Date day;
    // Short weekday in Japanese ("日" ... "土").
    QString weekday;
    // The day of the month in the user's locale.
    QString dayNumber;
    bool isToday = false;
    // "yyyy年M月d日EEEE": the button's help text and spoken label.
    QString help;

    bool operator==(const DayHeader &) const = default;
};

// The seven days of the Sunday-first week of the date, each at the start of its day.
QList<Date> days(Date selectedDate, const CalendarContext &calendar);

// The merged events of visible calendars that overlap the week strictly, in start order.
QList<DisplayedEvent> displayedEvents(const QList<Date> &days, const AppSnapshot &snapshot, const CalendarContext &calendar);

// The all-day items of one day among the week's events, in the given order.
QList<DisplayedEvent> allDayEvents(Date day, const QList<DisplayedEvent> &events, const CalendarContext &calendar);

// The first and last day with the Japanese template "M月d日", joined by " – "; "週" without days.
QString weekTitle(const QList<Date> &days, const CalendarContext &calendar);

QList<DayHeader> header(const QList<Date> &days, Date now, const CalendarContext &calendar);

// The draft a click or drag on empty grid proposes: a busy, untitled event over the interval in
// the first visible calendar (no destination when none is visible).
EventDraft createDraft(const DateInterval &interval, const QList<CalendarSource> &calendars);

} // namespace WeekViewModel
