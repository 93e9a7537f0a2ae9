/*
 * Writes and reads an Account as a JSON object under matching field names, and hashes it over
 * every field. lastSync uses ISO 8601 in both directions, and the two optional fields go through
 * optionalField on output and optionalDate or optionalString on input.
 */
#include "Models/Account.h"

#include "Support/HashSupport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

void Account::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("email", email);
    // kind is stored as its enum text and read back through decodeEnumField.
    w.field("kind", enumText(kind));
    w.field("colorHex", colorHex);
    w.field("isConnected", isConnected);
    w.optionalField("lastSync", lastSync, DateEncoding::iso8601);
    w.optionalField("googleSubject", googleSubject);
    w.endObject();
}

Account Account::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    Account a;
    a.id = o.uuid("id");
    a.name = o.string("name");
    a.email = o.string("email");
    a.kind = decodeEnumField<AccountKind>(o, "kind");
    a.colorHex = o.string("colorHex");
    a.isConnected = o.boolean("isConnected");
    a.lastSync = o.optionalDate("lastSync", DateEncoding::iso8601);
    a.googleSubject = o.optionalString("googleSubject");
    return a;
}

size_t qHash(const Account &a, size_t seed)
{
    // Covers the same fields that == compares, so equal accounts hash equal; kind is hashed as its
    // int value.
    return qHashMulti(seed, a.id, a.name, a.email, static_cast<int>(a.kind), a.colorHex, a.isConnected,
                      qHashOptional(a.lastSync), qHashOptional(a.googleSubject));
}
