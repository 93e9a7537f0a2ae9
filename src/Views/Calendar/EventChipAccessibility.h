#pragma once

#include <QString>

struct CalendarEvent;
struct CalendarContext;

// What assistive technology reads for an event chip. The value doubles as the chip's time line.
namespace EventChipAccessibility {

// The display title after "予定、", "未完了のタスク、" or "完了したタスク、".
QString label(const CalendarEvent &event);
// "終日", or start and end as "H:mm – H:mm" in the calendar's zone (no dates).
QString value(const CalendarEvent &event, const CalendarContext &calendar);

} // namespace EventChipAccessibility
