#pragma once

// The surface an event chip is drawn on.
enum class EventChipStyle {
    // A block of the week's time grid.
    timed,
    // A chip of the week's all-day row.
    allDay,
    // A chip in a month day cell.
    month,
};

// How much a chip shows: timed chips of at least 38 points show two title lines and the times.
struct EventChipContentMode {
    double verticalPadding = 2;
    int titleLineLimit = 1;
    bool showsTime = false;

    static constexpr double tallTimedHeight = 38;

    // The height matters for timed chips only.
    static EventChipContentMode make(EventChipStyle style, double height);

    bool operator==(const EventChipContentMode &) const = default;
};
