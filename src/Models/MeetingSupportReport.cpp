/*
 * Compares, writes and reads the in-meeting support report and its checks, questions and
 * corrections. Texts compare under canonical equivalence, while ids, status and list order compare
 * exactly. Each writeJson emits every key, even for empty lists, so its output satisfies the
 * matching fromJson, which requires every key.
 */
#include "Models/MeetingSupportReport.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

namespace {

// Each element of the array under the key is read as a UUID, in stored order.
QList<QUuid> decodeIDs(const JsonObject &o, std::string_view key)
{
    return o.array(key).map([](const JsonValue &v) { return v.toUuid(); });
}

} // namespace

bool MeetingSupportReport::Check::operator==(const Check &other) const
{
    // Evidence ids compare as ordered lists: the same ids in another order make checks unequal.
    return UnicodeText::canonicallyEqual(topic, other.topic) && status == other.status
        && UnicodeText::canonicallyEqual(detail, other.detail) && evidenceIDs == other.evidenceIDs;
}

void MeetingSupportReport::Check::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("topic", topic);
    w.field("status", enumText(status));
    // Written by name, "unconfirmed", "partial" or "confirmed", not by number, so reordering the
    // enum does not change stored data.
    w.field("detail", detail);
    w.field("evidenceIDs", evidenceIDs);
    w.endObject();
}

MeetingSupportReport::Check MeetingSupportReport::Check::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Check c;
    c.topic = o.string("topic");
    // Reads back the name that enumText writes.
    c.status = decodeEnumField<Status>(o, "status");
    c.detail = o.string("detail");
    c.evidenceIDs = decodeIDs(o, "evidenceIDs");
    return c;
}

bool MeetingSupportReport::Question::operator==(const Question &other) const
{
    return UnicodeText::canonicallyEqual(text, other.text) && UnicodeText::canonicallyEqual(reason, other.reason)
        && evidenceIDs == other.evidenceIDs;
}

void MeetingSupportReport::Question::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("text", text);
    w.field("reason", reason);
    w.field("evidenceIDs", evidenceIDs);
    w.endObject();
}

MeetingSupportReport::Question MeetingSupportReport::Question::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Question q;
    q.text = o.string("text");
    q.reason = o.string("reason");
    q.evidenceIDs = decodeIDs(o, "evidenceIDs");
    return q;
}

bool MeetingSupportReport::Correction::operator==(const Correction &other) const
{
    // The segment id must match exactly; only the wording compares canonically.
    return segmentID == other.segmentID && UnicodeText::canonicallyEqual(text, other.text);
}

void MeetingSupportReport::Correction::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("segmentID", segmentID);
    w.field("text", text);
    w.endObject();
}

MeetingSupportReport::Correction MeetingSupportReport::Correction::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Correction c;
    c.segmentID = o.uuid("segmentID");
    c.text = o.string("text");
    return c;
}

bool MeetingSupportReport::operator==(const MeetingSupportReport &other) const
{
    // Lists compare element by element, so the same checks in another order make reports unequal.
    return UnicodeText::canonicallyEqual(summary, other.summary) && checklist == other.checklist
        && questions == other.questions && corrections == other.corrections;
}

void MeetingSupportReport::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("summary", summary);
    w.field("checklist", checklist);
    w.field("questions", questions);
    // Written even when empty, since fromJson requires the key.
    w.field("corrections", corrections);
    w.endObject();
}

MeetingSupportReport MeetingSupportReport::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    MeetingSupportReport r;
    r.summary = o.string("summary");
    // Lists keep their stored order, which equality depends on.
    r.checklist = o.array("checklist").decode<Check>();
    r.questions = o.array("questions").decode<Question>();
    r.corrections = o.array("corrections").decode<Correction>();
    return r;
}
