// Credentials, the identity service and the two ways to sign in.
#include "AI/RIRavedStore.h"

#include "AI/CloudLog.h"
#include "Platform/HTTPTransport.h"
#include "Platform/SecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <QSettings>
#include <QUtf8StringView>
#include <QUrl>

namespace {

// The defaults key whose stored text picks the credential path in credential(): "owner" means the
// dedicated server's key is the bearer, any other stored value means the identity refresh path,
// and an absent key also allows a fallback to the server's key.
const QString kAuthKindKey = QStringLiteral("sorvelAuthKind");
// The keychain account for a refresh token is this prefix plus the endpoint, so for endpoint E the
// server key lives under "E" and the refresh token under "identity:E".
const QString kIdentityPrefix = QStringLiteral("identity:");
// connect() refuses a key with fewer graphemes than this, as counted by
// UnicodeText::graphemeCount.
constexpr qsizetype kMinimumKeyCharacters = 32;
// Both the config call and the identity call cap their replies at 1 MiB; a larger reply raises
// responseTooLarge, which identityRequest treats as no reply at all.
constexpr qint64 kMaxIdentityReplyBytes = 1024 * 1024;

using IdentityBody = QList<QPair<QByteArray, std::variant<QString, bool>>>;

// The bodies of the identity calls, built outside the coroutines that send them.
IdentityBody passwordBody(const QString &email, const QString &password)
{
    // Shared by sign-in, sign-up and resending verification; the bool is written as a JSON true,
    // not as a string.
    return {{QByteArrayLiteral("email"), email},
            {QByteArrayLiteral("password"), password},
            {QByteArrayLiteral("returnSecureToken"), true}};
}

// Sent with refresh set to true, so identityRequest posts it to the token origin and not to an
// identity path.
IdentityBody refreshBody(const QString &refreshToken)
{
    return {{QByteArrayLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QByteArrayLiteral("refresh_token"), refreshToken}};
}

// The two sendOobCode bodies differ only in requestType and in carrying the idToken or the email.
IdentityBody verifyMailBody(const QString &idToken)
{
    return {{QByteArrayLiteral("requestType"), QStringLiteral("VERIFY_EMAIL")}, {QByteArrayLiteral("idToken"), idToken}};
}

IdentityBody resetMailBody(const QString &email)
{
    return {{QByteArrayLiteral("requestType"), QStringLiteral("PASSWORD_RESET")}, {QByteArrayLiteral("email"), email}};
}

// Gives no value both when the key is absent and when it holds a non-string, so callers treat a
// numeric token the same as a missing one.
std::optional<QString> stringMember(const JsonObject &object, std::string_view key)
{
    const auto value = object.optional(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

// Accepts only 0x21 through 0x7E, so space, controls and non-ASCII all fail; an empty string
// passes, which is why identityRequest also checks isEmpty.
bool isVisibleASCII(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Only C0 controls and DEL count, so CR, LF and tab are caught while non-ASCII letters are
// allowed.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// loadToken checks this before building a QString, so bytes that are not UTF-8 lead to the
// enter-key error rather than a garbled token.
bool isValidUtf8(const QByteArray &bytes)
{
    return QUtf8StringView(bytes).isValidUtf8();
}

// The server address as the user typed it, without surrounding blanks and slashes, when it is
// an https address (or http on the loopback host) with nothing but host, port and path.
std::optional<QString> serverAddress(const QString &typed)
{
    QString address = typed.trimmed();
    while (address.startsWith(QLatin1Char('/')))
        address.remove(0, 1);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);

    // Parsed after trimming; an empty text, an invalid parse or a URL without a host is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;

    // The parser folds "127.1" into "127.0.0.1"; the loopback exception is checked on the text
    // exactly as written.
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return std::nullopt;
    QString authority = address.mid(schemeEnd + 3);
    qsizetype authorityEnd = authority.size();
    for (const QChar delimiter : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = authority.indexOf(delimiter); at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    authority.truncate(authorityEnd);
    // '@' is checked on the raw text as well as through the parsed user and password, so no form
    // of userinfo gets through.
    if (authority.contains(QLatin1Char('@')) || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;

    // Any https host is accepted, and the trimmed text is returned, not the parser's rewritten
    // form.
    if (url.scheme() == QLatin1String("https"))
        return address;
    if (address.left(schemeEnd) == QLatin1String("http") && authority.count(QLatin1Char(':')) <= 1) {
        const QString host = authority.section(QLatin1Char(':'), 0, 0);
        if ((host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) && url.host() == host)
            return address;
    }
    return std::nullopt;
}

} // namespace

// MARK: - Keychain

QCoro::Task<QString> RIRavedStore::loadToken(QString account)
{
    // A memo hit returns the stored token or rethrows the stored error without reading the
    // keychain; failures are memoized too, so a missing item stays missing until its entry is
    // replaced.
    if (const auto it = m_storedTokens.constFind(account); it != m_storedTokens.cend()) {
        if (const auto *token = std::get_if<QString>(&*it))
            co_return *token;
        throw std::get<CloudError>(*it);
    }

    // If the epoch moves while the keychain read is pending, the result is still returned but is
    // not memoized, so an older read cannot overwrite the memo's newer state.
    const quint64 epoch = m_tokenMemoEpoch;
    std::optional<TokenOutcome> outcome;
    try {
        const std::optional<QByteArray> bytes = co_await m_deps.secrets->read(kKeychainService, account);
        // Only a missing item carries kItemNotFound; credential() relies on that status to tell
        // absence from other failures.
        if (!bytes)
            outcome = CloudError(CloudError::enterKeyText(), CloudError::kItemNotFound);
        else if (!isValidUtf8(*bytes))
            outcome = CloudError(CloudError::enterKeyText());
        else
            outcome = QString::fromUtf8(*bytes);
    } catch (const SecretStoreError &error) {
        qCWarning(lcCloud) << "keychain read failed for" << account << "status" << error.status();
        // The keychain status travels inside the CloudError so callers can inspect it.
        outcome = CloudError(CloudError::keychainReadText(), error.status());
    }
    if (epoch == m_tokenMemoEpoch)
        m_storedTokens.insert(account, *outcome);
    if (const auto *token = std::get_if<QString>(&*outcome))
        co_return *token;
    throw std::get<CloudError>(*outcome);
}

QCoro::Task<void> RIRavedStore::saveToken(QString token, QString account)
{
    // The same epoch rule as in loadToken; a failed write leaves the memo untouched and throws
    // only after the catch block has logged.
    const quint64 epoch = m_tokenMemoEpoch;
    bool failed = false;
    try {
        co_await m_deps.secrets->write(kKeychainService, account, token.toUtf8());
    } catch (const SecretStoreError &error) {
        qCWarning(lcCloud) << "keychain write failed for" << account << "status" << error.status();
        failed = true;
    }
    if (failed)
        throw CloudError(CloudError::keychainWriteText());
    if (epoch == m_tokenMemoEpoch)
        m_storedTokens.insert(account, token);
}

// MARK: - Bearer credential

QCoro::Task<QString> RIRavedStore::credential(QString endpoint, std::stop_token stop)
{
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    if (endpoint == m_endpoint && m_identityToken && m_identityExpiry > now())
        co_return QString(*m_identityToken);
    // For an owner session the stored server key is sent as is, with no refresh.
    if (defaultsText(kAuthKindKey) == QLatin1String("owner"))
        co_return co_await loadToken(endpoint);

    QString refreshToken;
    std::optional<CloudError> failure;
    try {
        // Any other session kind needs the refresh token kept under the prefixed account.
        refreshToken = co_await loadToken(kIdentityPrefix + endpoint);
    } catch (const CloudError &error) {
        failure = error;
    }
    // The server key is used only when no session kind was ever stored and the refresh token is
    // simply absent; every other failure is rethrown.
    if (failure) {
        // Before any session kind was stored, a dedicated server's key is the credential.
        if (!m_deps.defaults->contains(kAuthKindKey) && failure->status() == CloudError::kItemNotFound)
            co_return co_await loadToken(endpoint);
        throw *failure;
    }

    // If the session changed while the refresh was in flight, the new token is dropped and the
    // call is cancelled, so an old session's token is not cached.
    const quint64 g = m_generation;
    const JsonDocument reply = co_await identityRequest(
        QString(), refreshBody(refreshToken), true, stop);
    if (m_generation != g)
        throw CancellationError(CancellationError::Reason::sessionChanged);
    const JsonObject object = reply.root().toObject();
    const auto idToken = stringMember(object, "id_token");
    // The reply carries a rotated refresh token; both tokens are required, or the user must sign
    // in again.
    const auto newRefreshToken = stringMember(object, "refresh_token");
    if (!idToken || !newRefreshToken)
        throw CloudError(CloudError::signInAgainText());
    // The rotated token is saved before the id token is cached; a failed save throws and leaves
    // the cache unchanged.
    co_await saveToken(*newRefreshToken, kIdentityPrefix + endpoint);
    throwIfStale(g, stop);
    m_identityToken = *idToken;
    // The expiry is counted from the local clock with a fixed lifetime; the reply's own lifetime
    // is not read.
    m_identityExpiry = now().addingTimeInterval(kIdentityTokenLifetime);
    co_return *idToken;
}

// MARK: - Identity service

QCoro::Task<JsonDocument> RIRavedStore::identityRequest(QString path, IdentityBody body, bool refresh,
                                                        std::stop_token stop)
{
    const quint64 g = m_generation;
    const ServiceHosts hosts = ServiceHosts::current();

    // The API key is fetched from the cloud's config endpoint on every call and is never cached.
    HTTPRequest configRequest;
    configRequest.url = QUrl(hosts.cloudEndpoint + QStringLiteral("/v1/config"), QUrl::StrictMode);
    configRequest.method = "GET";
    configRequest.timeout = kConfigTimeout;
    configRequest.maxResponseBytes = kMaxIdentityReplyBytes;
    std::optional<HTTPResponse> config;
    try {
        config = co_await m_deps.transport->data(std::move(configRequest), stop);
    } catch (const HTTPTransportError &error) {
        // An oversized config reply leaves config empty, which ends in identityUnavailable below;
        // other transport errors propagate.
        if (error.kind() != HTTPTransportError::Kind::responseTooLarge)
            throw;
    }
    throwIfStale(g, stop);

    // The key goes into a URL: only plain visible ASCII is taken, and it is sent percent-encoded.
    QString apiKey;
    // A non-200 reply, malformed JSON or a missing key all leave apiKey empty.
    if (config && config->statusCode == 200) {
        try {
            const JsonDocument document = JsonDocument::parse(config->body);
            apiKey = document.root().toObject().string("apiKey");
        } catch (const JsonDecodeError &) {
            apiKey.clear();
        }
    }
    if (apiKey.isEmpty() || !isVisibleASCII(apiKey))
        throw CloudError(CloudError::identityUnavailableText());

    // A refresh posts to tokenOrigin/v1/token; other calls post to identityOrigin/v1/<path>, e.g.
    // "accounts:signUp" gives ".../v1/accounts:signUp?key=…".
    const QString base = refresh ? hosts.tokenOrigin + QStringLiteral("/v1/token")
                                 : hosts.identityOrigin + QStringLiteral("/v1/") + path;
    const QUrl url(base + QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey)),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw CloudError(CloudError::identityUnavailableText());

    JsonWriter writer;
    writer.beginObject();
    // Members are written in the body's list order, each as a JSON string or bool.
    for (const auto &[key, value] : body) {
        writer.key(std::string_view(key.constData(), static_cast<size_t>(key.size())));
        if (const auto *text = std::get_if<QString>(&value))
            writer.value(*text);
        else
            writer.value(std::get<bool>(value));
    }
    writer.endObject();

    HTTPRequest request;
    request.url = url;
    request.method = "POST";
    request.timeout = kIdentityTimeout;
    request.maxResponseBytes = kMaxIdentityReplyBytes;
    request.setHeader("Content-Type", "application/json");
    request.body = writer.take();
    std::optional<HTTPResponse> reply;
    try {
        reply = co_await m_deps.transport->data(std::move(request), stop);
    } catch (const HTTPTransportError &error) {
        if (error.kind() != HTTPTransportError::Kind::responseTooLarge)
            throw;
    }
    throwIfStale(g, stop);

    // The service's own error body is not read: every refusal gets one sentence.
    if (!reply || reply->statusCode != 200)
        throw CloudError(CloudError::identityRefusedText());
    // A 200 reply whose body cannot be parsed throws JsonDecodeError from parse and not the
    // refusal error.
    JsonDocument document = JsonDocument::parse(reply->body);
    if (!document.root().isObject())
        throw CloudError(CloudError::identityRefusedText());
    co_return document;
}

// MARK: - Dedicated server

QCoro::Task<void> RIRavedStore::connect(QString endpoint, QString token, std::stop_token stop)
{
    // All input is checked before any session change or network call.
    const auto address = serverAddress(endpoint);
    // The key becomes a header value: control characters would let it forge headers.
    if (!address || UnicodeText::graphemeCount(token) < kMinimumKeyCharacters || hasControlCharacters(token))
        throw CloudError(CloudError::serverInputText());

    // beginSessionChange hands out the generation; every later await is followed by throwIfStale,
    // so a newer session change aborts this one.
    const quint64 g = beginSessionChange();
    const VarozeVoravad session =
        co_await send<VarozeVoravad>("GET", QStringLiteral("session"), std::nullopt, *address, token, stop);
    throwIfStale(g, stop);
    // The server must report an owner session with the userID "owner"; any identity-kind answer is
    // refused.
    if (session.kind != VarozeVoravad::Kind::owner || session.userID != QLatin1String("owner"))
        throw CloudError(CloudError::ownerCheckText());

    // The key is saved under the bare address, which is the account credential() reads for owner
    // sessions.
    const SessionSwitch change = co_await prepareSessionSwitch(g, false, stop);
    co_await saveSwitchToken(change, token, *address, stop);

    // The cached identity token is cleared and its expiry is set to the farthest past, so
    // credential()'s cache check can never pass.
    m_identityToken.reset();
    m_identityExpiry = Date(-std::numeric_limits<double>::max());
    activate(session, *address, false);
    // The items of the endpoint left behind would otherwise stay in the keychain for good.
    if (!change.endpointBefore.isEmpty() && change.endpointBefore != *address)
        co_await removeItems(change.endpointBefore);
}

// MARK: - E-mail and password

QCoro::Task<void> RIRavedStore::signIn(QString email, QString password, std::stop_token stop)
{
    // The endpoint is read before any await, so the session check and the saved token use the same
    // endpoint.
    const QString endpoint = ServiceHosts::current().cloudEndpoint;
    const quint64 g = beginSessionChange();
    const JsonDocument reply = co_await identityRequest(
        QStringLiteral("accounts:signInWithPassword"),
        passwordBody(email, password), false, stop);
    throwIfStale(g, stop);
    const JsonObject object = reply.root().toObject();
    const auto idToken = stringMember(object, "idToken");
    const auto refreshToken = stringMember(object, "refreshToken");
    if (!idToken || !refreshToken)
        throw CloudError(CloudError::signInFailedText());

    const VarozeVoravad session =
        co_await send<VarozeVoravad>("GET", QStringLiteral("session"), std::nullopt, endpoint, *idToken, stop);
    throwIfStale(g, stop);
    // The userID "owner" is reserved for dedicated servers, so an identity session must have a
    // non-empty userID other than that.
    if (session.kind != VarozeVoravad::Kind::identity || session.userID.isEmpty()
        || session.userID == QLatin1String("owner"))
        throw CloudError(CloudError::sessionCheckText());

    const SessionSwitch change = co_await prepareSessionSwitch(g, false, stop);
    // Only the refresh token reaches the keychain, under the prefixed account; the id token is
    // kept in memory.
    co_await saveSwitchToken(change, *refreshToken, kIdentityPrefix + endpoint, stop);

    m_identityToken = *idToken;
    m_identityExpiry = now().addingTimeInterval(kIdentityTokenLifetime);
    activate(session, endpoint, false);
    if (!change.endpointBefore.isEmpty() && change.endpointBefore != endpoint)
        co_await removeItems(change.endpointBefore);
}

// Sign-up neither starts a session change nor touches session state; the returned idToken is used
// only to ask for the verification mail.
QCoro::Task<void> RIRavedStore::register_(QString email, QString password, std::stop_token stop)
{
    const JsonDocument reply = co_await identityRequest(
        QStringLiteral("accounts:signUp"), passwordBody(email, password),
        false, stop);
    const auto idToken = stringMember(reply.root().toObject(), "idToken");
    if (!idToken)
        throw CloudError(CloudError::registerFailedText());
    co_await identityRequest(QStringLiteral("accounts:sendOobCode"),
                             verifyMailBody(*idToken), false, stop);
}

// The sign-in is done only to get an idToken for the mail; no session is set up and no token is
// saved.
QCoro::Task<void> RIRavedStore::resendVerification(QString email, QString password, std::stop_token stop)
{
    const JsonDocument reply = co_await identityRequest(
        QStringLiteral("accounts:signInWithPassword"),
        passwordBody(email, password), false, stop);
    const auto idToken = stringMember(reply.root().toObject(), "idToken");
    if (!idToken)
        throw CloudError(CloudError::signInFailedText());
    co_await identityRequest(QStringLiteral("accounts:sendOobCode"),
                             verifyMailBody(*idToken), false, stop);
}

// A reset needs only the email, so it works without any session.
QCoro::Task<void> RIRavedStore::resetPassword(QString email, std::stop_token stop)
{
    co_await identityRequest(QStringLiteral("accounts:sendOobCode"),
                             resetMailBody(email), false, stop);
}
