// Google account actions, statuses and partial Google writes of the app store.

#include "Stores/AppStore.h"

#include "Stores/AppStoreInternals.h"

#include <algorithm>

using namespace AppStoreDetail;

namespace {

// Minimum gap, in the units of Date::timeIntervalSince, between two automatic refreshes.
constexpr double kAutomaticRefreshInterval = 300.0;

// Resets the one-at-a-time flag on every exit of an action, unless the store is gone.
class SyncingScope {
public:
    // The reset is stored so that the destructor runs it on every exit of the coroutine,
    // exceptions included.
    explicit SyncingScope(std::function<void()> reset) : m_reset(std::move(reset)) {}
    // Copying is deleted so the reset cannot run twice.
    SyncingScope(const SyncingScope &) = delete;
    SyncingScope &operator=(const SyncingScope &) = delete;
    ~SyncingScope() { m_reset(); }

private:
    std::function<void()> m_reset;
};

} // namespace

// The ids of accounts with a Google subject, in the order of m_accounts.
QList<QUuid> AppStore::googleAccountIDs() const
{
    QList<QUuid> ids;
    for (const Account &account : m_accounts)
        if (account.googleSubject)
            ids.append(account.id);
    return ids;
}

// --- Statuses ---

QCoro::Task<void> AppStore::refreshGoogleState()
{
    const std::shared_ptr<GoogleAccountService> google = m_googleAccountService;
    // Without a service, every status and warning is cleared.
    if (!google) {
        setGoogleSyncStatuses({});
        setGoogleSyncWarnings({});
        co_return;
    }
    const QPointer<AppStore> self(this);
    const QList<QUuid> listed = googleAccountIDs();
    const QSet<QUuid> ids(listed.cbegin(), listed.cend());

    // Statuses and warnings of accounts that are no longer listed are pruned before any fetch, so
    // stale entries do not outlive their account.
    QHash<QUuid, GoogleSyncStatus> statuses = m_googleSyncStatuses;
    statuses.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    setGoogleSyncStatuses(std::move(statuses));
    QHash<QUuid, QList<GoogleSyncWarning>> warnings = m_googleSyncWarnings;
    warnings.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    setGoogleSyncWarnings(std::move(warnings));

    // The service's status reads never throw; should one do so anyway, that account keeps what
    // the store had, and the callers (which must not throw) are not disturbed.
    for (const QUuid &id : ids) {
        std::optional<GoogleSyncStatus> status;
        try {
            status = co_await google->googleSyncStatus(id);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (status) {
            // The current map is copied again after the wait rather than reusing the earlier copy,
            // so changes made meanwhile are kept.
            QHash<QUuid, GoogleSyncStatus> updatedStatuses = m_googleSyncStatuses;
            updatedStatuses.insert(id, *status);
            setGoogleSyncStatuses(std::move(updatedStatuses));
        }

        std::optional<QList<GoogleSyncWarning>> accountWarnings;
        try {
            accountWarnings = co_await google->googleSyncWarnings(id);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (accountWarnings) {
            QHash<QUuid, QList<GoogleSyncWarning>> updatedWarnings = m_googleSyncWarnings;
            updatedWarnings.insert(id, std::move(*accountWarnings));
            setGoogleSyncWarnings(std::move(updatedWarnings));
        }
    }
}

// A recorded status wins. Otherwise, an unknown account, a non-Google account or a missing service
// gives idle, and the account's connection flag decides between the other two.
GoogleSyncStatus AppStore::googleSyncStatus(const QUuid &accountID) const
{
    if (const auto recorded = m_googleSyncStatuses.constFind(accountID); recorded != m_googleSyncStatuses.cend())
        return *recorded;
    const auto account = std::find_if(
        m_accounts.cbegin(), m_accounts.cend(), [&](const Account &a) { return a.id == accountID; });
    if (account == m_accounts.cend() || !account->googleSubject || !m_googleAccountService)
        return GoogleSyncStatus::idle;
    return account->isConnected ? GoogleSyncStatus::connected : GoogleSyncStatus::reconnectRequired;
}

QList<GoogleSyncWarning> AppStore::googleSyncWarnings(const QUuid &accountID) const
{
    return m_googleSyncWarnings.value(accountID);
}

QString AppStore::googleStatusMessage(const QUuid &accountID) const
{
    // The idle text depends on whether a service exists. The connected text changes once the
    // account has any warnings.
    switch (googleSyncStatus(accountID)) {
    case GoogleSyncStatus::idle:
        return m_googleAccountService ? QStringLiteral("待機中") : QStringLiteral("ローカルキャッシュ");
    case GoogleSyncStatus::syncing:
        return QStringLiteral("バックグラウンドで同期中");
    case GoogleSyncStatus::connected:
        return googleSyncWarnings(accountID).isEmpty() ? QStringLiteral("接続中")
                                                       : QStringLiteral("一部の項目を確認してください");
    case GoogleSyncStatus::reconnectRequired:
        return QStringLiteral("Googleアカウントを再接続してください。");
    case GoogleSyncStatus::failed:
        return QStringLiteral("同期に失敗しました。今すぐ同期をもう一度お試しください。");
    }
    // Reached only for a value outside the listed cases.
    return {};
}

std::optional<QString> AppStore::googleConfigurationMessage() const
{
    // Without a service, the message names the configured OAuth path and leaves local features
    // usable.
    if (m_googleAccountService)
        return std::nullopt;
    return QStringLiteral("Google連携を利用するには ") + m_googleOAuthConfigurationPath
        + QStringLiteral(" にOAuth設定を保存してください。ローカル機能は引き続き利用できます。");
}

// --- Account actions ---

QCoro::Task<bool> AppStore::refreshGoogleAccountsIfNeeded(Date now)
{
    // A clock that went back also counts as too soon.
    if (m_lastAutomaticGoogleRefresh && now.timeIntervalSince(*m_lastAutomaticGoogleRefresh) < kAutomaticRefreshInterval)
        co_return false;
    // The time is stamped before the refresh, so a refresh that fails or is skipped still holds
    // off the next one. For example, with the last refresh at 1000, a call at 1200 returns false
    // and a call at 1300 refreshes.
    m_lastAutomaticGoogleRefresh = now;
    co_return co_await refreshGoogleAccounts();
}

QCoro::Task<bool> AppStore::refreshGoogleAccounts(std::stop_token stop)
{
    if (m_isSyncing)
        co_return false;
    const QPointer<AppStore> self(this);
    co_await load(stop);
    // The conditions are checked again after load, because the store may be gone, stopped, or
    // another action may have started syncing meanwhile.
    if (!self || stop.stop_requested() || m_isSyncing || !m_didLoad || !m_googleAccountService)
        co_return false;
    // No Google accounts means nothing to sync, which counts as success.
    if (googleAccountIDs().isEmpty())
        co_return true;
    co_return co_await syncAllGoogleAccounts(stop);
}

// These three hand their arguments to the frame by value, so they need no coroutine of their own.
QCoro::Task<bool> AppStore::syncAllGoogleAccounts(std::stop_token stop)
{
    // The account list is fixed when the call is made, and the closure ignores it, syncing
    // whatever the service holds.
    return performGoogleAction(
        GoogleStoreAction::sync, googleAccountIDs(),
        [](GoogleAccountService &google, std::stop_token token) { return google.syncAllGoogleAccounts(token); },
        std::move(stop));
}

QCoro::Task<bool> AppStore::syncGoogleAccount(QUuid accountID, std::stop_token stop)
{
    return performGoogleAction(
        GoogleStoreAction::sync, {accountID},
        [accountID](GoogleAccountService &google, std::stop_token token) {
            return google.syncGoogleAccount(accountID, token);
        },
        std::move(stop));
}

QCoro::Task<bool> AppStore::disconnectGoogleAccount(QUuid accountID, std::stop_token stop)
{
    return performGoogleAction(
        GoogleStoreAction::disconnect, {accountID},
        [accountID](GoogleAccountService &google, std::stop_token token) {
            return google.disconnectGoogleAccount(accountID, token);
        },
        std::move(stop));
}

// At most one action runs at a time, guarded by m_isSyncing. The steps are: mark the accounts
// syncing, take the transaction, run the operation, reload from the service, refresh statuses, and
// report.
QCoro::Task<bool> AppStore::performGoogleAction(
    GoogleStoreAction action, QList<QUuid> accountIDs, GoogleOperation operation, std::stop_token stop)
{
    const std::shared_ptr<GoogleAccountService> google = m_googleAccountService;
    if (!google || m_isSyncing)
        co_return false;
    const QPointer<AppStore> self(this);
    setIsSyncing(true);
    // The scope clears the flag on every exit below, but only while the store still exists.
    const SyncingScope syncing([self] {
        if (self)
            self->setIsSyncing(false);
    });

    // Remembered so that an action that never got the transaction leaves no account "syncing".
    QHash<QUuid, std::optional<GoogleSyncStatus>> before;
    QHash<QUuid, GoogleSyncStatus> marked = m_googleSyncStatuses;
    for (const QUuid &id : std::as_const(accountIDs)) {
        // A repeated id is skipped, so its recorded prior status cannot become the syncing mark
        // set on its first occurrence.
        if (before.contains(id))
            continue;
        std::optional<GoogleSyncStatus> earlier;
        if (m_googleSyncStatuses.contains(id))
            earlier = m_googleSyncStatuses.value(id);
        before.insert(id, earlier);
        marked.insert(id, GoogleSyncStatus::syncing);
    }
    setGoogleSyncStatuses(std::move(marked));

    // The wait can be stopped, in which case the lease does not hold.
    TransactionLease lease = co_await takeTransaction(true, stop);
    if (!self)
        co_return false;
    if (!lease.holds()) {
        // Accounts return to their prior status, and those that had none lose their entry. The
        // whole action is then reported as a cancellation.
        QHash<QUuid, GoogleSyncStatus> restored = m_googleSyncStatuses;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value())
                restored.insert(it.key(), *it.value());
            else
                restored.remove(it.key());
        }
        setGoogleSyncStatuses(std::move(restored));
        recordGoogleActionFailure(cancellation(), action, accountIDs);
        co_return false;
    }
    // A synchronisation runs without the transaction; other writes may go meanwhile (the Google
    // service orders them behind its own gate).
    if (action == GoogleStoreAction::sync)
        lease.release();

    std::exception_ptr operationError;
    // A stop requested before the operation starts counts as a cancellation without calling the
    // service.
    if (stop.stop_requested()) {
        operationError = cancellation();
    } else {
        try {
            co_await operation(*google, stop);
        } catch (...) {
            operationError = std::current_exception();
        }
    }
    if (!self)
        co_return false;
    if (action == GoogleStoreAction::sync)
        lease = co_await takeTransaction(false);

    // Show what the service stored, also after a failure.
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

    // An operation error takes precedence over a reload error.
    std::exception_ptr error = operationError;
    if (!error)
        error = reloadError;
    if (error) {
        recordGoogleActionFailure(error, action, accountIDs);
        co_return false;
    }
    clearPersistenceMessage();
    co_return true;
}

void AppStore::recordGoogleActionFailure(
    const std::exception_ptr &error, GoogleStoreAction action, const QList<QUuid> &accountIDs)
{
    // A retry is tied to one account only when exactly one account was involved.
    const std::optional<QUuid> only = accountIDs.size() == 1 ? std::optional(accountIDs.first()) : std::nullopt;
    QString text;
    std::optional<StoreRetryOperation> retry;

    if (isCancellation(error)) {
        switch (action) {
        case GoogleStoreAction::connect:
            text = QStringLiteral("Google認証をキャンセルしました。もう一度お試しください。");
            retry = StoreRetryOperation::connectGoogleAccount();
            break;
        case GoogleStoreAction::reconnect:
            // A reconnect involving several accounts falls through to the generic cancellation
            // text, with no retry.
            if (only) {
                text = QStringLiteral("Google認証をキャンセルしました。もう一度お試しください。");
                retry = StoreRetryOperation::reconnectGoogleAccount(*only);
                break;
            }
            [[fallthrough]];
        case GoogleStoreAction::sync:
        case GoogleStoreAction::disconnect:
            text = QStringLiteral("Googleの操作をキャンセルしました。確認済みの同期結果は保持されています。");
            break;
        }
        setLastError(text);
        m_retryOperation = retry;
        return;
    }

    QList<QUuid> needReconnect;
    // These statuses are the ones refreshed by the action, so an account that now needs
    // reconnecting changes the message.
    for (const QUuid &id : accountIDs)
        if (googleSyncStatus(id) == GoogleSyncStatus::reconnectRequired)
            needReconnect.append(id);

    if (!needReconnect.isEmpty()) {
        text = QStringLiteral("Googleアカウントを再接続してください。");
        switch (action) {
        case GoogleStoreAction::connect:
            retry = StoreRetryOperation::connectGoogleAccount();
            break;
        case GoogleStoreAction::sync:
            // Syncing one account that needs reconnecting offers a reconnect retry. A sync of all
            // accounts gets none.
            if (needReconnect.size() == 1 && only)
                retry = StoreRetryOperation::reconnectGoogleAccount(needReconnect.first());
            break;
        case GoogleStoreAction::reconnect:
            if (only)
                retry = StoreRetryOperation::reconnectGoogleAccount(*only);
            break;
        case GoogleStoreAction::disconnect:
            break;
        }
    } else {
        switch (action) {
        case GoogleStoreAction::connect:
            text = QStringLiteral("Googleアカウントを接続できませんでした。ブラウザで認証をやり直してください。");
            retry = StoreRetryOperation::connectGoogleAccount();
            break;
        case GoogleStoreAction::sync:
            text = QStringLiteral("Googleカレンダーを同期できませんでした。接続を確認して、もう一度お試しください。");
            retry = only ? StoreRetryOperation::syncGoogleAccount(*only) : StoreRetryOperation::syncAllGoogleAccounts();
            break;
        case GoogleStoreAction::reconnect:
            text = QStringLiteral("Googleアカウントを再接続できませんでした。ブラウザで認証をやり直してください。");
            if (only)
                retry = StoreRetryOperation::reconnectGoogleAccount(*only);
            break;
        case GoogleStoreAction::disconnect:
            text = QStringLiteral("Googleアカウントの接続を解除できませんでした。もう一度お試しください。");
            break;
        }
    }
    setLastError(text);
    m_retryOperation = retry;
}

// --- Partial Google writes ---

QCoro::Task<bool> AppStore::handlePartialGoogleMutation(std::exception_ptr error, std::optional<QUuid> groupID,
    QList<CalendarEvent> completeDesiredEvents, AppSnapshot previous)
{
    const QPointer<AppStore> self(this);
    // The list first returns to the rollback point, and the reload then overlays whatever the
    // service confirmed.
    apply(previous);
    // Show every step the service confirmed before it stopped; a failed reload is not reported.
    try {
        co_await reloadSnapshotFromService();
    } catch (...) {
    }
    if (!self)
        co_return false;

    const std::optional<PartialWrite> partial = partialWrite(error);
    // Without an operation, a group or remaining destinations, no retry can be built, so only a
    // message is recorded.
    if (!partial || !partial->operation || !groupID || partial->remaining.isEmpty()) {
        recordMessage(QStringLiteral("一部のカレンダーへの変更状態を確認できませんでした。予定を開き直してください。"));
        co_return false;
    }
    // The retry keeps the complete desired events and only the destinations still left to write.
    m_retryOperation = StoreRetryOperation::googleMutation(
        PendingGoogleMutation{*partial->operation, *groupID, std::move(completeDesiredEvents), partial->remaining});
    // For example, two remaining and one conflicting destination give the counts 2 and 1 in the
    // message.
    setLastError(QStringLiteral("一部のカレンダーへの変更が未完了です（残り%1件、競合%2件）。確認後に再試行してください。")
                     .arg(partial->remaining.size())
                     .arg(partial->conflicting.size()));
    co_return false;
}

QCoro::Task<void> AppStore::retryGoogleMutation(PendingGoogleMutation pending)
{
    const std::shared_ptr<GoogleAccountService> google = m_googleAccountService;
    // When the retry cannot run now, the pending mutation is stored again so it stays available.
    if (!google || m_isSyncing) {
        m_retryOperation = StoreRetryOperation::googleMutation(std::move(pending));
        co_return;
    }
    const QPointer<AppStore> self(this);
    // Shown for the whole retry, waiting for the transaction included.
    setIsSyncing(true);
    const SyncingScope syncing([self] {
        if (self)
            self->setIsSyncing(false);
    });
    TransactionLease lease = co_await takeTransaction(false);

    // The rollback point is taken only once the transaction is held.
    const AppSnapshot previous = snapshot();
    std::exception_ptr writeError;
    try {
        QList<CalendarEvent> events = co_await google->retryGoogleMutation(
            pending.operation, pending.groupID, pending.completeDesiredEvents, pending.remainingDestinations);
        if (self)
            setEvents(std::move(events));
    } catch (...) {
        writeError = std::current_exception();
    }
    if (!self)
        co_return;
    // A fresh partial failure is handled as before, against this retry's rollback point, and it
    // replaces the stored retry.
    if (writeError && partialWrite(writeError)) {
        co_await handlePartialGoogleMutation(writeError, pending.groupID, pending.completeDesiredEvents, previous);
        co_return;
    }

    std::exception_ptr error = writeError;
    // The reload runs only after a successful write. A failure either in the write or in the
    // reload restores the previous snapshot.
    if (!error) {
        try {
            co_await reloadSnapshotFromService();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (error) {
        // The same destinations stay remembered, so a further retry writes them again.
        apply(previous);
        recordMutationFailure(error, StoreRetryOperation::googleMutation(std::move(pending)));
        co_return;
    }
    // Statuses are refreshed only after the whole retry has succeeded.
    co_await refreshGoogleState();
    if (!self)
        co_return;
    clearPersistenceMessage();
}
