/*
 * Turns a selected date into what a small month view draws: the month title, one narrow weekday
 * initial per day of its week in the calendar's order, and the grid cells. A cell is empty where
 * CalendarMath::monthGrid gives no date. Otherwise it holds the date, its day number in the user's
 * locale, its full date, and whether it is the selected day.
 */
#include "Views/MiniMonthModel.h"

#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"

namespace MiniMonthModel {

QString title(Date selectedDate, const CalendarContext &calendar)
{
    return SorvelDateFormatting::formatTemplate(selectedDate, u"yMMMM", calendar);
}

QList<QString> weekdayInitials(Date selectedDate, const CalendarContext &calendar)
{
    QList<QString> initials;
    for (const Date day : CalendarMath::daysInWeek(selectedDate, calendar))
        initials.append(SorvelDateFormatting::format(day, u"ccccc", calendar));
    return initials;
}

QList<std::optional<Day>> cells(Date selectedDate, const CalendarContext &calendar)
{
    QList<std::optional<Day>> result;
    result.reserve(42);
    for (const std::optional<Date> &cell : CalendarMath::monthGrid(selectedDate, calendar)) {
        if (!cell) {
            result.append(std::nullopt);
            continue;
        }
        result.append(Day {*cell, SorvelDateFormatting::formatInUserLocale(*cell, u"d", calendar),
            SorvelDateFormatting::fullDate(*cell, calendar), CalendarMath::isSameDay(*cell, selectedDate, calendar)});
    }
    return result;
}

} // namespace MiniMonthModel
