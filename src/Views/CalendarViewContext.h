#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <functional>

// Where the calendar views read the user's calendar and the current time. Both are read anew at
// each use, so a change of zone or a new day shows at the next redraw; tests pin them.
struct CalendarViewContext {
    std::function<CalendarContext()> calendar = [] { return CalendarContext::current(); };
    std::function<Date()> now = [] { return Date::now(); };

    // The user's calendar and the system clock.
    static CalendarViewContext system() { return {}; }
};
