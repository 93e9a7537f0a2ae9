#include "Models/MeetingSummary.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

bool MeetingSummary::Item::operator==(const Item &other) const
{
    return UnicodeText::canonicallyEqual(text, other.text)
        && UnicodeText::canonicallyEqualLists(sources, other.sources);
}

void MeetingSummary::Item::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("text", text);
    w.key("sources");
    w.beginArray();
    for (const QString &source : sources)
        w.value(source);
    w.endArray();
    w.endObject();
}

MeetingSummary::Item MeetingSummary::Item::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Item item;
    item.text = o.string("text");
    item.sources = o.array("sources").map([](const JsonValue &v) { return v.toString(); });
    return item;
}

void MeetingSummary::Content::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("points", points);
    w.field("decisions", decisions);
    w.field("actions", actions);
    w.endObject();
}

MeetingSummary::Content MeetingSummary::Content::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Content c;
    c.points = o.array("points").decode<Item>();
    c.decisions = o.array("decisions").decode<Item>();
    c.actions = o.array("actions").decode<Item>();
    return c;
}

bool MeetingSummary::operator==(const MeetingSummary &other) const
{
    return content == other.content && source == other.source && generatedAt == other.generatedAt
        && isEdited == other.isEdited;
}

void MeetingSummary::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("content", content);
    w.field("source", source, dates);
    w.field("generatedAt", generatedAt, dates);
    w.field("isEdited", isEdited);
    w.endObject();
}

MeetingSummary MeetingSummary::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingSummary s;
    s.content = Content::fromJson(o.required("content"));
    s.source = MeetingSummaryRequest::fromJson(o.required("source"), dates);
    s.generatedAt = o.date("generatedAt", dates);
    s.isEdited = o.boolean("isEdited");
    return s;
}
