/*
 * Converts a Google calendar's sync cursor to and from a JSON object. writeJson and fromJson use
 * the same field names and the same date encoding, so a cursor written here reads back equal.
 */
#include "Models/GoogleCalendarSyncState.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

void GoogleCalendarSyncState::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("calendarID", calendarID);
    w.optionalField("syncToken", syncToken);
    w.optionalField("lastSync", lastSync, DateEncoding::iso8601);
    w.endObject();
}

GoogleCalendarSyncState GoogleCalendarSyncState::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    GoogleCalendarSyncState s;
    s.calendarID = o.uuid("calendarID");
    s.syncToken = o.optionalString("syncToken");
    // The date encoding is fixed at ISO 8601, as in writeJson, because this type takes no encoding
    // from its caller.
    s.lastSync = o.optionalDate("lastSync", DateEncoding::iso8601);
    return s;
}
