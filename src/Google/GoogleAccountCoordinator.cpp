/*
 * Runs a Google sign-in and stores its result: an authorization URL carrying a PKCE challenge and
 * a random state is opened in the browser, a loopback receiver waits for the callback code, and
 * the code is exchanged for tokens. The identity is then read and a credential saved. connect and
 * reconnect copy the coordinator into their own frame and hand off to authorize. reconnect first
 * loads the stored credential so its refresh token can stand in when Google returns none. The
 * constructor fills in empty factories, so authorize calls each one without checking.
 */
#include "Google/GoogleAccountCoordinator.h"

#include "Google/AuthorizationURLOpening.h"
#include "Google/GoogleCredentialStore.h"
#include "Google/LoopbackOAuthReceiver.h"
#include "Google/OAuthCallbackReceiving.h"

namespace {

// Query values keep the characters a query allows apart from the item separators; a space is %20.
QString queryValue(const QString &value)
{
    // Only unreserved characters and the listed ones stay literal, so '&', '=', '+' and '#' inside
    // a value are encoded. For example "a=b&c" becomes "a%3Db%26c" and cannot split an item.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;:@/?"));
}

} // namespace

// The trailing empty return covers a Kind value outside the three named cases.
QString GoogleAccountCoordinatorError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::accountMismatch:
        return QStringLiteral("The authorized Google account does not match the account being reconnected.");
    case Kind::browserUnavailable:
        return QStringLiteral("The Google authorization page could not be opened.");
    case Kind::missingRefreshToken:
        return QStringLiteral("Google did not return an offline authorization credential.");
    }
    return {};
}

// Each empty std::function is replaced by the program's default. The state maker reuses a fresh
// PKCE verifier as its random text.
GoogleAccountCoordinator::GoogleAccountCoordinator(GoogleOAuthClient oauthClient,
                                                   std::shared_ptr<GoogleCredentialStore> credentialStore,
                                                   std::shared_ptr<AuthorizationURLOpening> authorizationOpener,
                                                   ReceiverFactory receiverFactory, PKCEMaker makePKCE,
                                                   StateMaker makeState)
    : m_oauthClient(std::move(oauthClient)),
      m_credentialStore(std::move(credentialStore)),
      m_authorizationOpener(std::move(authorizationOpener)),
      m_receiverFactory(receiverFactory ? std::move(receiverFactory) : ReceiverFactory([] {
          return std::make_shared<LoopbackOAuthReceiver>();
      })),
      m_makePKCE(makePKCE ? std::move(makePKCE) : PKCEMaker([] { return PKCEGenerator::make(); })),
      m_makeState(makeState ? std::move(makeState) : StateMaker([] { return PKCEGenerator::make().verifier; }))
{
}

QUrl GoogleAccountCoordinator::authorizationURL(const QUrl &authorizationEndpoint, const QString &clientID,
                                                const QUrl &redirectURI, const QString &codeChallenge,
                                                const QString &state)
{
    const QList<QPair<QString, QString>> items = {
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirectURI.toString(QUrl::FullyEncoded)},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), GoogleOAuthScopes::requested().join(QLatin1Char(' '))},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("state"), state},
    };
    QStringList pairs;
    for (const auto &[name, value] : items)
        pairs.append(queryValue(name) + QLatin1Char('=') + queryValue(value));
    QUrl url = authorizationEndpoint;
    // The text is already percent-encoded; strict parsing takes it as given, and any invalid
    // character would make the URL invalid instead of being repaired.
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QCoro::Task<GoogleIdentity> GoogleAccountCoordinator::connect(std::stop_token stop) const
{
    const GoogleAccountCoordinator self = *this; // the caller's coordinator may not outlive the attempt
    co_return co_await self.authorize(std::nullopt, std::nullopt, stop);
}

QCoro::Task<GoogleIdentity> GoogleAccountCoordinator::reconnect(QString subject, std::stop_token stop) const
{
    const GoogleAccountCoordinator self = *this;
    // A subject with no stored credential still signs in, but then has no fallback refresh token.
    const std::optional<GoogleCredential> stored = co_await self.m_credentialStore->load(subject);
    std::optional<QString> existingRefreshToken;
    if (stored)
        existingRefreshToken = stored->refreshToken;
    co_return co_await self.authorize(subject, existingRefreshToken, stop);
}

QCoro::Task<GoogleIdentity> GoogleAccountCoordinator::authorize(std::optional<QString> expectedSubject,
                                                                std::optional<QString> existingRefreshToken,
                                                                std::stop_token stop) const
{
    // A fresh receiver is made for each attempt. Its redirect URI is known only after start, so it
    // must run before the URL is built.
    const std::shared_ptr<OAuthCallbackReceiving> receiver = m_receiverFactory();
    const QUrl redirectURI = co_await receiver->start(stop);
    const PKCEPair pkce = m_makePKCE();
    const QString state = m_makeState();
    const QUrl url = authorizationURL(m_oauthClient.endpoints().authorization, m_oauthClient.configuration().clientID,
                                      redirectURI, pkce.challenge, state);

    // The failure is captured rather than rethrown at once so the receiver can be cancelled first.
    // A thrown error goes back unchanged, while a plain false becomes browserUnavailable.
    bool opened = false;
    std::exception_ptr openFailure;
    try {
        opened = co_await m_authorizationOpener->open(url);
    } catch (...) {
        openFailure = std::current_exception();
    }
    if (openFailure || !opened) {
        receiver->cancel();
        if (openFailure)
            std::rethrow_exception(openFailure);
        throw GoogleAccountCoordinatorError(GoogleAccountCoordinatorError::Kind::browserUnavailable);
    }

    // The state is passed so the receiver can match the callback to this attempt.
    const QString code = co_await receiver->waitForCallback(state, stop);
    const GoogleOAuthGrant grant = co_await m_oauthClient.exchange(code, pkce.verifier, redirectURI, stop);
    const GoogleIdentity identity = co_await m_oauthClient.fetchIdentity(grant.accessToken, stop);

    // The subject is checked before anything is saved, so a mismatch stores nothing. connect
    // passes no expected subject and accepts any account.
    if (expectedSubject && *expectedSubject != identity.subject)
        throw GoogleAccountCoordinatorError(GoogleAccountCoordinatorError::Kind::accountMismatch);
    // A refresh token from this grant wins over the stored one. connect passes none, so a first
    // sign-in without one fails with missingRefreshToken.
    QString refreshToken;
    if (grant.refreshToken)
        refreshToken = *grant.refreshToken;
    else if (existingRefreshToken)
        refreshToken = *existingRefreshToken;
    else
        throw GoogleAccountCoordinatorError(GoogleAccountCoordinatorError::Kind::missingRefreshToken);

    // A sign-in cancelled this late still stores nothing.
    throwIfCancelled(stop);
    // Built apart from the co_await: g++ 12 destroys a braced temporary in a co_await operand twice.
    const GoogleCredential credential{identity.subject, identity.email, refreshToken,
                                      grant.accessToken, grant.expiry, grant.scopes};
    // The identity is returned only after the save succeeds; a save error reaches the caller.
    co_await m_credentialStore->save(credential);
    co_return identity;
}
