/*
 * Picks a chip's content mode by style and height: timed chips at least tallTimedHeight tall get
 * {4, 2, true}, all-day chips {4, 1, false}, and all others {2, 1, false}.
 */
#include "Views/Calendar/EventChipContentMode.h"

EventChipContentMode EventChipContentMode::make(EventChipStyle style, double height)
{
    switch (style) {
    case EventChipStyle::timed:
        if (height >= tallTimedHeight)
            return {4, 2, true};
        return {2, 1, false};
    case EventChipStyle::allDay:
        return {4, 1, false};
    case EventChipStyle::month:
        break;
    }
    return {2, 1, false};
}
