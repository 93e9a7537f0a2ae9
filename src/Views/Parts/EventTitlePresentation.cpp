/*
 * Picks the displayed title: the trimmed own title, or else one of two fixed placeholders, chosen
 * by whether the event is in CalendarSource::sorvel().
 */
#include "Views/Parts/EventTitlePresentation.h"

#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"

namespace EventTitlePresentation {

QString title(const CalendarEvent &event)
{
    QString trimmed = event.title.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (event.calendarID == CalendarSource::sorvel().id)
        return QStringLiteral("無題の会議");
    return QStringLiteral("予定あり");
}

} // namespace EventTitlePresentation
