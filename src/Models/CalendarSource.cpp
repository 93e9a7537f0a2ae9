/*
 * Defines the built-in calendar, the test for Google-backed calendars, the JSON form of one
 * calendar and its hash. Encoding writes the optional account id and Google fields through
 * optionalField; decoding reads them back as optionals, while id, name, colour and both flags are
 * read as required.
 */
#include "Models/CalendarSource.h"

#include "Support/HashSupport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

const CalendarSource &CalendarSource::sorvel()
{
    // A lambda fills the fields, and the static keeps the one instance for every later call.
    static const CalendarSource calendar = [] {
        CalendarSource c;
        c.id = QUuid(QStringLiteral("785A676B-A42A-46B9-8D45-6335F8B12837"));
        c.name = QStringLiteral("Sorvel");
        c.colorHex = QStringLiteral("#6558D9");
        c.isVisible = true;
        // The built-in calendar starts out taking no generated busy blocks.
        c.receivesBusyBlocks = false;
        return c;
    }();
    return calendar;
}

bool isGoogleCalendarID(const std::optional<QString> &googleCalendarID)
{
    // An absent id and a present blank one such as "  " both count as not Google.
    return googleCalendarID && !googleCalendarID->trimmed().isEmpty();
}

bool CalendarSource::isGoogleCalendar() const
{
    return isGoogleCalendarID(googleCalendarID);
}

void CalendarSource::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.optionalField("accountID", accountID);
    w.field("name", name);
    w.field("colorHex", colorHex);
    w.field("isVisible", isVisible);
    w.field("receivesBusyBlocks", receivesBusyBlocks);
    w.optionalField("googleCalendarID", googleCalendarID);
    w.optionalField("googleTimeZoneIdentifier", googleTimeZoneIdentifier);
    w.endObject();
}

CalendarSource CalendarSource::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    CalendarSource c;
    c.id = o.uuid("id");
    c.accountID = o.optionalUuid("accountID");
    c.name = o.string("name");
    c.colorHex = o.string("colorHex");
    c.isVisible = o.boolean("isVisible");
    c.receivesBusyBlocks = o.boolean("receivesBusyBlocks");
    c.googleCalendarID = o.optionalString("googleCalendarID");
    c.googleTimeZoneIdentifier = o.optionalString("googleTimeZoneIdentifier");
    return c;
}

// Hashes the same eight fields the defaulted equality compares, so equal calendars hash equally.
size_t qHash(const CalendarSource &c, size_t seed)
{
    return qHashMulti(seed, c.id, qHashOptional(c.accountID), c.name, c.colorHex, c.isVisible, c.receivesBusyBlocks,
                      qHashOptional(c.googleCalendarID), qHashOptional(c.googleTimeZoneIdentifier));
}
