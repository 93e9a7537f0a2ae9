#pragma once

#include <QString>

struct CalendarEvent;

// The title an event is shown with: its own title trimmed, or for a blank one "無題の会議" in the
// built-in calendar and "予定あり" elsewhere.
namespace EventTitlePresentation {

QString title(const CalendarEvent &event);

} // namespace EventTitlePresentation
