#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The Google hosts the program talks to. Production uses the published TLS endpoints; tests point
// the whole Google layer at loopback fakes with setOverride().
struct GoogleEndpoints {
    QUrl authorization;   // OAuth 2.0 authorization page, path "/o/oauth2/v2/auth"
    QUrl token;           // OAuth 2.0 token endpoint, path "/token"
    QUrl userInfo;        // OpenID Connect user info, path "/v1/userinfo"
    QUrl calendarAPIRoot; // Calendar API v3 root, path "/calendar/v3"

    bool operator==(const GoogleEndpoints &) const = default;

    static GoogleEndpoints production();
    // The override when one is set, else production().
    static GoogleEndpoints current();
    // Replaces the endpoints used by clients built from now on; nullopt restores production.
    static void setOverride(std::optional<GoogleEndpoints> endpoints);

    // All four endpoints under one base address (scheme, host and port of base); for fakes.
    static GoogleEndpoints under(const QUrl &base);
};

namespace GoogleOAuthScopes {

// The scopes every sign-in asks for, in this order: "openid", "email", "profile" and the three
// calendar scopes (calendar list read-only, events, events free/busy).
const QStringList &requested();

} // namespace GoogleOAuthScopes

namespace GoogleOAuthClientID {

// Every Google OAuth client identifier ends with this text.
inline constexpr char16_t kSuffix[] = u".apps.googleusercontent.com";

} // namespace GoogleOAuthClientID
