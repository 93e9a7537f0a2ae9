#pragma once

#include "AI/AIAccount.h"
#include "AI/AILogin.h"
#include "AI/CloudError.h"
#include "AI/MeetingCloudDocument.h"
#include "AI/MeetingDocumentKind.h"
#include "AI/MeetingRun.h"
#include "AI/RIRavedState.h"
#include "AI/TranscriptionToken.h"
#include "AI/VarozeVoravad.h"
#include "Support/Date.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

class HTTPTransport;
class JsonDocument;
class JsonValue;
class QSettings;
class SecretStore;
class SerialExecutor;
struct MeetingSummaryRequest;

// Everything the cloud client reaches outside itself. Empty members take the real thing.
struct RIRavedStoreDependencies {
    std::shared_ptr<HTTPTransport> transport;  // QtHTTPTransport: no redirects, cookies or cache
    std::shared_ptr<SecretStore> secrets;      // KeychainSecretStore
    std::shared_ptr<QSettings> defaults;       // UserDefaults::standard()
    QString cacheDirectory;                    // AppPaths::applicationFolder()
    std::function<Date()> now;                 // Date::now
    // Waits for the given time; a stop request ends the wait with CancellationError.
    std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)> sleep;
    qint64 maxReplyBytes = 64 * 1024 * 1024;   // larger cloud replies are refused unread
};

// The one client of the product's cloud service, living on the main thread for the whole run.
//
// Every change of session (activation, sign-out, restore, sign-in, server connection) raises
// generation(); every operation that waits compares it afterwards and ends with a
// CancellationError, or drops its result, when it moved on. Observed fields notify only on a
// real change. Cloud requests and replies use seconds since 1970 for dates.
class RIRavedStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(RIRavedState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<AIAccount> account READ account NOTIFY accountChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY endpointChanged)
    Q_PROPERTY(std::optional<VarozeVoravad> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(bool isRestoringSession READ isRestoringSession NOTIFY isRestoringSessionChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(std::optional<QString> sorvelEmail READ sorvelEmail NOTIFY sorvelEmailChanged)
    Q_PROPERTY(QString connectionID READ connectionID NOTIFY connectionIDChanged)
    Q_PROPERTY(std::optional<QString> workspaceID READ workspaceID NOTIFY workspaceIDChanged)
    Q_PROPERTY(quint64 generation READ generation NOTIFY generationChanged)

public:
    using BeforeDisconnect = std::function<QCoro::Task<void>()>;
    using AfterDisconnectFailure = std::function<void()>;

    using Dependencies = RIRavedStoreDependencies;
    using MeetingRun = ::MeetingRun;

    static constexpr std::chrono::seconds kStateRefreshInterval{15};
    static constexpr std::chrono::seconds kRequestTimeout{40};
    static constexpr std::chrono::seconds kConfigTimeout{60};
    static constexpr std::chrono::seconds kIdentityTimeout{30};
    static constexpr double kIdentityTokenLifetime = 3500;
    static constexpr int kLoginPollCycles = 80;
    static constexpr std::chrono::seconds kLoginPollInterval{3};
    static const QString kKeychainService;  // "jp.sorvel.app.ai-cloud"

    explicit RIRavedStore(Dependencies dependencies = {}, QObject *parent = nullptr);
    ~RIRavedStore() override;

    // Observed fields.
    const RIRavedState &state() const { return m_state; }
    const std::optional<AIAccount> &account() const { return m_account; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QString &endpoint() const { return m_endpoint; }
    const std::optional<VarozeVoravad> &session() const { return m_session; }
    bool isRestoringSession() const { return m_isRestoringSession; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &sorvelEmail() const { return m_sorvelEmail; }
    const QString &connectionID() const { return m_connectionID; }
    quint64 generation() const { return m_generation; }

    // The user defaults the client keeps its keys in; the workspace's meeting settings live there too.
    const std::shared_ptr<QSettings> &defaults() const { return m_deps.defaults; }

    // Lower-case hex SHA-256 of the endpoint, "\n" and the session's user id; none while signed out.
    std::optional<QString> workspaceID() const;
    static QString workspaceID(const QString &endpoint, const QString &userID);
    // The workspace that restoring the stored session is expected to bring back, while none is in
    // place: the one whose stored connection id is this computer's current one (the account last
    // activated here). A guess until the session is checked; none without a stored endpoint.
    std::optional<QString> expectedWorkspaceID() const;
    // "<cache folder>/users/<workspace id>/ai-cloud-cache.json", or none while signed out.
    std::optional<QString> cachePath() const;

    // The shell's hooks: run before a session is dropped or replaced, and to undo that when the
    // change does not happen after all.
    void setBeforeDisconnect(BeforeDisconnect hook) { m_beforeDisconnect = std::move(hook); }
    void setAfterDisconnectFailure(AfterDisconnectFailure hook) { m_afterDisconnectFailure = std::move(hook); }

    // The one request routine: method and path below "<endpoint>/v1/", an optional JSON body, and
    // an explicit endpoint and bearer token only for the requests that prove a new session.
    // A 2xx body is decoded as T (T::fromJson), a large one on a pool thread; any other status
    // throws CloudError.
    template <typename T>
    QCoro::Task<T> send(QByteArray method, QString path, std::optional<QByteArray> body,
                        std::optional<QString> endpoint, std::optional<QString> token, std::stop_token stop = {})
    {
        // Shared with the decoder, which may run on another thread (large answers). Named, not a
        // temporary of the awaited call: g++ 12 may destroy such temporaries twice.
        auto result = std::make_shared<std::optional<T>>();
        std::function<void(const JsonValue &)> decode = [result](const JsonValue &root) {
            *result = T::fromJson(root);
        };
        co_await sendDecoding(std::move(method), std::move(path), std::move(body), std::move(endpoint),
                              std::move(token), std::move(decode), std::move(stop));
        co_return std::move(**result);
    }

    // The bearer token for a request to the endpoint: the id token of an e-mail session
    // (refreshed when it ran out) or the connection key of a dedicated server.
    QCoro::Task<QString> credential(QString endpoint, std::stop_token stop = {});
    // A keychain item of the client, remembered after the first read (errors too).
    QCoro::Task<QString> loadToken(QString account);

    // Session restore at start, the periodic state refresh and the cache file.
    QCoro::Task<void> restoreSession(std::stop_token stop = {});
    QCoro::Task<void> refresh(std::stop_token stop = {});
    // Writes the state to the account's cache file. The file is written on a thread of the
    // client's own, one write after the other in call order; throws CloudError when it fails.
    QCoro::Task<void> cache();

    // Sign-in by a dedicated server and its connection key.
    QCoro::Task<void> connect(QString endpoint, QString token, std::stop_token stop = {});
    // E-mail and password accounts at the identity service.
    QCoro::Task<void> signIn(QString email, QString password, std::stop_token stop = {});
    QCoro::Task<void> register_(QString email, QString password, std::stop_token stop = {});
    QCoro::Task<void> resendVerification(QString email, QString password, std::stop_token stop = {});
    QCoro::Task<void> resetPassword(QString email, std::stop_token stop = {});
    // Signs this computer out: runs the shell's hook, then forgets the session and its secrets.
    QCoro::Task<void> disconnect(std::stop_token stop = {});

    // AI schedules. Each write is followed by a state refresh; a failed refresh reports itself
    // and does not fail the write. Run and delete name the schedule in lower case.
    // The first run of the schedule in stored order (within 1 s of the occurrence when given).
    std::optional<AIRun> latestRun(const QUuid &scheduleID, std::optional<Date> occurrence) const;
    QCoro::Task<void> save(AISchedule schedule, std::stop_token stop = {});
    QCoro::Task<void> runNow(QUuid scheduleID, std::stop_token stop = {});
    QCoro::Task<void> delete_(QUuid scheduleID, std::stop_token stop = {});

    // ChatGPT device login: asks the cloud every 3 s, at most 80 times, until it holds a
    // verification page on the provider's host and a user code.
    QCoro::Task<AILogin> login(std::stop_token stop = {});
    QCoro::Task<void> logout(std::stop_token stop = {});
    QCoro::Task<void> refreshAccount(std::stop_token stop = {});

    // Meeting-note jobs. A request over a size limit fails with MeetingNotesTooLargeError and
    // nothing is sent; the job path names the id in lower case.
    QCoro::Task<void> submitMeetingNotes(MeetingSummaryRequest request, std::stop_token stop = {});
    QCoro::Task<MeetingRun> meetingNotesResult(QUuid id, std::stop_token stop = {});
    // A checked speech-to-text token, only for the current connection under a session that
    // offers "managed-deepgram" (otherwise a cancellation, with nothing sent).
    QCoro::Task<TranscriptionToken> transcriptionToken(QString connectionID, std::stop_token stop = {});

    // Documents. The cursor is percent-encoded into the query; ids are upper case in paths.
    QCoro::Task<MeetingCloudDocumentPage> documentPage(MeetingDocumentKind kind, std::optional<QString> after,
                                                       std::stop_token stop = {});
    QCoro::Task<MeetingCloudDocument> document(MeetingDocumentKind kind, QUuid id, std::stop_token stop = {});
    // "documents/<kind>/<ID>": the path of a document's reads and writes.
    static QString documentPath(MeetingDocumentKind kind, const QUuid &id);

signals:
    void stateChanged();
    void accountChanged();
    void errorMessageChanged();
    void endpointChanged();
    void sessionChanged();
    void isRestoringSessionChanged();
    void isRefreshingChanged();
    void sorvelEmailChanged();
    void connectionIDChanged();
    void workspaceIDChanged();
    void generationChanged();

private:
    using IdentityBody = QList<QPair<QByteArray, std::variant<QString, bool>>>;
    using TokenOutcome = std::variant<QString, CloudError>;

    QCoro::Task<void> sendDecoding(QByteArray method, QString path, std::optional<QByteArray> body,
                                   std::optional<QString> endpoint, std::optional<QString> token,
                                   std::function<void(const JsonValue &)> decode, std::stop_token stop);
    QCoro::Task<JsonDocument> identityRequest(QString path, IdentityBody body, bool refresh, std::stop_token stop);
    QCoro::Task<void> saveToken(QString token, QString account);
    QCoro::Task<void> removeItems(QString endpoint);

    void activate(const VarozeVoravad &session, const QString &endpoint, bool restoring);
    // Raises the generation for a change of session and clears the two busy flags.
    quint64 beginSessionChange();
    void throwIfStale(quint64 generation, const std::stop_token &stop) const;
    // Undoes the shell's hook when the session it prepared for is still in place.
    void undoHookIfUnchanged(bool hookRan, const std::optional<VarozeVoravad> &sessionBefore,
                             const QString &endpointBefore);

    // What a sign-in or connection found in place before it replaces the session.
    struct SessionSwitch {
        quint64 generation = 0;
        std::optional<VarozeVoravad> sessionBefore;
        QString endpointBefore;
        bool hookRan = false;
    };
    // Runs the shell's hook when a session is in place (always, for a sign-out) and ends the
    // attempt, undoing the hook, when another change overtook it meanwhile.
    QCoro::Task<SessionSwitch> prepareSessionSwitch(quint64 generation, bool always, std::stop_token stop);
    // Ends the attempt, undoing the hook, when another change overtook it.
    void throwIfSwitchStale(const SessionSwitch &change, const std::stop_token &stop);
    // Stores the new session's token; a failure undoes the hook and ends the attempt.
    QCoro::Task<void> saveSwitchToken(SessionSwitch change, QString token, QString account, std::stop_token stop);
    Date now() const;
    QString defaultsText(const QString &key) const;

    void setState(RIRavedState state);
    void setAccount(std::optional<AIAccount> account);
    void setErrorMessage(std::optional<QString> message);
    void setEndpoint(QString endpoint);
    void setSession(std::optional<VarozeVoravad> session);
    void setIsRestoringSession(bool value);
    void setIsRefreshing(bool value);
    void setSorvelEmail(std::optional<QString> email);
    void setConnectionID(QString id);
    void updateWorkspaceID();

    Dependencies m_deps;
    // Writes the cache file (an fsync can take a frame or more).
    std::unique_ptr<SerialExecutor> m_cacheWriter;

    RIRavedState m_state;
    std::optional<AIAccount> m_account;
    std::optional<QString> m_errorMessage;
    QString m_endpoint;
    std::optional<VarozeVoravad> m_session;
    bool m_isRestoringSession = false;
    BeforeDisconnect m_beforeDisconnect;
    AfterDisconnectFailure m_afterDisconnectFailure;
    bool m_isRefreshing = false;
    std::optional<QString> m_sorvelEmail;
    std::optional<QString> m_identityToken;
    Date m_identityExpiry{-std::numeric_limits<double>::max()};
    QHash<QString, TokenOutcome> m_storedTokens;
    // Bumped when the memo is emptied, so a keychain read that finishes later records nothing.
    quint64 m_tokenMemoEpoch = 0;
    quint64 m_generation = 0;
    QString m_connectionID;
    std::optional<QString> m_lastWorkspaceID;
};
