/*
 * Equality and the JSON round trip of one transcript segment. writeJson emits id, source as its
 * enum text, timestamp in the caller's epoch, text and finality. fromJson reads the same keys with
 * the same epoch, so both sides must agree on it.
 */
#include "Models/MeetingSegment.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

bool MeetingSegment::operator==(const MeetingSegment &other) const
{
    // All fields compare exactly except the text, where composed and decomposed forms count as
    // equal.
    return id == other.id && source == other.source && timestamp == other.timestamp
           && UnicodeText::canonicallyEqual(text, other.text) && isFinal == other.isFinal;
}

void MeetingSegment::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("id", id);
    w.field("source", enumText(source));
    w.field("timestamp", timestamp, dates);
    w.field("text", text);
    w.field("isFinal", isFinal);
    w.endObject();
}

MeetingSegment MeetingSegment::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingSegment s;
    s.id = o.uuid("id");
    s.source = decodeEnumField<MeetingAudioSource>(o, "source");
    s.timestamp = o.date("timestamp", dates);
    s.text = o.string("text");
    s.isFinal = o.boolean("isFinal");
    return s;
}
