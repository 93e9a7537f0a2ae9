#pragma once

#include "Support/Date.h"

#include <QList>
#include <QString>

#include <optional>

class JsonWriter;
class JsonValue;

// A connected Google account's tokens. Stored as one JSON object with exactly the keys "subject",
// "email", "refreshToken", "accessToken", "expiry" (a number of seconds since 2001) and "scopes";
// all six are required when reading.
struct GoogleCredential {
    QString subject;
    QString email;
    QString refreshToken;
    QString accessToken;
    Date expiry;
    QList<QString> scopes;

    bool operator==(const GoogleCredential &) const = default;

    void writeJson(JsonWriter &writer) const;
    static GoogleCredential fromJson(const JsonValue &value);
};

// Who signed in, as Google's user-info endpoint reports it.
struct GoogleIdentity {
    QString subject;
    QString email;
    std::optional<QString> name;

    bool operator==(const GoogleIdentity &) const = default;
};

// The result of an authorization-code exchange.
struct GoogleOAuthGrant {
    QString accessToken;
    std::optional<QString> refreshToken;
    Date expiry;
    QList<QString> scopes;

    bool operator==(const GoogleOAuthGrant &) const = default;
};
