/*
 * Writes a GoogleCredential as one JSON object and reads it back, field by field under the same
 * six keys. The expiry uses seconds since 2001 in both directions.
 */
#include "Google/GoogleCredential.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

void GoogleCredential::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("subject", subject);
    writer.field("email", email);
    writer.field("refreshToken", refreshToken);
    writer.field("accessToken", accessToken);
    // fromJson must read with this same encoding, or the expiry would come back as a different
    // instant.
    writer.field("expiry", expiry, DateEncoding::secondsSince2001);
    writer.field("scopes", scopes);
    writer.endObject();
}

GoogleCredential GoogleCredential::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    GoogleCredential credential;
    credential.subject = object.string("subject");
    credential.email = object.string("email");
    credential.refreshToken = object.string("refreshToken");
    credential.accessToken = object.string("accessToken");
    credential.expiry = object.date("expiry", DateEncoding::secondsSince2001);
    credential.scopes = object.array("scopes").map([](const JsonValue &scope) { return scope.toString(); });
    return credential;
}
