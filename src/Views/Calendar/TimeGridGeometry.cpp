/*
 * Maps a point in grid space to the day column and the 15-minute slot beneath it.
 */
#include "Views/Calendar/TimeGridGeometry.h"

#include <algorithm>
#include <cmath>

double TimeGridGeometry::dayWidthFor(double gridWidth)
{
    // A grid 760 wide gives (760 − 60) / 7 = 100 points per column.
    return std::max((gridWidth - TimeGridMetrics::gutterWidth) / 7.0, 1.0);
}

std::optional<Date> TimeGridGeometry::slotDate(QPointF point) const
{
    if (days.isEmpty())
        return std::nullopt;
    const double column = std::floor((point.x() - TimeGridMetrics::gutterWidth) / dayWidth);
    // A point in the gutter gives column −1, and a point past the last column gives a higher one;
    // both are clamped onto a shown day.
    const auto index = static_cast<qsizetype>(std::clamp(column, 0.0, static_cast<double>(days.size() - 1)));
    const auto shown = hours.interval(days[index], calendar);
    if (!shown)
        return std::nullopt;
    const double minutes = point.y() / TimeGridMetrics::hourHeight * 60.0;
    // For hours 8–18, latest is 585 minutes, so points below the grid land in the 17:45 slot.
    const double latest = std::max(hours.lastHour - hours.firstHour, 0) * 60.0 - 15.0;
    const double clamped = std::min(std::max(minutes, 0.0), latest);
    const double slot = std::floor(clamped / 15.0);
    return shown->start.addingTimeInterval(slot * TimeGridMetrics::slotSeconds);
}
