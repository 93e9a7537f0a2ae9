/*
 * Builds the label and value that assistive technology reads for an event chip.
 */
#include "Views/Calendar/EventChipAccessibility.h"

#include "Models/CalendarEvent.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/Parts/EventTitlePresentation.h"

namespace EventChipAccessibility {

QString label(const CalendarEvent &event)
{
    QString prefix;
    // A task's prefix depends on whether it is completed; every other kind gets the plain event
    // prefix.
    if (event.kind == EventKind::task)
        prefix = event.isCompleted ? QStringLiteral("完了したタスク、") : QStringLiteral("未完了のタスク、");
    else
        prefix = QStringLiteral("予定、");
    return prefix + EventTitlePresentation::title(event);
}

QString value(const CalendarEvent &event, const CalendarContext &calendar)
{
    if (event.isAllDay)
        return QStringLiteral("終日");
    // Only hours and minutes are formatted, in the calendar's context, so no date appears even
    // when an event crosses midnight.
    return SorvelDateFormatting::format(event.start, u"H:mm", calendar) + QStringLiteral(" – ")
        + SorvelDateFormatting::format(event.end, u"H:mm", calendar);
}

} // namespace EventChipAccessibility
