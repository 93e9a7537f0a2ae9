/*
 * Implements the Google account service for tests by sending each asynchronous call through the
 * call script owned by the calendar fake, named after the method and, where an account is
 * involved, given that account's id as upper-case text. Results come from plain fields rather than
 * any network: the account field, the calendar fake's stored events, and the status and warning
 * maps, which fall back to the stored accounts.
 */
#include "FakeGoogleAccountService.h"

#include "Support/UuidText.h"

#include <algorithm>

QCoro::Task<QList<CalendarEvent>> FakeGoogleAccountService::retryGoogleMutation(GoogleMutationOperation operation,
    QUuid groupID, QList<CalendarEvent> events, QList<GoogleMutationDestination> targets, std::stop_token stop)
{
    // The call is logged before the script step, so it is recorded even when that step does not
    // return normally.
    retryCalls.append(RetryCall{operation, groupID, events, targets});
    co_await script().enter(QStringLiteral("retryGoogleMutation"), {}, stop);
    // Answers a copy of whatever events the calendar fake stores when the script step resumes, not
    // the events passed in.
    co_return QList<CalendarEvent>(m_calendar->stored.events);
}

QCoro::Task<Account> FakeGoogleAccountService::connectGoogleAccount(std::stop_token stop)
{
    co_await script().enter(QStringLiteral("connectGoogleAccount"), {}, stop);
    co_return Account(account);
}

QCoro::Task<void> FakeGoogleAccountService::syncGoogleAccount(QUuid accountID, std::stop_token stop)
{
    co_await script().enter(QStringLiteral("syncGoogleAccount"), UuidText::upper(accountID), stop);
}

QCoro::Task<void> FakeGoogleAccountService::syncAllGoogleAccounts(std::stop_token stop)
{
    co_await script().enter(QStringLiteral("syncAllGoogleAccounts"), {}, stop);
}

QCoro::Task<Account> FakeGoogleAccountService::reconnectGoogleAccount(QUuid accountID, std::stop_token stop)
{
    co_await script().enter(QStringLiteral("reconnectGoogleAccount"), UuidText::upper(accountID), stop);
    co_return Account(account);
}

QCoro::Task<void> FakeGoogleAccountService::disconnectGoogleAccount(QUuid accountID, std::stop_token stop)
{
    co_await script().enter(QStringLiteral("disconnectGoogleAccount"), UuidText::upper(accountID), stop);
}

QCoro::Task<GoogleSyncStatus> FakeGoogleAccountService::googleSyncStatus(QUuid accountID)
{
    // A recorded status wins; otherwise it is derived from the stored account: absent or without a
    // Google subject gives idle, otherwise isConnected picks connected or reconnectRequired.
    if (const auto recorded = statuses.constFind(accountID); recorded != statuses.cend())
        co_return *recorded;
    const QList<Account> &accounts = m_calendar->stored.accounts;
    const auto found
        = std::find_if(accounts.cbegin(), accounts.cend(), [&](const Account &a) { return a.id == accountID; });
    if (found == accounts.cend() || !found->googleSubject)
        co_return GoogleSyncStatus::idle;
    co_return found->isConnected ? GoogleSyncStatus::connected : GoogleSyncStatus::reconnectRequired;
}

QCoro::Task<QList<GoogleSyncWarning>> FakeGoogleAccountService::googleSyncWarnings(QUuid accountID)
{
    // An account with no entry answers an empty list, the default that QHash::value returns.
    co_return warnings.value(accountID);
}
