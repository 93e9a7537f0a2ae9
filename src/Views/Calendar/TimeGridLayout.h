#pragma once

#include "Models/DisplayedEvent.h"
#include "Support/Date.h"
#include "Views/Calendar/EventLayout.h"
#include "Views/Calendar/TimeGridDrag.h"
#include "Views/Calendar/TimeGridHours.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

struct CalendarContext;

// One placed event block of the time grid: the event's lane layout in one day column and its
// frame in grid space. An event over midnight has a block in every column that shows it.
struct TimeGridBlock {
    EventLayout layout;
    // The start of the column's day.
    Date day;
    int dayIndex = 0;
    QRectF frame;

    bool operator==(const TimeGridBlock &) const = default;
};

// The floating preview of a drag: the proposed interval drawn across its start day's column.
struct TimeGridPreview {
    QRectF frame;
    QString title;
    // "H:mm – H:mm" of the whole interval, also where the frame is cut at the bottom.
    QString timeText;

    bool operator==(const TimeGridPreview &) const = default;
};

// The red current-time line in today's column and its dot at the line's left end.
struct TimeGridNowIndicator {
    QRectF line;
    QRectF dot;

    bool operator==(const TimeGridNowIndicator &) const = default;
};

// Where everything of the week's time grid goes. Columns are laid out for seven days; offsets in a
// column are elapsed minutes from the start of its shown hours, one point per minute.
namespace TimeGridLayout {

constexpr double minimumBlockHeight = 22;

// The grid's height for the hours: 60 points per hour.
double height(const TimeGridHours &hours);

// Every block of every column, column by column in lane-layout order (later blocks lie above). A
// column holds the timed events that overlap its day strictly (an all-day event never does).
QList<TimeGridBlock> blocks(const QList<Date> &days, const QList<DisplayedEvent> &events, const TimeGridHours &hours,
    double dayWidth, const CalendarContext &calendar);

// The preview of the drag, drawn in the column of the interval's start day, or nothing.
std::optional<TimeGridPreview> preview(const QList<Date> &days, const QList<DisplayedEvent> &events,
    const std::optional<TimeGridDrag> &drag, const TimeGridHours &hours, double dayWidth,
    const CalendarContext &calendar);

// The line in today's column while now lies within its shown hours, else nothing.
std::optional<TimeGridNowIndicator> nowIndicator(
    const QList<Date> &days, Date now, const TimeGridHours &hours, double dayWidth, const CalendarContext &calendar);

} // namespace TimeGridLayout
