#pragma once

#include "Google/GoogleCalendarDTO.h"
#include "Models/CalendarEvent.h"

#include <QTimeZone>
#include <QUuid>

#include <optional>

// Pure conversions between Google's event records and CalendarEvent. Google keeps the exclusive
// end of all-day events and so do we: the stored end is midnight at the start of the day after the
// last day, written and read without adding or removing a day. The app's own links travel in the
// event's private extended properties, UUIDs in lower-case text.
namespace GoogleCalendarMapper {

inline constexpr char kGroupIDProperty[] = "sorvelGroupID";
inline constexpr char kParentEventIDProperty[] = "sorvelParentEventID";
inline constexpr char kGeneratedBusyBlockProperty[] = "sorvelGeneratedBusyBlock";
inline constexpr char kTagIDsProperty[] = "sorvelTagIDs";

// The same names as map keys, made once: a lookup by a Latin-1 name builds its key each time.
struct PropertyKeys {
    QString groupID = QString::fromLatin1(kGroupIDProperty);
    QString parentEventID = QString::fromLatin1(kParentEventIDProperty);
    QString generatedBusyBlock = QString::fromLatin1(kGeneratedBusyBlockProperty);
    QString tagIDs = QString::fromLatin1(kTagIDsProperty);
};
const PropertyKeys &propertyKeys();

// The event for a received record, or none when it is cancelled, has no usable id or cannot be
// placed in time. timeZone reads dates and zone-less date-times.
std::optional<CalendarEvent> event(const GoogleEventDTO &record, const QUuid &localID, const QUuid &calendarID,
                                   const QTimeZone &timeZone);

// The trimmed identifier when it names a zone the system knows; none otherwise.
std::optional<QString> normalizedTimeZoneIdentifier(const std::optional<QString> &identifier);

// The body of an insert. A conference request id asks Google to create a Meet conference; the
// meeting link itself is never written.
GoogleEventInsertDTO insertRequest(const CalendarEvent &event, const QTimeZone &timeZone,
                                   const std::optional<QString> &conferenceRequestID);

// The body of a PATCH carrying only the changed parts; the stored etag goes along for If-Match.
GoogleEventPatchDTO patch(const CalendarEvent &event, const QTimeZone &timeZone, const GoogleEventPatchFields &changes,
                          const std::optional<QString> &conferenceRequestID);

} // namespace GoogleCalendarMapper
