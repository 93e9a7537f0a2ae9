#pragma once

#include "Support/SorvelError.h"

#include <QString>

class GoogleOAuthConfigurationError : public SorvelError {
public:
    enum class Kind { invalidConfiguration };

    explicit GoogleOAuthConfigurationError(Kind kind = Kind::invalidConfiguration) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// The user's OAuth client, read from "google-oauth.json" in the application folder. The program
// ships with no client of its own.
struct GoogleOAuthConfiguration {
    QString clientID;
    QString clientSecret;

    bool operator==(const GoogleOAuthConfiguration &) const = default;

    // The file must be one JSON object with exactly the string members "client_id" and
    // "client_secret", neither empty nor with white space at either end, and the client id must end
    // with the Google client-id suffix (case-sensitive). Values are taken as written. Every failure,
    // a missing or unreadable file included, is invalidConfiguration.
    static GoogleOAuthConfiguration load(const QString &filePath);
    static GoogleOAuthConfiguration decode(const QByteArray &bytes);
};
