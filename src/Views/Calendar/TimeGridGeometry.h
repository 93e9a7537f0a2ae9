#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/Calendar/TimeGridHours.h"

#include <QList>
#include <QPointF>

#include <optional>

// The grid as the gestures see it: the days of the columns, the width of one column, the calendar
// and the shown hours. Points are in the grid's space: the gutter starts at x = 0, the first shown
// hour at y = 0.
struct TimeGridGeometry {
    QList<Date> days;
    double dayWidth = 1;
    CalendarContext calendar;
    TimeGridHours hours;

    // The column width for a grid of the given width: seven columns right of the gutter, at least 1.
    static double dayWidthFor(double gridWidth);

    // The start of the 15-minute slot under the point: the column is clamped to the shown days and
    // the time to the shown hours (the last slot begins 15 minutes before their end).
    std::optional<Date> slotDate(QPointF point) const;
};
