/*
 * Builds the sidebar's small month from shared helpers: the title and weekday names come from
 * MonthViewModel, and cells turns CalendarMath's month grid into Day records.
 */
#include "Views/Calendar/MiniMonthModel.h"

#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/Calendar/MonthViewModel.h"

namespace MiniMonthModel {

QString title(Date selectedDate, const CalendarContext &calendar)
{
    return MonthViewModel::monthTitle(selectedDate, calendar);
}

QList<QString> weekdayInitials(Date selectedDate, const CalendarContext &calendar)
{
    // The very short stand-alone names.
    return MonthViewModel::weekdaySymbols(selectedDate, calendar, u"ccccc");
}

QList<std::optional<Day>> cells(Date selectedDate, const CalendarContext &calendar)
{
    QList<std::optional<Day>> result;
    // 42 slots for six weeks. Grid entries without a date stay nullopt, so every Day stays at its
    // position in the grid.
    result.reserve(42);
    for (const std::optional<Date> &cell : CalendarMath::monthGrid(selectedDate, calendar)) {
        if (!cell) {
            result.append(std::nullopt);
            continue;
        }
        // Selection compares calendar days, so a selected date at any time of day marks its day.
        result.append(Day {*cell, SorvelDateFormatting::formatInUserLocale(*cell, u"d", calendar),
            SorvelDateFormatting::fullDate(*cell, calendar), CalendarMath::isSameDay(*cell, selectedDate, calendar)});
    }
    return result;
}

} // namespace MiniMonthModel
