/*
 * Compares, writes and reads the AI's revision of a guide as three string fields: its reply to the
 * user, plus the proposed name and instructions.
 */
#include "Models/MeetingGuideProposal.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

bool MeetingGuideProposal::operator==(const MeetingGuideProposal &other) const
{
    return UnicodeText::canonicallyEqual(reply, other.reply) && UnicodeText::canonicallyEqual(name, other.name)
        && UnicodeText::canonicallyEqual(instructions, other.instructions);
}

void MeetingGuideProposal::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("reply", reply);
    w.field("name", name);
    w.field("instructions", instructions);
    w.endObject();
}

// Decoding checks no length, so a proposed name or instructions over a guide's limits decode
// unchanged.
MeetingGuideProposal MeetingGuideProposal::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    MeetingGuideProposal p;
    p.reply = o.string("reply");
    p.name = o.string("name");
    p.instructions = o.string("instructions");
    return p;
}
