#pragma once

#include "Google/GoogleCredential.h"
#include "Google/GoogleEndpoints.h"
#include "Google/GoogleOAuthConfiguration.h"
#include "Support/Date.h"
#include "Support/SorvelError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class HTTPTransport;
struct HTTPRequest;

class GoogleOAuthClientError : public SorvelError {
public:
    enum class Kind { httpFailure, invalidGrant, invalidResponse };

    static GoogleOAuthClientError httpFailure(int statusCode) { return GoogleOAuthClientError(Kind::httpFailure, statusCode); }
    static GoogleOAuthClientError invalidGrant() { return GoogleOAuthClientError(Kind::invalidGrant); }
    static GoogleOAuthClientError invalidResponse() { return GoogleOAuthClientError(Kind::invalidResponse); }

    Kind kind() const { return m_kind; }
    // The HTTP status of httpFailure; 0 otherwise.
    int statusCode() const { return m_statusCode; }
    QString localizedDescription() const override;

    bool operator==(const GoogleOAuthClientError &other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode;
    }

private:
    explicit GoogleOAuthClientError(Kind kind, int statusCode = 0) : m_kind(kind), m_statusCode(statusCode) {}

    Kind m_kind;
    int m_statusCode;
};

using FormParameters = QList<QPair<QString, QString>>;

// The three Google OAuth exchanges: code for tokens (with the PKCE verifier), refresh, and the
// signed-in account's identity. A plain value; copies share the transport. Nothing is retried or
// logged here. Errors: GoogleOAuthClientError, or CancellationError when stopped; transport
// failures never leave this class unmapped.
class GoogleOAuthClient {
public:
    using Clock = std::function<Date()>;

    GoogleOAuthClient(GoogleOAuthConfiguration configuration, std::shared_ptr<HTTPTransport> transport,
                      Clock now = &Date::now, GoogleEndpoints endpoints = GoogleEndpoints::current());

    const GoogleOAuthConfiguration &configuration() const { return m_configuration; }
    const GoogleEndpoints &endpoints() const { return m_endpoints; }
    // The redirect URL must be the very text that went into the authorization URL.
    QCoro::Task<GoogleOAuthGrant> exchange(QString code, QString codeVerifier, QUrl redirectURI,
                                           std::stop_token stop = {}) const;
    // Answers the credential with the new access token; keeps the refresh token and scopes when
    // the answer has none. Saves nothing.
    QCoro::Task<GoogleCredential> refresh(GoogleCredential credential, std::stop_token stop = {}) const;
    QCoro::Task<GoogleIdentity> fetchIdentity(QString accessToken, std::stop_token stop = {}) const;

    // "application/x-www-form-urlencoded" body: letters, marks and digits of any script and "-._~"
    // stay as they are, everything else is %XX per UTF-8 byte (a space is %20, never "+").
    static QByteArray formEncoded(const FormParameters &parameters);
    // The text member "error" of a JSON object body, if any.
    static std::optional<QString> oauthErrorCode(const QByteArray &body);
    // Splits at white space, dropping empty pieces.
    static QList<QString> scopes(const QString &text);

    // A token endpoint answer: "access_token", "expires_in" (seconds) and "token_type" required,
    // "refresh_token" and "scope" optional; an empty refresh token counts as none.
    struct TokenResponse {
        QString accessToken;
        double expiresIn = 0;
        std::optional<QString> refreshToken;
        std::optional<QString> scope;
        QString tokenType;

        bool operator==(const TokenResponse &) const = default;
    };
    // Reads a token answer; one without an access token, with a lifetime not above 0 or a token
    // type other than bearer is invalidResponse, like one that does not decode.
    static TokenResponse decodeTokenResponse(const QByteArray &body);
    // Reads a user-info answer; an empty subject or e-mail is invalidResponse.
    static GoogleIdentity decodeIdentity(const QByteArray &body);

private:

    // now + the token's lifetime; invalidResponse when that is no supported date.
    Date expiry(double lifetime) const;
    FormParameters exchangeParameters(const QString &code, const QString &codeVerifier, const QUrl &redirectURI) const;
    FormParameters refreshParameters(const GoogleCredential &credential) const;
    QCoro::Task<TokenResponse> tokenRequest(FormParameters parameters, std::stop_token stop) const;
    QCoro::Task<QByteArray> successfulData(HTTPRequest request, bool mapsInvalidGrant, std::stop_token stop) const;

    GoogleOAuthConfiguration m_configuration;
    std::shared_ptr<HTTPTransport> m_transport;
    Clock m_now;
    GoogleEndpoints m_endpoints;
};
