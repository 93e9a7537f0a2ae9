#pragma once

#include "Models/DisplayedEvent.h"
#include "Support/Date.h"

#include <QList>
#include <QUuid>

#include <vector>

// Where one timed event sits in its day column: side-by-side lanes of equal width for events that
// overlap. Events are compared by their own start and end, never clipped to the day.
struct EventLayout {
    DisplayedEvent event;
    // Zero-based lane from the left of the column.
    int lane = 0;
    // Lanes of the event's overlap group (at least 1); the column width is divided by it.
    int laneCount = 1;
    // Adjacent lanes to the right the event may use, starting at its own (1 ... laneCount - lane).
    int laneSpan = 1;

    const QUuid &id() const { return event.id(); }

    bool operator==(const EventLayout &) const = default;

    // One entry per input event, in input order. Events are placed by start (ties in input order);
    // an event that starts at or after the latest end of the group so far opens a new group; it
    // takes the lowest lane whose last event ended at or before its start; it widens over the lanes
    // to its right up to the first one holding an event it overlaps strictly.
    static QList<EventLayout> lanes(const QList<DisplayedEvent> &events);

    // The same placement for bare intervals: lane, laneCount and laneSpan of each, in input order.
    struct Placement {
        int lane = 0;
        int laneCount = 1;
        int laneSpan = 1;
    };
    static std::vector<Placement> placements(const std::vector<DateInterval> &intervals);
};
