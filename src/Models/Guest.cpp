/*
 * Encodes a guest as a JSON object, decodes it back, and hashes the same four fields that the
 * defaulted equality compares, so equal guests hash equally.
 */
#include "Models/Guest.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

void Guest::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("email", email);
    // The status is stored as its text and read back through decodeEnumField.
    w.field("status", enumText(status));
    w.endObject();
}

Guest Guest::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Guest g;
    g.id = o.uuid("id");
    g.name = o.string("name");
    g.email = o.string("email");
    g.status = decodeEnumField<GuestStatus>(o, "status");
    return g;
}

size_t qHash(const Guest &g, size_t seed)
{
    return qHashMulti(seed, g.id, g.name, g.email, static_cast<int>(g.status));
}
