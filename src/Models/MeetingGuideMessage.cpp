/*
 * Compares, writes and reads one consultation line of a guide as a JSON object of id, role and
 * text.
 */
#include "Models/MeetingGuideMessage.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

bool MeetingGuideMessage::operator==(const MeetingGuideMessage &other) const
{
    // The role is compared canonically, the same as the text, while the id must match exactly.
    return id == other.id && UnicodeText::canonicallyEqual(role, other.role)
        && UnicodeText::canonicallyEqual(text, other.text);
}

void MeetingGuideMessage::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("role", role);
    w.field("text", text);
    w.endObject();
}

MeetingGuideMessage MeetingGuideMessage::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    MeetingGuideMessage m;
    m.id = o.uuid("id");
    m.role = o.string("role");
    m.text = o.string("text");
    return m;
}
