#pragma once

#include "Models/CalendarEvent.h"

#include <QList>
#include <QUuid>

#include <optional>

// Which event a detail view or a drag acts on. A generated busy block stands for the event it
// mirrors: the user never edits a block directly.
class EventAccessPolicy {
public:
    // The first event with the id. For a generated busy block: its source event when that is still
    // listed, else the first event of its group that is not a block, else the block itself.
    static std::optional<CalendarEvent> detailEvent(const QUuid &eventID, const QList<CalendarEvent> &events);
};
