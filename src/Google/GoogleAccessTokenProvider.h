#pragma once

#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCredential.h"
#include "Google/GoogleOAuthClient.h"
#include "Support/AsyncResult.h"
#include "Support/Date.h"
#include "Support/SorvelError.h"

#include <functional>
#include <memory>

class GoogleCredentialStore;

class GoogleAccessTokenProviderError : public SorvelError {
public:
    enum class Kind { reconnectRequired, credentialUnavailable, refreshFailed, persistenceFailed };

    explicit GoogleAccessTokenProviderError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // "reconnectRequired", ...: the text the sync log names the failure with.
    QString caseName() const;
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// The access token of one Google account for one REST client. The credential is loaded on first
// use and kept in memory; it is refreshed when fewer than 300 s remain or when the server refused
// the current token. However many callers ask at once, one refresh runs; it runs on its own, so a
// caller that is stopped leaves alone and the others still get the token. A refreshed credential
// is saved before anyone receives it. The provider must outlive the calls made on it.
class GoogleAccessTokenProvider final : public GoogleAccessTokenProviding {
public:
    using LoadCredential = std::function<QCoro::Task<std::optional<GoogleCredential>>()>;
    using RefreshCredential = std::function<QCoro::Task<GoogleCredential>(GoogleCredential)>;
    using SaveCredential = std::function<QCoro::Task<void>(GoogleCredential)>;
    using Clock = std::function<Date()>;

    static constexpr double kRefreshMargin = 300;

    GoogleAccessTokenProvider(QString subject, std::shared_ptr<GoogleCredentialStore> credentialStore,
                              GoogleOAuthClient oauthClient, Clock now = &Date::now);
    GoogleAccessTokenProvider(LoadCredential loadCredential, RefreshCredential refreshCredential,
                              SaveCredential saveCredential, Clock now = &Date::now);

    // For observation in tests: joined gets the number of waiters of the running refresh each time
    // one joins; cancelled runs each time a waiting caller is stopped.
    void setRefreshObservers(std::function<void(qsizetype)> joined, std::function<void()> cancelled);

    QCoro::Task<QString> accessToken(std::optional<QString> rejectedAccessToken, std::stop_token stop = {}) override;

private:
    using Flight = AsyncResult<GoogleCredential>;

    QCoro::Task<GoogleCredential> credential();
    QCoro::Task<GoogleCredential> refreshedCredential(GoogleCredential from, std::stop_token stop);
    QCoro::Task<GoogleCredential> result(Flight flight, qint64 generation, std::stop_token stop);
    static QCoro::Task<void> runRefresh(RefreshCredential refresh, SaveCredential save, GoogleCredential from,
                                        Flight flight);

    LoadCredential m_loadCredential;
    RefreshCredential m_refreshCredential;
    SaveCredential m_saveCredential;
    Clock m_now;
    std::function<void(qsizetype)> m_refreshWaiterDidJoin;
    std::function<void()> m_refreshWaiterDidCancel;
    std::optional<GoogleCredential> m_cachedCredential;
    std::optional<Flight> m_refreshFlight;
    qint64 m_refreshGeneration = 0;
};
