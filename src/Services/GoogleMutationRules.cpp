/*
 * Stateless rules for Google event writes that read only their arguments. They decide where an
 * event is written, which field groups a change touches, whether Google's copy is newer, and which
 * fields survive taking Google's version.
 */
#include "Services/GoogleMutationRules.h"

#include "Services/GoogleCalendarServiceError.h"
#include "Support/UuidText.h"

#include <QSet>

namespace GoogleMutationRules {

std::optional<GoogleMutationDestination> mutationDestination(const CalendarEvent &event, const AppSnapshot &snapshot)
{
    for (const CalendarSource &calendar : snapshot.calendars) {
        if (calendar.id != event.calendarID)
            continue;
        // The first calendar with the event's id decides. If it is not a Google calendar or has no
        // account, the result is none, without looking further.
        if (!calendar.isGoogleCalendar() || !calendar.accountID)
            return std::nullopt;
        return GoogleMutationDestination{*calendar.accountID, calendar.id, event.id};
    }
    return std::nullopt;
}

void validateEventCalendars(const QList<CalendarEvent> &events, const AppSnapshot &snapshot)
{
    QSet<QUuid> calendars;
    for (const CalendarSource &calendar : snapshot.calendars)
        calendars.insert(calendar.id);
    for (const CalendarEvent &event : events)
        if (!calendars.contains(event.calendarID))
            throw GoogleCalendarServiceError::accountNotFound();
}

std::optional<QString> conferenceRequestID(const CalendarEvent &event, const std::optional<CalendarEvent> &comparedWith)
{
    if (!event.meetURL)
        return std::nullopt;
    // An unchanged link asks for no new conference, so editing other fields does not request a
    // second meeting.
    if (comparedWith && comparedWith->meetURL == event.meetURL)
        return std::nullopt;
    // Built from the event id alone, so the same event always produces the same request id on
    // every attempt.
    return UuidText::lower(event.id).remove(QLatin1Char('-'));
}

GoogleEventPatchFields changedFields(const CalendarEvent &from, const CalendarEvent &to)
{
    GoogleEventPatchFields fields;
    if (from.title != to.title)
        fields.insert(GoogleEventPatchField::summary);
    // A change to start, end or the all-day flag marks the timing as one group.
    if (from.start != to.start || from.end != to.end || from.isAllDay != to.isAllDay)
        fields.insert(GoogleEventPatchField::timing);
    if (from.notes != to.notes)
        fields.insert(GoogleEventPatchField::description);
    if (from.location != to.location)
        fields.insert(GoogleEventPatchField::location);
    if (from.recurrence != to.recurrence)
        fields.insert(GoogleEventPatchField::recurrence);
    if (from.guests != to.guests)
        fields.insert(GoogleEventPatchField::attendees);
    if (from.notifications != to.notifications)
        fields.insert(GoogleEventPatchField::reminders);
    if (from.availability != to.availability)
        fields.insert(GoogleEventPatchField::availability);
    if (from.visibility != to.visibility)
        fields.insert(GoogleEventPatchField::visibility);
    // The app's own links between events count as one group, whichever of the four fields changed.
    if (from.groupID != to.groupID || from.sourceEventID != to.sourceEventID
        || from.isGeneratedBusyBlock != to.isGeneratedBusyBlock || from.tagID != to.tagID)
        fields.insert(GoogleEventPatchField::linkage);
    if (from.meetURL != to.meetURL)
        fields.insert(GoogleEventPatchField::conference);
    return fields;
}

bool remoteChanged(const CalendarEvent &local, const CalendarEvent &remote)
{
    if (!local.googleUpdatedAt || !remote.googleUpdatedAt)
        return true;
    // Strictly later only; equal update times count as unchanged.
    return *remote.googleUpdatedAt > *local.googleUpdatedAt;
}

void copyAppOwnedFields(const CalendarEvent &from, CalendarEvent &to)
{
    to.groupID = from.groupID;
    to.sourceEventID = from.sourceEventID;
    to.kind = from.kind;
    to.tagID = from.tagID;
    to.isCompleted = from.isCompleted;
    to.isGeneratedBusyBlock = from.isGeneratedBusyBlock;
}

} // namespace GoogleMutationRules
