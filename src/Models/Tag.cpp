/*
 * Reads and writes a report tag as JSON and hashes it. Integers are read as 64-bit values and
 * narrowed to int with a range check instead of being truncated.
 */
#include "Models/Tag.h"

#include "Support/HashSupport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

int toInt32(qint64 value)
{
    // Out-of-range numbers throw instead of wrapping: 2147483647 passes, 2147483648 throws
    // dataCorrupted.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("Parsed JSON number does not fit in Int."));
    return static_cast<int>(value);
}

} // namespace

void Tag::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("colorHex", colorHex);
    w.field("sortOrder", sortOrder);
    w.optionalField("weeklyTargetMinutes", weeklyTargetMinutes);
    w.field("warnsWhenExceeded", warnsWhenExceeded);
    w.field("rules", rules);
    w.endObject();
}

Tag Tag::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Tag t;
    t.id = o.uuid("id");
    t.name = o.string("name");
    t.colorHex = o.string("colorHex");
    t.sortOrder = toInt32(o.integer("sortOrder"));
    // A missing target stays unset; a present one goes through the same range check.
    if (const auto target = o.optionalInteger("weeklyTargetMinutes"))
        t.weeklyTargetMinutes = toInt32(*target);
    t.warnsWhenExceeded = o.boolean("warnsWhenExceeded");
    t.rules = o.array("rules").decode<TagRule>();
    return t;
}

size_t qHash(const Tag &t, size_t seed)
{
    // Hashes every member the defaulted equality compares, so equal tags hash equal; rules are
    // hashed in list order.
    return qHashMulti(seed, t.id, t.name, t.colorHex, t.sortOrder, qHashOptional(t.weeklyTargetMinutes),
                      t.warnsWhenExceeded, qHashRange(t.rules.begin(), t.rules.end()));
}
