#pragma once

#include "Models/CalendarEvent.h"

#include <QList>
#include <QUuid>

// One item as the calendar shows it after folding copies: the primary copy supplies the title,
// times and details; calendarIDs are the calendars holding a copy that is not a generated busy
// block, each once, in the order the copies were met (empty when only busy blocks were seen).
// The item's identity is its primary's id.
struct DisplayedEvent {
    CalendarEvent primary;
    QList<QUuid> calendarIDs;

    const QUuid &id() const { return primary.id; }

    bool operator==(const DisplayedEvent &) const = default;
};

size_t qHash(const DisplayedEvent &item, size_t seed = 0);
