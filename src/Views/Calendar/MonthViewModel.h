#pragma once

#include "Models/DisplayedEvent.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

struct AppSnapshot;
struct CalendarContext;

// What the month view shows: six Sunday-first weeks around the month of the selected date.
namespace MonthViewModel {

constexpr int maximumChips = 3;
constexpr double minimumRowHeight = 160;

enum class DayNumberTone {
    // Today inside the shown month: white on the accent circle.
    today,
    // Another day of the shown month.
    primary,
    // A day of the previous or next month, at 55 %.
    outside,
};

struct DayCell {
    // The start of the day.
    Date day;
    // The day of the month in the user's locale.
    QString dayNumber;
    // "yyyy年M月d日EEEE".
    QString help;
    bool isInDisplayedMonth = false;
    DayNumberTone tone = DayNumberTone::primary;
    // At most three, in the month's event order.
    QList<DisplayedEvent> chips;
    // "+N件" when the day has more events than chips.
    std::optional<QString> overflow;

    bool operator==(const DayCell &) const = default;
};

// 42 consecutive days from the Sunday on or before the 1st of the selected date's month; empty
// when the calendar cannot form the month.
QList<Date> paddedMonthDays(Date selectedDate, const CalendarContext &calendar);

// The merged events of visible calendars overlapping the 42 days, in start order.
QList<DisplayedEvent> displayedEvents(const QList<Date> &days, const AppSnapshot &snapshot, const CalendarContext &calendar);

// The events that overlap the day strictly, in the given order.
QList<DisplayedEvent> eventsOn(Date day, const QList<DisplayedEvent> &events, const CalendarContext &calendar);

// The year and wide month in Japanese, e.g. 2026年12月.
QString monthTitle(Date selectedDate, const CalendarContext &calendar);

// The seven one-character Japanese weekday names, Sunday first, in the ICU weekday pattern (the
// short format form by default).
QList<QString> weekdaySymbols(Date selectedDate, const CalendarContext &calendar, QStringView pattern = u"EEEEE");

// Every cell with its chips and overflow. The events must come from displayedEvents(): they are in
// start order, so each day's share is found by skipping ahead instead of scanning them all.
QList<DayCell> cells(
    Date selectedDate, const QList<Date> &days, const QList<DisplayedEvent> &events, Date now, const CalendarContext &calendar);

// Rows fill the height in six, but are never lower than 160 points, nor than the tallest cell's
// content (the grid then scrolls).
double rowHeight(double availableHeight, double contentHeight = 0);

} // namespace MonthViewModel
