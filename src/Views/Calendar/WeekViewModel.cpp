/*
 * Stateless functions derive what the week view shows from the selected date, the store's snapshot
 * and the calendar context. The view calls days first, then displayedEvents over those days. It
 * then calls allDayEvents per day on that result, together with header, weekTitle and, for new
 * events, createDraft.
 */
#include "Views/Calendar/WeekViewModel.h"

#include "Models/AppSnapshot.h"
#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"

namespace WeekViewModel {

QList<Date> days(Date selectedDate, const CalendarContext &calendar)
{
    return CalendarMath::daysInWeek(selectedDate, calendar);
}

QList<DisplayedEvent> displayedEvents(const QList<Date> &days, const AppSnapshot &snapshot, const CalendarContext &calendar)
{
    // No days means no range to query, so no events.
    if (days.isEmpty())
        return {};
    // The range runs from the start of the first day to the start of the day after the last. If
    // either boundary cannot be computed, the result is empty rather than a partial range.
    const auto start = CalendarMath::startOfDay(days.front(), calendar);
    const auto end = CalendarMath::startOfDay(days.back(), 1, calendar);
    if (!start || !end)
        return {};
    return EventDerivations::mergedEvents(snapshot, DateInterval {*start, *end});
}

QList<DisplayedEvent> allDayEvents(Date day, const QList<DisplayedEvent> &events, const CalendarContext &calendar)
{
    QList<DisplayedEvent> kept;
    const auto interval = CalendarMath::dayInterval(day, calendar);
    if (!interval)
        return kept;
    // Overlap is half-open: an all-day event from Monday 00:00 to Tuesday 00:00 counts for Monday
    // only, because its end is not after Tuesday's start.
    for (const DisplayedEvent &event : events)
        if (event.primary.isAllDay && event.primary.start < interval->end && event.primary.end > interval->start)
            kept.append(event);
    return kept;
}

QString weekTitle(const QList<Date> &days, const CalendarContext &calendar)
{
    // Without days the title falls back to the single character "週".
    if (days.isEmpty())
        return QStringLiteral("週");
    return SorvelDateFormatting::formatTemplate(days.front(), u"M月d日", calendar) + QStringLiteral(" – ")
        + SorvelDateFormatting::formatTemplate(days.back(), u"M月d日", calendar);
}

QList<DayHeader> header(const QList<Date> &days, Date now, const CalendarContext &calendar)
{
    QList<DayHeader> result;
    result.reserve(days.size());
    for (const Date day : days) {
        // If the start of the day cannot be computed, the given date itself is kept as the
        // button's day.
        result.append(DayHeader {CalendarMath::startOfDay(day, calendar).value_or(day),
            SorvelDateFormatting::format(day, u"EEEEEE", calendar),
            SorvelDateFormatting::formatInUserLocale(day, u"d", calendar), CalendarMath::isSameDay(day, now, calendar),
            SorvelDateFormatting::fullDate(day, calendar)});
    }
    return result;
}

EventDraft createDraft(const DateInterval &interval, const QList<CalendarSource> &calendars)
{
    EventDraft draft;
    draft.kind = EventKind::event;
    draft.start = interval.start;
    draft.end = interval.end;
    draft.isAllDay = false;
    // The first visible calendar in list order wins; with none visible, calendarIDs keeps its
    // default.
    for (const CalendarSource &calendar : calendars) {
        if (calendar.isVisible) {
            draft.calendarIDs = {calendar.id};
            break;
        }
    }
    draft.availability = Availability::busy;
    draft.visibility = EventVisibility::normal;
    return draft;
}

} // namespace WeekViewModel
