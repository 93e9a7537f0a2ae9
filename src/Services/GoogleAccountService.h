#pragma once

#include "Models/Account.h"
#include "Models/CalendarEvent.h"

#include <QCoroTask>
#include <QList>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <variant>

enum class GoogleSyncStatus { idle, syncing, connected, reconnectRequired, failed };

// One non-fatal finding of an account's last synchronisation.
class GoogleSyncWarning {
public:
    struct SkippedCalendars {
        QUuid accountID;
        qint64 count = 0;
        bool operator==(const SkippedCalendars &) const = default;
    };
    struct SkippedEvents {
        QUuid calendarID;
        qint64 count = 0;
        bool operator==(const SkippedEvents &) const = default;
    };
    struct CalendarFailed {
        QUuid calendarID;
        bool operator==(const CalendarFailed &) const = default;
    };

    static GoogleSyncWarning skippedCalendars(QUuid accountID, qint64 count) { return {SkippedCalendars{accountID, count}}; }
    static GoogleSyncWarning skippedEvents(QUuid calendarID, qint64 count) { return {SkippedEvents{calendarID, count}}; }
    static GoogleSyncWarning calendarFailed(QUuid calendarID) { return {CalendarFailed{calendarID}}; }

    const SkippedCalendars *asSkippedCalendars() const { return std::get_if<SkippedCalendars>(&m_value); }
    const SkippedEvents *asSkippedEvents() const { return std::get_if<SkippedEvents>(&m_value); }
    const CalendarFailed *asCalendarFailed() const { return std::get_if<CalendarFailed>(&m_value); }

    // How many items the warning stands for: the count, or one for a failed calendar.
    qint64 itemCount() const;

    bool operator==(const GoogleSyncWarning &) const = default;

private:
    GoogleSyncWarning(std::variant<SkippedCalendars, SkippedEvents, CalendarFailed> value) : m_value(std::move(value)) {}
    std::variant<SkippedCalendars, SkippedEvents, CalendarFailed> m_value;
};

// One target of a Google write: local ids of the account, the calendar and the event copy.
struct GoogleMutationDestination {
    QUuid accountID;
    QUuid calendarID;
    QUuid eventID;

    bool operator==(const GoogleMutationDestination &) const = default;
};

size_t qHash(const GoogleMutationDestination &destination, size_t seed = 0);

enum class GoogleMutationOperation { create, update, delete_ };

// Implemented by errors that can report a Google write which reached only some destinations.
// Errors that are not partial writes answer no operation and two empty lists.
class GoogleMutationPartialFailure {
public:
    virtual ~GoogleMutationPartialFailure() = default;
    virtual std::optional<GoogleMutationOperation> operation() const = 0;
    virtual QList<GoogleMutationDestination> remainingDestinations() const = 0;
    virtual QList<GoogleMutationDestination> conflictingDestinations() const = 0;
};

// The Google account operations of the Google calendar service.
class GoogleAccountService {
public:
    virtual ~GoogleAccountService() = default;

    // Repeats the write for exactly these destinations (duplicates dropped, first kept) and answers
    // the complete event list. events is the group's whole desired list (unused for delete).
    virtual QCoro::Task<QList<CalendarEvent>> retryGoogleMutation(GoogleMutationOperation operation, QUuid groupID,
                                                                  QList<CalendarEvent> events,
                                                                  QList<GoogleMutationDestination> targets,
                                                                  std::stop_token stop = {}) = 0;
    virtual QCoro::Task<Account> connectGoogleAccount(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<void> syncGoogleAccount(QUuid accountID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<void> syncAllGoogleAccounts(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<Account> reconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<void> disconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) = 0;
    // Never throw.
    virtual QCoro::Task<GoogleSyncStatus> googleSyncStatus(QUuid accountID) = 0;
    virtual QCoro::Task<QList<GoogleSyncWarning>> googleSyncWarnings(QUuid accountID) = 0;
};
