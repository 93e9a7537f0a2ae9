#pragma once

#include "Support/SorvelError.h"

#include <QString>
#include <QUrl>

class OAuthCallbackError : public SorvelError {
public:
    enum class Kind { invalidHost, invalidPath, invalidQuery, missingState, stateMismatch, providerDenied, missingCode };

    explicit OAuthCallbackError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

namespace OAuthCallback {

// The path the loopback receiver answers on.
inline constexpr char kPath[] = "/oauth/callback";

// Checks the redirect the browser delivered and returns its authorization code. The state is
// compared before a provider "error" is looked at, so a foreign redirect never passes as a denial.
// Throws OAuthCallbackError and nothing else.
QString parse(const QUrl &url, const QString &expectedState);

} // namespace OAuthCallback
