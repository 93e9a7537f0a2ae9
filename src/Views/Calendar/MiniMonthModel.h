#pragma once

#include "Support/Date.h"

#include <QList>
#include <QString>

#include <optional>

struct CalendarContext;

// What the sidebar's small month shows: the month of the selected date with the selected day
// marked. It shows no events and no mark for today.
namespace MiniMonthModel {

struct Day {
    // The start of the day.
    Date day;
    // The day of the month in the user's locale.
    QString number;
    // "yyyy年M月d日EEEE".
    QString help;
    bool isSelected = false;

    bool operator==(const Day &) const = default;
};

// "2026年12月".
QString title(Date selectedDate, const CalendarContext &calendar);
// 日 月 火 水 木 金 土.
QList<QString> weekdayInitials(Date selectedDate, const CalendarContext &calendar);
// 42 cells from the Sunday on or before the 1st; days of other months are empty.
QList<std::optional<Day>> cells(Date selectedDate, const CalendarContext &calendar);

} // namespace MiniMonthModel
