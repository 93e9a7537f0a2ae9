#pragma once

#include "Google/GoogleCalendarDTO.h"
#include "Models/AppSnapshot.h"
#include "Services/GoogleAccountService.h"

#include <QList>
#include <QString>

#include <optional>

// The pure rules the Google event writes share.
namespace GoogleMutationRules {

// Where an event goes at Google: its calendar's account, calendar and the event itself, when the
// calendar has a Google id and an account; none for a calendar that lives only here.
std::optional<GoogleMutationDestination> mutationDestination(const CalendarEvent &event, const AppSnapshot &snapshot);

// Throws GoogleCalendarServiceError::accountNotFound for an event whose calendar the snapshot
// does not have.
void validateEventCalendars(const QList<CalendarEvent> &events, const AppSnapshot &snapshot);

// The request id that asks Google for a Meet conference: the event id's 32 lower-case hex digits,
// when the event has a meeting link that the compared version does not have.
std::optional<QString> conferenceRequestID(const CalendarEvent &event, const std::optional<CalendarEvent> &comparedWith);

// The field groups in which the new version differs from the old one.
GoogleEventPatchFields changedFields(const CalendarEvent &from, const CalendarEvent &to);

// Whether Google's copy changed after the version known here (an update time missing on either
// side counts as changed).
bool remoteChanged(const CalendarEvent &local, const CalendarEvent &remote);

// The fields only this program keeps, taken over from the local event onto Google's version.
void copyAppOwnedFields(const CalendarEvent &from, CalendarEvent &to);

} // namespace GoogleMutationRules
