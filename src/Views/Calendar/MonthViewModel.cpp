/*
 * Pure functions that turn a selected date, the app snapshot and a calendar into what the month
 * view displays; none of them keeps state. paddedMonthDays fixes the days, displayedEvents fetches
 * the events overlapping them, and cells distributes those events over the days, relying on their
 * start order. The title and weekday functions only format labels.
 */
#include "Views/Calendar/MonthViewModel.h"

#include "Models/AppSnapshot.h"
#include "Stores/EventDerivations.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"

#include <algorithm>

namespace MonthViewModel {

QList<Date> paddedMonthDays(Date selectedDate, const CalendarContext &calendar)
{
    const QList<std::optional<Date>> grid = CalendarMath::monthGrid(selectedDate, calendar);
    const auto first = std::find_if(grid.cbegin(), grid.cend(), [](const std::optional<Date> &cell) { return cell.has_value(); });
    QList<Date> days;
    if (first == grid.cend())
        return days;
    // k is the index of the first filled grid cell, i.e. how many padding days precede it.
    const int k = static_cast<int>(first - grid.cbegin());
    days.reserve(42);
    for (int i = 0; i < 42; ++i)
        if (const auto day = CalendarMath::startOfDay(**first, i - k, calendar))
            days.append(*day);
    return days;
}

QList<DisplayedEvent> displayedEvents(const QList<Date> &days, const AppSnapshot &snapshot, const CalendarContext &calendar)
{
    if (days.isEmpty())
        return {};
    // The interval ends at the start of the day after the last one, so the last day is fully
    // covered; if that day cannot be formed, no events are returned.
    const auto end = CalendarMath::startOfDay(days.back(), 1, calendar);
    if (!end)
        return {};
    return EventDerivations::mergedEvents(snapshot, DateInterval {days.front(), *end});
}

QList<DisplayedEvent> eventsOn(Date day, const QList<DisplayedEvent> &events, const CalendarContext &calendar)
{
    QList<DisplayedEvent> kept;
    const auto interval = CalendarMath::dayInterval(day, calendar);
    if (!interval)
        return kept;
    for (const DisplayedEvent &event : events)
        if (event.primary.start < interval->end && event.primary.end > interval->start)
            kept.append(event);
    return kept;
}

QString monthTitle(Date selectedDate, const CalendarContext &calendar)
{
    return SorvelDateFormatting::formatTemplate(selectedDate, u"yMMMM", calendar);
}

QList<QString> weekdaySymbols(Date selectedDate, const CalendarContext &calendar, QStringView pattern)
{
    QList<QString> symbols;
    for (const Date day : CalendarMath::daysInWeek(selectedDate, calendar))
        symbols.append(SorvelDateFormatting::format(day, pattern, calendar));
    return symbols;
}

QList<DayCell> cells(
    Date selectedDate, const QList<Date> &days, const QList<DisplayedEvent> &events, Date now, const CalendarContext &calendar)
{
    const QDate shown = calendar.localDay(selectedDate);
    QList<DayCell> result;
    result.reserve(days.size());
    for (const Date day : days) {
        DayCell cell;
        cell.day = day;
        cell.dayNumber = SorvelDateFormatting::formatInUserLocale(day, u"d", calendar);
        cell.help = SorvelDateFormatting::fullDate(day, calendar);
        const QDate local = calendar.localDay(day);
        cell.isInDisplayedMonth = local.year() == shown.year() && local.month() == shown.month();
        const bool isToday = CalendarMath::isSameDay(day, now, calendar);
        // An outside day never gets the today tone, even when it is today.
        cell.tone = !cell.isInDisplayedMonth ? DayNumberTone::outside
            : isToday                        ? DayNumberTone::today
                                             : DayNumberTone::primary;

        const auto dayEnd = CalendarMath::startOfDay(day, 1, calendar);
        if (dayEnd) {
            qsizetype count = 0;
            // Events are in start order: nothing that starts at or after the day's end can overlap it.
            for (const DisplayedEvent &event : events) {
                if (!(event.primary.start < *dayEnd))
                    break;
                // day is the day's start, so an event ending at or before it ends earlier and is
                // skipped.
                if (!(event.primary.end > day))
                    continue;
                // All overlapping events are counted but only the first three kept; five of them
                // give three chips and an overflow of +2.
                if (count < maximumChips)
                    cell.chips.append(event);
                ++count;
            }
            if (count > maximumChips)
                cell.overflow = QStringLiteral("+%1件").arg(count - maximumChips);
        }
        result.append(std::move(cell));
    }
    return result;
}

double rowHeight(double availableHeight, double contentHeight)
{
    // With 1200 points each row is 200; with 600 the 100 is raised to 160; content of 190 then
    // wins over both.
    return std::max({availableHeight / 6.0, minimumRowHeight, contentHeight});
}

} // namespace MonthViewModel
