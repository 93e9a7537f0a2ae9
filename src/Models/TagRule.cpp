/*
 * Reads and writes an auto-tagging rule condition as an object with one key naming the case and
 * its value under "_0", and hashes conditions and rules. Reading accepts an object with exactly
 * one of the two case keys.
 */
#include "Models/TagRule.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

void TagRuleCondition::writeJson(JsonWriter &w) const
{
    w.beginObject();
    // The variant holds one alternative, so exactly one branch writes.
    if (const auto *title = asTitleContains()) {
        w.key("titleContains");
        w.beginObject();
        w.field("_0", title->text);
        w.endObject();
    } else if (const auto *calendar = asCalendarEquals()) {
        w.key("calendarEquals");
        w.beginObject();
        w.field("_0", calendar->calendarID);
        w.endObject();
    }
    w.endObject();
}

TagRuleCondition TagRuleCondition::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    const bool hasTitle = o.containsKey("titleContains");
    const bool hasCalendar = o.containsKey("calendarEquals");
    // Both keys or neither throw typeMismatch: {} fails, as does an object with both. Any other
    // keys are not looked at.
    if (hasTitle == hasCalendar)
        throw JsonDecodeError(JsonDecodeError::Kind::typeMismatch,
                              QStringLiteral("Invalid number of keys found, expected one."));
    if (hasTitle)
        return titleContains(o.object("titleContains").string("_0"));
    return calendarEquals(o.object("calendarEquals").uuid("_0"));
}

size_t qHash(const TagRuleCondition &c, size_t seed)
{
    if (const auto *title = c.asTitleContains())
        return qHashMulti(seed, 0, title->text);
    // Not a title condition means a calendar condition, since the variant has only these two.
    return qHashMulti(seed, 1, c.asCalendarEquals()->calendarID);
}

void TagRule::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("condition", condition);
    w.endObject();
}

TagRule TagRule::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    TagRule rule;
    rule.id = o.uuid("id");
    rule.condition = TagRuleCondition::fromJson(o.required("condition"));
    return rule;
}

size_t qHash(const TagRule &rule, size_t seed)
{
    // The rule's id and its condition both go into the hash, matching the defaulted equality.
    return qHashMulti(seed, rule.id, rule.condition);
}
