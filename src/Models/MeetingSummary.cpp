/*
 * Decodes, validates, exports and serializes meeting minutes. decode parses the model output into
 * three lists of items, then checks the list sizes, text lengths and citations against the
 * request's admissible sources. It then attaches the request and the generation time. plainText
 * renders the three lists as headed sections, and writeJson and fromJson round-trip the whole
 * value.
 */
#include "Models/MeetingSummary.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Models/MeetingAnswerValidationError.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace {

// Per list at most 12 items. Per item, at most 1000 grapheme clusters of text and at most 100
// sources.
constexpr qsizetype kMaxItems = 12;
constexpr qsizetype kMaxItemLength = 1000;
constexpr qsizetype kMaxSources = 100;

void checkItem(const MeetingSummary::Item &item, const QSet<QString> &admissible)
{
    // One bad item fails the whole answer. Blank means empty after trimming white space.
    if (item.text.trimmed().isEmpty() || UnicodeText::graphemeCount(item.text) > kMaxItemLength)
        throw MeetingAnswerValidationError();
    // Every item must cite at least one source, and every source must be admissible.
    if (item.sources.isEmpty() || item.sources.size() > kMaxSources || !item.citesOnly(admissible))
        throw MeetingAnswerValidationError();
}

QString section(const QString &heading, const QList<MeetingSummary::Item> &items)
{
    QString text = heading + u'\n';
    // An empty list still prints its heading, followed by "記録なし".
    if (items.isEmpty())
        return text + QStringLiteral("記録なし");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += u'・' + items[i].text;
    }
    return text;
}

} // namespace

bool MeetingSummary::Item::citesOnly(const QSet<QString> &admissible) const
{
    // Sources are lower-cased before lookup, so only lower-case entries in admissible can ever
    // match. For example, "ABC" is accepted when "abc" is in the set.
    return std::all_of(sources.cbegin(), sources.cend(),
        [&admissible](const QString &source) { return admissible.contains(source.toLower()); });
}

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

MeetingSummary MeetingSummary::decode(const QString &output, const MeetingSummaryRequest &request, Date generatedAt)
{
    MeetingSummary summary;
    summary.content = decodeJson<Content>(output.toUtf8());
    const QSet<QString> admissible = request.admissibleSources();
    // Every list is checked the same way, so one list over 12 items rejects the whole answer.
    for (const QList<Item> *list : {&summary.content.points, &summary.content.decisions, &summary.content.actions}) {
        if (list->size() > kMaxItems)
            throw MeetingAnswerValidationError();
        for (const Item &item : *list)
            checkItem(item, admissible);
    }
    // A freshly decoded summary is never marked edited.
    summary.source = request;
    summary.generatedAt = generatedAt;
    summary.isEdited = false;
    return summary;
}

QString MeetingSummary::plainText() const
{
    return section(QStringLiteral("要点"), content.points) + QStringLiteral("\n\n")
        + section(QStringLiteral("決定事項"), content.decisions) + QStringLiteral("\n\n")
        + section(QStringLiteral("アクション"), content.actions);
}

bool MeetingSummary::operator==(const MeetingSummary &other) const
{
    // generatedAt compares exactly, while the items compare their texts under canonical
    // equivalence.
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
    // Content and source are read with required, unlike the scalar fields, which are read by key.
    s.content = Content::fromJson(o.required("content"));
    s.source = MeetingSummaryRequest::fromJson(o.required("source"), dates);
    s.generatedAt = o.date("generatedAt", dates);
    s.isEdited = o.boolean("isEdited");
    return s;
}
