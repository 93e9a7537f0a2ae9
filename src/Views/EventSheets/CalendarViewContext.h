#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/EventSheets/EventDetailActions.h"

#include <functional>

// Where the calendar views read the user's calendar and the current time. Both are read anew at
// each use, so a change of zone or a new day shows at the next redraw; tests pin them.
struct CalendarViewContext {
    std::function<CalendarContext()> calendar = [] { return CalendarContext::current(); };
    std::function<Date()> now = [] { return Date::now(); };
    // What the event detail popovers of the view hand outside the calendar.
    EventDetailActions detailActions = EventDetailActions::system();

    // The user's calendar and the system clock; the detail popovers open meeting notes through the
    // meeting controller when there is one.
    static CalendarViewContext system(MeetingController *meetings = nullptr)
    {
        CalendarViewContext context;
        context.detailActions = EventDetailActions::system(meetings);
        return context;
    }
};
