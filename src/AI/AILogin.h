#pragma once

#include "Support/Date.h"

#include <QString>
#include <QUrl>

#include <optional>

class JsonValue;

// What the user needs to finish a ChatGPT device login: the page to open and the code to type.
struct AILogin {
    std::optional<Date> expiresAt;
    QUrl verificationUrl;
    QString userCode;

    static AILogin fromJson(const JsonValue &value);

    // Reads a URL member: an empty string or one that does not parse fails to decode.
    static QUrl decodeURL(const JsonValue &value);

    bool operator==(const AILogin &) const = default;
};
