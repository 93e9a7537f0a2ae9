#pragma once

#include "FakeHttpServer.h"

#include "Google/GoogleEndpoints.h"

#include <QHash>
#include <QString>

#include <optional>

// Google's OAuth endpoints on loopback, speaking their wire format: the authorization page (it
// answers at once with the 302 redirect to the app's loopback receiver), the token endpoint
// (authorization-code grant with a real PKCE S256 check, refresh grant) and OpenID user info.
// Scripted per test: who signs in, what the token answers carry, and any reply can be replaced
// through http().enqueue()/on().
class FakeGoogleOAuthServer {
public:
    struct Account {
        QString subject;
        QString email;
        std::optional<QString> name;
    };

    static inline const QString kClientID = QStringLiteral("123-fake.apps.googleusercontent.com");
    static inline const QString kClientSecret = QStringLiteral("fake-secret");

    FakeGoogleOAuthServer();

    FakeHttpServer &http() { return m_http; }
    GoogleEndpoints endpoints() const { return GoogleEndpoints::under(m_http.baseUrl()); }

    // The account that signs in at the authorization page.
    void setAccount(Account account) { m_account = std::move(account); }
    // The user refuses at the authorization page: the redirect carries error=access_denied.
    void setDenies(bool denies) { m_denies = denies; }
    // Token answers of the code grant leave out "refresh_token" (as for a repeated consent).
    void setWithholdsRefreshToken(bool withholds) { m_withholdsRefreshToken = withholds; }
    // Token answers carry this "scope" text; none leaves the key out.
    void setScope(std::optional<QString> scope) { m_scope = std::move(scope); }
    void setAccessTokenLifetime(int seconds) { m_lifetime = seconds; }
    // A refresh token the refresh grant accepts for the account (as if issued earlier).
    void addRefreshToken(const QString &refreshToken, Account account);

    // Whether the token endpoint issued this access token (to any account).
    bool issuedAccessToken(const QString &token) const { return m_accessTokens.contains(token); }

    int codeExchanges() const { return m_codeExchanges; }
    int refreshes() const { return m_refreshes; }

private:
    struct PendingCode {
        QString challenge;
        QString redirectURI;
        Account account;
    };

    FakeHttpServer::Reply authorize(const FakeHttpServer::Request &request);
    FakeHttpServer::Reply token(const FakeHttpServer::Request &request);
    FakeHttpServer::Reply userInfo(const FakeHttpServer::Request &request);
    FakeHttpServer::Reply issueTokens(const Account &account, bool withRefreshToken);

    FakeHttpServer m_http;
    Account m_account{QStringLiteral("110000000000000000001"), QStringLiteral("user@example.com"), QStringLiteral("Fake User")};
    bool m_denies = false;
    bool m_withholdsRefreshToken = false;
    std::optional<QString> m_scope;
    int m_lifetime = 3599;
    int m_serial = 0;
    int m_codeExchanges = 0;
    int m_refreshes = 0;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, Account> m_refreshTokens;
    QHash<QString, Account> m_accessTokens;
};
