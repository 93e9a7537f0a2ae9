// Browser authorization of Google accounts from the app store: one attempt at a time, settled
// exactly once, a stale result dropped by its generation.

#include "Stores/AppStore.h"

#include "Stores/AppStoreInternals.h"

using namespace AppStoreDetail;

QList<QUuid> AppStore::GoogleAuthenticationRequest::accountIDs() const
{
    return reconnectAccountID ? QList<QUuid>{*reconnectAccountID} : QList<QUuid>{};
}

AppStore::GoogleStoreAction AppStore::GoogleAuthenticationRequest::action() const
{
    return reconnectAccountID ? GoogleStoreAction::reconnect : GoogleStoreAction::connect;
}

void AppStore::connectGoogleAccount()
{
    beginGoogleAuthentication(GoogleAuthenticationRequest{std::nullopt});
}

void AppStore::reconnectGoogleAccount(QUuid accountID)
{
    beginGoogleAuthentication(GoogleAuthenticationRequest{accountID});
}

void AppStore::cancelGoogleAuthentication()
{
    if (m_googleAuthenticationTask)
        m_googleAuthenticationTask->stop.request_stop();
}

std::shared_ptr<AppStore::GoogleAuthenticationAttempt> AppStore::beginGoogleAuthentication(
    GoogleAuthenticationRequest request)
{
    const std::shared_ptr<GoogleAccountService> google = m_googleAccountService;
    if (m_googleAuthenticationTask || m_isSyncing || !google)
        return nullptr;

    auto attempt = std::make_shared<GoogleAuthenticationAttempt>();
    attempt->request = request;
    for (const QUuid &id : request.accountIDs())
        attempt->previousStatuses.insert(id, googleSyncStatus(id));
    attempt->generation = QUuid::createUuid();
    attempt->running.tryAcquire();
    m_googleAuthenticationGeneration = attempt->generation;

    setIsSyncing(true);
    setIsGoogleAuthenticationPending(true);
    setGoogleAuthenticationMessage(std::nullopt);
    QHash<QUuid, GoogleSyncStatus> statuses = m_googleSyncStatuses;
    for (const QUuid &id : request.accountIDs())
        statuses.insert(id, GoogleSyncStatus::syncing);
    setGoogleSyncStatuses(std::move(statuses));

    // Stored before the attempt starts: it may settle before its first suspension.
    m_googleAuthenticationTask = attempt;
    // Detached on purpose: the attempt never throws and holds the store only weakly.
    runGoogleAuthentication(QPointer<AppStore>(this), attempt, google);
    return attempt;
}

QCoro::Task<void> AppStore::runGoogleAuthentication(QPointer<AppStore> store,
    std::shared_ptr<GoogleAuthenticationAttempt> attempt, std::shared_ptr<GoogleAccountService> google)
{
    const std::stop_token stop = attempt->stop.get_token();
    bool result = false;
    bool granted = false;
    if (store)
        granted = co_await store->acquirePersistenceTransaction(true, stop);

    if (!store) {
        result = false;
    } else if (!granted) {
        result = co_await store->completeGoogleAuthentication(attempt, cancellation(), false);
    } else if (stop.stop_requested()) {
        result = co_await store->completeGoogleAuthentication(attempt, cancellation(), true);
    } else {
        // The transaction stays held while the user signs in, so other writes wait for the outcome.
        std::optional<Account> account;
        std::exception_ptr error;
        try {
            if (attempt->request.reconnectAccountID)
                account = co_await google->reconnectGoogleAccount(*attempt->request.reconnectAccountID, stop);
            else
                account = co_await google->connectGoogleAccount(stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!store) {
            result = false;
        } else if (error) {
            result = co_await store->completeGoogleAuthentication(attempt, error, true);
        } else if (!co_await store->completeGoogleAuthentication(attempt, nullptr, true)) {
            result = false;
        } else {
            // A cancellation that came after the account was connected does not undo it; it only
            // leaves out the completion text and the background synchronisation.
            result = true;
            if (!stop.stop_requested() && store) {
                store->setGoogleAuthenticationMessage(
                    QStringLiteral("Google認証が完了しました。予定はバックグラウンドで同期します。"));
                // Detached: an ordinary synchronisation, refused if another Google action runs.
                store->syncGoogleAccount(account->id);
            }
        }
    }
    attempt->result = result;
    attempt->running.release();
}

QCoro::Task<bool> AppStore::completeGoogleAuthentication(
    std::shared_ptr<GoogleAuthenticationAttempt> attempt, std::exception_ptr providerError, bool ownsPersistenceTransaction)
{
    const QPointer<AppStore> self(this);
    TransactionLease lease;
    if (ownsPersistenceTransaction)
        lease = TransactionLease(this);
    const auto finish = [&] {
        lease.release();
        if (self && m_googleAuthenticationGeneration == attempt->generation) {
            m_googleAuthenticationTask.reset();
            m_googleAuthenticationGeneration.reset();
            setIsGoogleAuthenticationPending(false);
            setIsSyncing(false);
        }
    };
    const GoogleAuthenticationRequest &request = attempt->request;

    if (m_googleAuthenticationGeneration != attempt->generation) {
        finish();
        co_return false;
    }
    if (providerError && isCancellation(providerError)) {
        restoreAuthenticationStatuses(attempt->previousStatuses, false);
        recordGoogleActionFailure(providerError, request.action(), request.accountIDs());
        finish();
        co_return false;
    }

    std::exception_ptr reloadError;
    try {
        co_await reloadSnapshotFromService();
    } catch (...) {
        reloadError = std::current_exception();
    }
    if (!self)
        co_return false;
    co_await refreshGoogleState();
    if (!self)
        co_return false;

    // A sign-in error wins; a reload error after a failed sign-in is not reported.
    std::exception_ptr error = providerError;
    if (!error)
        error = reloadError;
    if (!error) {
        clearPersistenceMessage();
        finish();
        co_return true;
    }
    restoreAuthenticationStatuses(attempt->previousStatuses, true);
    recordGoogleActionFailure(error, request.action(), request.accountIDs());
    finish();
    co_return false;
}

void AppStore::restoreAuthenticationStatuses(const QHash<QUuid, GoogleSyncStatus> &previous, bool onlyWhenStillSyncing)
{
    QHash<QUuid, GoogleSyncStatus> statuses = m_googleSyncStatuses;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        // A status the service reported after the reload is kept; only an untouched mark goes back.
        if (onlyWhenStillSyncing && statuses.value(it.key(), GoogleSyncStatus::idle) != GoogleSyncStatus::syncing)
            continue;
        statuses.insert(it.key(), it.value());
    }
    setGoogleSyncStatuses(std::move(statuses));
}

QCoro::Task<bool> AppStore::waitForGoogleAuthentication(std::shared_ptr<GoogleAuthenticationAttempt> attempt)
{
    co_await attempt->running.acquire();
    attempt->running.release();
    co_return attempt->result;
}
