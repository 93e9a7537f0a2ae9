/*
 * Resolves which listed event a detail view or drag acts on, sending a generated busy block on to
 * a real event through a chain of fallbacks.
 */
#include "Stores/EventAccessPolicy.h"

#include <algorithm>

std::optional<CalendarEvent> EventAccessPolicy::detailEvent(const QUuid &eventID, const QList<CalendarEvent> &events)
{
    const auto found
        = std::find_if(events.cbegin(), events.cend(), [&](const CalendarEvent &e) { return e.id == eventID; });
    if (found == events.cend())
        return std::nullopt;
    if (!found->isGeneratedBusyBlock)
        return *found;

    // The source lookup skips blocks, so a block never resolves to another block.
    if (found->sourceEventID) {
        const QUuid sourceID = *found->sourceEventID;
        const auto source = std::find_if(events.cbegin(), events.cend(),
            [&](const CalendarEvent &e) { return e.id == sourceID && !e.isGeneratedBusyBlock; });
        if (source != events.cend())
            return *source;
    }
    // When the block has no source id or its source is gone, any non-block event of the same group
    // stands in.
    const QUuid groupID = found->groupID;
    const auto sibling = std::find_if(events.cbegin(), events.cend(),
        [&](const CalendarEvent &e) { return e.groupID == groupID && !e.isGeneratedBusyBlock; });
    if (sibling != events.cend())
        return *sibling;
    // As a last resort the block itself is returned, so an id that is listed always yields an
    // event.
    return *found;
}
