/*
 * Implements the cloud client: session changes, one request path and the per-workspace cache file.
 * activate, restoreSession and disconnect each start with beginSessionChange, which raises
 * m_generation. Awaited steps compare the generation afterwards via throwIfStale, so a reply meant
 * for a superseded session ends as a CancellationError or is dropped. Every typed send<T> reaches
 * the network through sendDecoding, which picks endpoint and bearer, guards URL and header, and
 * decodes 2xx bodies. Settings hold endpoint, auth kind and connection ids, the keychain holds
 * tokens, and cache writes run serially on m_cacheWriter.
 */
#include "AI/RIRavedStore.h"

#include "AI/CloudLog.h"
#include "Platform/AppPaths.h"
#include "Platform/HTTPTransport.h"
#include "Platform/KeychainSecretStore.h"
#include "Platform/QtHTTPTransport.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Support/AsyncSleep.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"
#include "Support/SerialExecutor.h"
#include "Support/UuidText.h"
#include "Support/ObservedValue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kEndpointKey = QStringLiteral("riRavedEndpoint");
// Besides this current id, activate stores one copy per workspace under this key followed by "."
// and the workspace id.
const QString kConnectionIDKey = QStringLiteral("riRavedConnectionID");
const QString kAuthKindKey = QStringLiteral("sorvelAuthKind");
const QString kEmailKey = QStringLiteral("sorvelEmail");
// Answers from this size on (a meeting note takes about a megabyte) are decoded off the UI thread:
// a millisecond or more of decoding.
constexpr qsizetype kBackgroundDecodeBytes = 64 * 1024;

QString newConnectionID()
{
    // Connection ids are the upper-case text form of a fresh random UUID.
    return UuidText::upper(QUuid::createUuid());
}

// The "error" text of a refused reply: a JSON object whose members are all strings.
std::optional<QString> refusalText(const QByteArray &body)
{
    // Any JsonDecodeError raised while parsing or reading the body yields none, and the caller
    // then uses its default sentence.
    try {
        const JsonDocument document = JsonDocument::parse(body);
        const JsonObject object = document.root().toObject();
        std::optional<QString> message;
        // If "error" appears more than once, the last one is returned.
        for (const auto field : object) {
            const QString text = JsonValue(field.value).toString();
            if (field.key == "error")
                message = text;
        }
        return message;
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

// The bearer token travels only over TLS; plain http is for a server on this machine.
bool carriesBearerSafely(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http")
        && (url.host() == QLatin1String("localhost") || url.host() == QLatin1String("127.0.0.1"));
}

bool hasControlCharacters(const QString &text)
{
    // Tab, CR, LF and DEL count as control characters; characters from 0x80 upward do not.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

} // namespace

const QString RIRavedStore::kKeychainService = QStringLiteral("jp.sorvel.app.ai-cloud");

RIRavedStore::RIRavedStore(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_cacheWriter(std::make_unique<SerialExecutor>())
{
    // Each dependency left empty by the caller is replaced by the real one, so tests can swap any
    // single piece.
    if (!m_deps.transport)
        m_deps.transport = std::make_shared<QtHTTPTransport>();
    if (!m_deps.secrets)
        m_deps.secrets = std::make_shared<KeychainSecretStore>();
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    if (m_deps.cacheDirectory.isEmpty())
        m_deps.cacheDirectory = AppPaths::applicationFolder();
    if (!m_deps.now)
        m_deps.now = &Date::now;
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds duration, std::stop_token stop) { return sleepFor(duration, std::move(stop)); };

    m_endpoint = defaultsText(kEndpointKey);
    const QString storedConnection = defaultsText(kConnectionIDKey);
    // A freshly made id is not written to settings here; only activate and disconnect store one.
    // Until then, each launch without a stored id gets a different one.
    m_connectionID = storedConnection.isEmpty() ? newConnectionID() : storedConnection;
}

RIRavedStore::~RIRavedStore() = default;

// MARK: - Observed fields

void RIRavedStore::setState(RIRavedState state)
{
    // assignIfChanged returns false when the value is equal, and the setter then emits nothing.
    // Every setter below follows this pattern.
    if (!assignIfChanged(m_state, std::move(state)))
        return;
    emit stateChanged();
}

void RIRavedStore::setAccount(std::optional<AIAccount> account)
{
    if (!assignIfChanged(m_account, std::move(account)))
        return;
    emit accountChanged();
}

void RIRavedStore::setErrorMessage(std::optional<QString> message)
{
    if (!assignIfChanged(m_errorMessage, std::move(message)))
        return;
    emit errorMessageChanged();
}

void RIRavedStore::setEndpoint(QString endpoint)
{
    if (!assignIfChanged(m_endpoint, std::move(endpoint)))
        return;
    emit endpointChanged();
    // Endpoint and session are the two inputs of workspaceID, so both of their setters recompute
    // it.
    updateWorkspaceID();
}

void RIRavedStore::setSession(std::optional<VarozeVoravad> session)
{
    if (!assignIfChanged(m_session, std::move(session)))
        return;
    emit sessionChanged();
    updateWorkspaceID();
}

void RIRavedStore::setIsRestoringSession(bool value)
{
    if (!assignIfChanged(m_isRestoringSession, value))
        return;
    emit isRestoringSessionChanged();
}

void RIRavedStore::setIsRefreshing(bool value)
{
    if (!assignIfChanged(m_isRefreshing, value))
        return;
    emit isRefreshingChanged();
}

void RIRavedStore::setSorvelEmail(std::optional<QString> email)
{
    if (!assignIfChanged(m_sorvelEmail, std::move(email)))
        return;
    emit sorvelEmailChanged();
}

void RIRavedStore::setConnectionID(QString id)
{
    if (!assignIfChanged(m_connectionID, std::move(id)))
        return;
    emit connectionIDChanged();
}

void RIRavedStore::updateWorkspaceID()
{
    auto current = workspaceID();
    // Emits only when the derived id really changes. Replacing a session with one of the same user
    // at the same endpoint sends no workspaceIDChanged.
    if (current == m_lastWorkspaceID)
        return;
    m_lastWorkspaceID = std::move(current);
    emit workspaceIDChanged();
}

std::optional<QString> RIRavedStore::workspaceID() const
{
    if (!m_session)
        return std::nullopt;
    return workspaceID(m_endpoint, m_session->userID);
}

QString RIRavedStore::workspaceID(const QString &endpoint, const QString &userID)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(endpoint.toUtf8());
    // The separator keeps the inputs apart: endpoint "ab" with user "c" hashes differently from
    // "a" with "bc". The result is 64 lower-case hex characters.
    hash.addData(QByteArrayView("\n"));
    hash.addData(userID.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> RIRavedStore::expectedWorkspaceID() const
{
    // None while a session is in place or no endpoint is stored.
    if (m_session || m_endpoint.isEmpty())
        return std::nullopt;
    // An activation stores its connection id twice, under the workspace's own key and as the
    // current one; a sign-out makes a new current one that no workspace has.
    const QString prefix = kConnectionIDKey + QLatin1Char('.');
    std::optional<QString> expected;
    // Scans every top-level settings key. Example: with riRavedConnectionID.W1 equal to the
    // current id, the result is W1. If a second workspace holds the same id, the answer is
    // ambiguous and none is returned.
    for (const QString &key : m_deps.defaults->childKeys()) {
        if (!key.startsWith(prefix) || defaultsText(key) != m_connectionID)
            continue;
        if (expected)
            return std::nullopt;
        expected = key.mid(prefix.size());
    }
    return expected;
}

std::optional<QString> RIRavedStore::cachePath() const
{
    const auto workspace = workspaceID();
    if (!workspace)
        return std::nullopt;
    // Example: <cacheDirectory>/users/<64-hex id>/ai-cloud-cache.json.
    return QDir(m_deps.cacheDirectory).filePath(QStringLiteral("users/") + *workspace + QStringLiteral("/ai-cloud-cache.json"));
}

// MARK: - Helpers

Date RIRavedStore::now() const
{
    return m_deps.now();
}

QString RIRavedStore::defaultsText(const QString &key) const
{
    return m_deps.defaults->value(key).toString();
}

quint64 RIRavedStore::beginSessionChange()
{
    ++m_generation;
    emit generationChanged();
    // Clearing the busy flags here lets a superseded restore or refresh stop showing as busy. Both
    // skip their own reset once the generation has moved.
    setIsRefreshing(false);
    setIsRestoringSession(false);
    return m_generation;
}

void RIRavedStore::throwIfStale(quint64 generation, const std::stop_token &stop) const
{
    // A moved generation is reported as sessionChanged; only when it still matches is the stop
    // token checked.
    if (m_generation != generation)
        throw CancellationError(CancellationError::Reason::sessionChanged);
    throwIfCancelled(stop);
}

void RIRavedStore::undoHookIfUnchanged(bool hookRan, const std::optional<VarozeVoravad> &sessionBefore,
                                       const QString &endpointBefore)
{
    // The hook is undone only if it ran and the same session and endpoint are still in place. If
    // the session was dropped or replaced meanwhile, the new state owns what the hook changed.
    if (hookRan && m_session && m_session == sessionBefore && m_endpoint == endpointBefore && m_afterDisconnectFailure)
        m_afterDisconnectFailure();
}

QCoro::Task<RIRavedStore::SessionSwitch> RIRavedStore::prepareSessionSwitch(quint64 generation, bool always,
                                                                            std::stop_token stop)
{
    SessionSwitch change;
    change.generation = generation;
    change.sessionBefore = m_session;
    change.endpointBefore = m_endpoint;
    // A sign-in or connection with no session in place has nothing to prepare, so the hook is not
    // run; a sign-out passes always and runs it anyway.
    if (!always && !m_session)
        co_return change;
    if (m_beforeDisconnect) {
        // A failing hook restores what it changed itself; its error ends the attempt.
        co_await m_beforeDisconnect();
        change.hookRan = true;
    }
    // The hook is awaited, so another session change may have happened during it; this is checked
    // before the caller goes on.
    throwIfSwitchStale(change, stop);
    co_return change;
}

void RIRavedStore::throwIfSwitchStale(const SessionSwitch &change, const std::stop_token &stop)
{
    if (m_generation != change.generation || stop.stop_requested()) {
        undoHookIfUnchanged(change.hookRan, change.sessionBefore, change.endpointBefore);
        throwIfStale(change.generation, stop);
    }
}

QCoro::Task<void> RIRavedStore::saveSwitchToken(SessionSwitch change, QString token, QString account,
                                                std::stop_token stop)
{
    // The error is held and rethrown after the undo hook runs, so the caller still sees the
    // original keychain failure.
    std::exception_ptr saveError;
    try {
        co_await saveToken(token, account);
    } catch (...) {
        saveError = std::current_exception();
    }
    if (saveError) {
        // Unlike throwIfSwitchStale, a failed save undoes the hook regardless of what session is
        // now in place.
        if (m_afterDisconnectFailure)
            m_afterDisconnectFailure();
        std::rethrow_exception(saveError);
    }
    throwIfSwitchStale(change, stop);
}

// MARK: - Session

void RIRavedStore::activate(const VarozeVoravad &session, const QString &endpoint, bool restoring)
{
    // Raising the generation first makes requests still waiting for the previous session drop
    // their results.
    beginSessionChange();
    const QString workspace = workspaceID(endpoint, session.userID);
    const QString workspaceKey = kConnectionIDKey + QLatin1Char('.') + workspace;

    QString connection;
    // Restoring reuses the workspace's stored connection id; a fresh sign-in, or a workspace with
    // no stored id, gets a new one.
    if (restoring)
        connection = defaultsText(workspaceKey);
    if (connection.isEmpty())
        connection = newConnectionID();
    setConnectionID(connection);
    // Storing the id under both keys is what lets expectedWorkspaceID match the current id to this
    // workspace later.
    m_deps.defaults->setValue(workspaceKey, connection);
    m_deps.defaults->setValue(kConnectionIDKey, connection);

    // The endpoint and the session change together, so observers never see a workspace made of
    // the old endpoint and the new user.
    const bool endpointMoved = m_endpoint != endpoint;
    m_endpoint = endpoint;
    m_deps.defaults->setValue(kEndpointKey, endpoint);
    m_deps.defaults->setValue(kAuthKindKey, session.kind == VarozeVoravad::Kind::owner ? QStringLiteral("owner")
                                                                                       : QStringLiteral("identity"));
    m_deps.defaults->sync();
    // m_endpoint was assigned directly above, so setSession already recomputes the workspace id
    // with the new endpoint.
    setSession(session);
    if (endpointMoved)
        emit endpointChanged();
    // Needed when setSession found an equal session and returned early, while the endpoint moved.
    updateWorkspaceID();
    setSorvelEmail(session.email);

    setAccount(std::nullopt);
    setErrorMessage(std::nullopt);

    // The state comes from the workspace's cache file. A missing file or one that fails to decode
    // gives an empty state until the next refresh.
    RIRavedState cached;
    if (const auto path = cachePath()) {
        PrivateFiles::removeStaleTemporaries(*path);
        QFile file;
        if (RegularFile::openForReading(file, *path)) {
            try {
                cached = decodeJson<RIRavedState>(file.readAll());
            } catch (const JsonDecodeError &) {
                cached = {};
            }
        }
    }
    setState(std::move(cached));
}

QCoro::Task<void> RIRavedStore::disconnect(std::stop_token stop)
{
    const quint64 g = beginSessionChange();
    // always is true: the shell's hook runs even when no session is in place.
    co_await prepareSessionSwitch(g, true, stop);

    // A request that started while the hook ran belongs to the session being dropped.
    beginSessionChange();
    const QString endpoint = m_endpoint;
    const QString connection = newConnectionID();
    setConnectionID(connection);
    m_deps.defaults->setValue(kConnectionIDKey, connection);

    // The remembered keychain outcomes and the identity token belong to the dropped session, so
    // the next one reads afresh.
    m_storedTokens.clear();
    ++m_tokenMemoEpoch;
    m_identityToken.reset();
    m_endpoint.clear();
    setSession(std::nullopt);
    // m_endpoint was cleared directly, so its signal is sent here, and only when there was an
    // endpoint to lose.
    if (!endpoint.isEmpty())
        emit endpointChanged();
    updateWorkspaceID();
    setSorvelEmail(std::nullopt);
    setAccount(std::nullopt);
    setState({});
    setErrorMessage(std::nullopt);

    // Per-workspace connection ids stay in settings. The current id is new, so expectedWorkspaceID
    // finds no workspace, and with no endpoint stored, restoreSession does nothing.
    m_deps.defaults->remove(kEndpointKey);
    m_deps.defaults->remove(kEmailKey);
    m_deps.defaults->remove(kAuthKindKey);
    m_deps.defaults->sync();

    // Uses the endpoint captured before it was cleared; keychain removal comes last, after every
    // observed field is already reset.
    co_await removeItems(endpoint);
}

QCoro::Task<void> RIRavedStore::removeItems(QString endpoint)
{
    if (endpoint.isEmpty())
        co_return;
    // Both keychain account names used for one endpoint are removed.
    for (const QString &account : {endpoint, QStringLiteral("identity:") + endpoint}) {
        m_storedTokens.remove(account);
        try {
            co_await m_deps.secrets->remove(kKeychainService, account);
        } catch (const SecretStoreError &error) {
            // A failed delete is only logged, so the second item is still tried and disconnect
            // completes.
            qCWarning(lcCloud) << "keychain delete failed for" << account << "status" << error.status();
        }
    }
}

// MARK: - Requests

QCoro::Task<void> RIRavedStore::sendDecoding(QByteArray method, QString path, std::optional<QByteArray> body,
                                             std::optional<QString> endpoint, std::optional<QString> token,
                                             std::function<void(const JsonValue &)> decode, std::stop_token stop)
{
    // The generation is captured before any wait and compared after each one below.
    const quint64 g = m_generation;
    const QString base = endpoint ? *endpoint : m_endpoint;
    // Without an explicit token, only the "session" path, used by restoreSession, may go out with
    // no session in place.
    if (!token && path != QLatin1String("session") && !m_session)
        throw CloudError(CloudError::notConnectedText());
    if (base.isEmpty())
        throw CloudError(CloudError::notConnectedText());
    const QUrl url(base + QStringLiteral("/v1/") + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !carriesBearerSafely(url))
        throw CloudError(CloudError::notConnectedText());

    // (No conditional expression around co_await: g++ 12 destroys its result twice.)
    QString bearer;
    if (token)
        bearer = *token;
    else
        bearer = co_await credential(base, stop);
    // The credential lookup may wait on the keychain, so the session may have changed meanwhile.
    throwIfStale(g, stop);
    // A line break in a header value would let a stored key forge headers of its own.
    if (hasControlCharacters(bearer))
        throw CloudError(CloudError::enterKeyText());

    HTTPRequest request;
    request.url = url;
    request.method = method;
    request.timeout = kRequestTimeout;
    // Replies over maxReplyBytes (64 MiB by default) fail in the transport with responseTooLarge.
    // The request times out after 40 s.
    request.maxResponseBytes = m_deps.maxReplyBytes;
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setHeader("Content-Type", "application/json");
    if (body)
        request.body = *body;

    HTTPResponse response;
    try {
        response = co_await m_deps.transport->data(std::move(request), stop);
    } catch (const HTTPTransportError &error) {
        if (error.kind() != HTTPTransportError::Kind::responseTooLarge)
            throw;
        // A stale request still ends as a cancellation rather than a cloud error; other transport
        // errors pass through unchanged.
        throwIfStale(g, stop);
        throw CloudError(CloudError::unreachableText());
    }
    throwIfStale(g, stop);

    if (response.statusCode >= 200 && response.statusCode <= 299) {
        // Bodies under 64 KiB are parsed and decoded inline; any decoding exception reaches the
        // caller as it is.
        if (response.body.size() < kBackgroundDecodeBytes) {
            const JsonDocument document = JsonDocument::parse(response.body);
            decode(document.root());
            co_return;
        }
        // The decoder fills in the waiting caller's value, which nothing else touches meanwhile.
        auto job = [body = std::move(response.body), decode] {
            const JsonDocument document = JsonDocument::parse(body);
            decode(document.root());
        };
        co_await runOnPool(QThreadPool::globalInstance(), std::move(job));
        // The result is already written, but a session change during decoding still ends the call
        // as a cancellation.
        throwIfStale(g, stop);
        co_return;
    }
    // A blank text from the cloud says nothing; the default sentence stands in for it.
    const auto text = refusalText(response.body);
    throw CloudError(text && !text->trimmed().isEmpty() ? *text : CloudError::unreachableText(), std::nullopt,
                     response.statusCode);
}

// MARK: - Restore, refresh and cache

QCoro::Task<void> RIRavedStore::restoreSession(std::stop_token stop)
{
    // Does nothing while a session is in place, with no stored endpoint, or while a restore is
    // already running.
    if (m_session || m_endpoint.isEmpty() || m_isRestoringSession)
        co_return;
    const quint64 g = beginSessionChange();
    const QString endpoint = m_endpoint;
    setIsRestoringSession(true);
    try {
        // No endpoint or token is given, so the request uses m_endpoint and credential() reads the
        // stored secret.
        const VarozeVoravad session = co_await send<VarozeVoravad>("GET", QStringLiteral("session"), std::nullopt,
                                                                   std::nullopt, std::nullopt, stop);
        throwIfStale(g, stop);
        // A reply without a user id counts as a failed check, not as a session.
        if (session.userID.isEmpty())
            throw CloudError(CloudError::sessionCheckText());
        // restoring is true, so the workspace's stored connection id is reused. activate raises
        // the generation again and clears the restoring flag itself, which makes the check below
        // false after a success.
        activate(session, endpoint, true);
    } catch (const CancellationError &) {
    } catch (const SorvelError &error) {
        if (m_generation == g)
            setErrorMessage(error.localizedDescription());
    } catch (const std::exception &) {
        if (m_generation == g)
            setErrorMessage(CloudError::unreachableText());
    }
    if (m_generation == g)
        setIsRestoringSession(false);
}

QCoro::Task<void> RIRavedStore::refresh(std::stop_token stop)
{
    if (!m_session || m_isRefreshing)
        co_return;
    // self is checked first at the end, so m_generation is read only while the store still exists.
    const QPointer<RIRavedStore> self(this);
    setIsRefreshing(true);
    const quint64 g = m_generation;
    try {
        RIRavedState fetched = co_await send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt, std::nullopt,
                                                           std::nullopt, stop);
        // A reply that arrives after a session change is dropped instead of replacing the new
        // session's state.
        if (m_generation == g) {
            setState(std::move(fetched));
            // A cache failure throws CloudError and sets the error message, while the fetched
            // state stays applied.
            co_await cache();
            // The error message is cleared only after both the fetch and the cache write succeeded
            // for the same session.
            if (m_generation == g)
                setErrorMessage(std::nullopt);
        }
    } catch (const CancellationError &) {
    } catch (const SorvelError &error) {
        if (m_generation == g)
            setErrorMessage(error.localizedDescription());
    } catch (const std::exception &) {
        if (m_generation == g)
            setErrorMessage(CloudError::unreachableText());
    }
    if (self && m_generation == g)
        setIsRefreshing(false);
}

QCoro::Task<void> RIRavedStore::cache()
{
    const auto path = cachePath();
    if (!path)
        co_return;
    const QPointer<RIRavedStore> self(this);
    // The state is encoded on the calling thread. The job owns its copies, so later changes to
    // m_state do not affect this write.
    QByteArray encoded = encodeJson(m_state);
    const QString directory = m_deps.cacheDirectory;
    // A named job: g++ 12 destroys a lambda made inside the co_await expression twice.
    auto write = [path = *path, directory, encoded = std::move(encoded)] {
        // Example: folder is <dir>/users/<id> and users is <dir>/users. They are ensured from the
        // top down, so each parent exists before its child.
        const QString folder = QFileInfo(path).absolutePath();
        const QString users = QFileInfo(folder).absolutePath();
        if (!PrivateFiles::ensureFolder(directory) || !PrivateFiles::ensureFolder(users)
            || !PrivateFiles::ensureFolder(folder))
            return false;
        QString reason;
        if (!PrivateFiles::writeAtomically(path, encoded, &reason)) {
            qCWarning(lcCloud) << "cloud cache write failed:" << reason;
            return false;
        }
        return true;
    };
    // Jobs on m_cacheWriter run one after another in call order, so an older state never
    // overwrites a newer one.
    const bool written = co_await m_cacheWriter->run(std::move(write));
    // The store was destroyed during the write; this ends as a cancellation instead of reporting
    // the result.
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    if (!written)
        throw CloudError(QStringLiteral("ファイル“ai-cloud-cache.json”を保存できませんでした。"));
}
