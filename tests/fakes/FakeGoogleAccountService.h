#pragma once

#include "FakeCalendarService.h"

#include "Services/GoogleAccountService.h"

#include <QHash>
#include <QList>

// A scripted Google account service. Its calls share the script (log, holds, failures, effects)
// with the calendar fake it works on, so the log shows both in one order. Without a script a
// call succeeds: connect and reconnect answer `account`, the retry answers the calendar fake's
// events. Statuses and warnings answer what the maps hold, or what the real service derives
// from the stored account.
class FakeGoogleAccountService : public GoogleAccountService {
public:
    // Shares ownership of the calendar fake: a detached store task may still reach both.
    explicit FakeGoogleAccountService(std::shared_ptr<FakeCalendarService> calendar) : m_calendar(std::move(calendar)) {}

    FakeCallScript &script() { return m_calendar->script; }

    Account account;
    QHash<QUuid, GoogleSyncStatus> statuses;
    QHash<QUuid, QList<GoogleSyncWarning>> warnings;

    struct RetryCall {
        GoogleMutationOperation operation = GoogleMutationOperation::create;
        QUuid groupID;
        QList<CalendarEvent> events;
        QList<GoogleMutationDestination> targets;
    };
    QList<RetryCall> retryCalls;

    QCoro::Task<QList<CalendarEvent>> retryGoogleMutation(GoogleMutationOperation operation, QUuid groupID,
        QList<CalendarEvent> events, QList<GoogleMutationDestination> targets, std::stop_token stop = {}) override;
    QCoro::Task<Account> connectGoogleAccount(std::stop_token stop = {}) override;
    QCoro::Task<void> syncGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    QCoro::Task<void> syncAllGoogleAccounts(std::stop_token stop = {}) override;
    QCoro::Task<Account> reconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    QCoro::Task<void> disconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    QCoro::Task<GoogleSyncStatus> googleSyncStatus(QUuid accountID) override;
    QCoro::Task<QList<GoogleSyncWarning>> googleSyncWarnings(QUuid accountID) override;

private:
    std::shared_ptr<FakeCalendarService> m_calendar;
};
