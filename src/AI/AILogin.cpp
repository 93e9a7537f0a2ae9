/*
 * Decodes the device-login reply: an optional expiry in seconds since 1970, a verification page
 * and a user code. The URL goes through decodeURL, which turns bad text into a corrupted-data
 * decode error.
 */
#include "AI/AILogin.h"

#include "Support/Json.h"

QUrl AILogin::decodeURL(const JsonValue &value)
{
    const QString text = value.toString();
    // StrictMode makes QUrl refuse invalid characters instead of correcting them, so such text
    // fails isValid.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("Invalid URL string."));
    return url;
}

AILogin AILogin::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    AILogin login;
    login.expiresAt = object.optionalDate("expiresAt", DateEncoding::secondsSince1970);
    login.verificationUrl = decodeURL(object.required("verificationUrl"));
    login.userCode = object.string("userCode");
    return login;
}
