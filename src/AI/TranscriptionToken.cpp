/*
 * Builds a TranscriptionToken from a JSON object's access_token string and expires_in number.
 */
#include "AI/TranscriptionToken.h"

#include "Support/Json.h"

TranscriptionToken TranscriptionToken::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    TranscriptionToken token;
    token.access_token = object.string("access_token");
    token.expires_in = object.number("expires_in");
    return token;
}
