#pragma once

#include "Google/GoogleCredential.h"
#include "Google/GoogleOAuthClient.h"
#include "Google/PKCEGenerator.h"
#include "Support/SorvelError.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AuthorizationURLOpening;
class GoogleCredentialStore;
class OAuthCallbackReceiving;

class GoogleAccountCoordinatorError : public SorvelError {
public:
    enum class Kind { accountMismatch, browserUnavailable, missingRefreshToken };

    explicit GoogleAccountCoordinatorError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// Runs one Google sign-in from end to end: a one-shot loopback receiver, the browser sent to
// Google's authorization page with a PKCE challenge and a random state, the code exchanged for
// tokens, the identity read, the credential saved, the identity returned. Nothing is stored when
// any step fails. Keeps no state between calls; each attempt has its own receiver, PKCE pair and
// state. Errors reach the caller unchanged (receiver, callback, OAuth client and store errors,
// the coordinator's own, CancellationError).
class GoogleAccountCoordinator {
public:
    using ReceiverFactory = std::function<std::shared_ptr<OAuthCallbackReceiving>()>;
    using PKCEMaker = std::function<PKCEPair()>;
    using StateMaker = std::function<QString()>;

    // Empty factories mean the program's own: a loopback receiver that waits 300 s, a fresh PKCE
    // pair, and a state of 43 base64url characters from 32 new random bytes.
    GoogleAccountCoordinator(GoogleOAuthClient oauthClient, std::shared_ptr<GoogleCredentialStore> credentialStore,
                             std::shared_ptr<AuthorizationURLOpening> authorizationOpener,
                             ReceiverFactory receiverFactory = {}, PKCEMaker makePKCE = {}, StateMaker makeState = {});

    // Signs in an account new to the program.
    QCoro::Task<GoogleIdentity> connect(std::stop_token stop = {}) const;
    // Signs in again for a known subject; a different account fails with accountMismatch. Keeps the
    // stored refresh token when Google sends none.
    QCoro::Task<GoogleIdentity> reconnect(QString subject, std::stop_token stop = {}) const;

    const GoogleOAuthClient &oauthClient() const { return m_oauthClient; }
    // Disconnecting an account is the store's delete_().
    const std::shared_ptr<GoogleCredentialStore> &credentialStore() const { return m_credentialStore; }

    // The authorization page with its nine query items in the fixed order.
    static QUrl authorizationURL(const QUrl &authorizationEndpoint, const QString &clientID, const QUrl &redirectURI,
                                 const QString &codeChallenge, const QString &state);

private:
    QCoro::Task<GoogleIdentity> authorize(std::optional<QString> expectedSubject,
                                          std::optional<QString> existingRefreshToken, std::stop_token stop) const;

    GoogleOAuthClient m_oauthClient;
    std::shared_ptr<GoogleCredentialStore> m_credentialStore;
    std::shared_ptr<AuthorizationURLOpening> m_authorizationOpener;
    ReceiverFactory m_receiverFactory;
    PKCEMaker m_makePKCE;
    StateMaker m_makeState;
};
