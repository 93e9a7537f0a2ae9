/*
 * Converts the signed-in session to and from JSON. fromJson and writeJson use the same keys, and
 * offers checks a capability against the optional list.
 */
#include "AI/VarozeVoravad.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

bool VarozeVoravad::offers(const QString &capability) const
{
    // A missing list offers nothing, so every capability is refused.
    return capabilities && capabilities->contains(capability);
}

VarozeVoravad VarozeVoravad::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    VarozeVoravad session;
    session.userID = object.string("userID");
    session.email = object.optionalString("email");
    session.kind = decodeEnumField<Kind>(object, "kind");
    if (const auto list = object.optional("capabilities"))
        session.capabilities = QStringList(list->toArray().map([](const JsonValue &v) { return v.toString(); }));
    return session;
}

void VarozeVoravad::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("userID", userID);
    writer.optionalField("email", email);
    writer.field("kind", enumText(kind));
    // An absent list writes no key, so reading it back gives nullopt rather than an empty list.
    if (capabilities) {
        writer.key("capabilities");
        writer.beginArray();
        for (const QString &capability : *capabilities)
            writer.value(capability);
        writer.endArray();
    }
    writer.endObject();
}
