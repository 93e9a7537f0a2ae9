/*
 * Holds exactly one retryable operation as a std::variant of plain case structs, each carrying the
 * target values of its first request. Instances come only from the static factories, because the
 * constructor is private. Callers read the case back with std::visit on value(), or with
 * as<Case>(), which gives a null pointer for any other case. Equality goes down to each case's
 * fields, so two retries are equal only when they would ask for the same thing.
 */
#pragma once

#include "Models/AppPreferences.h"
#include "Stores/PendingGoogleMutation.h"

#include <QUuid>

#include <variant>

// The one operation the persistence banner's retry control runs again. It holds the target values
// first asked for (never "toggle"), lives in memory only and is never saved.
class StoreRetryOperation {
public:
    // Stores the visibility that was asked for rather than a flip, so running the retry twice
    // gives the same result as running it once.
    struct SetCalendarVisibility {
        QUuid id;
        bool isVisible = true;
        bool operator==(const SetCalendarVisibility &) const = default;
    };
    struct UpdatePreferences {
        AppPreferences preferences;
        bool operator==(const UpdatePreferences &) const = default;
    };
    struct IncludePastSearchResults {
        bool isIncluded = false;
        bool operator==(const IncludePastSearchResults &) const = default;
    };
    // Stores the completion state to set for this one event, again a target value rather than a
    // toggle.
    struct SetTaskCompletion {
        QUuid eventID;
        bool isCompleted = false;
        bool operator==(const SetTaskCompletion &) const = default;
    };
    // Names one account, while SyncAllGoogleAccounts covers every account and carries no ID.
    struct SyncGoogleAccount {
        QUuid accountID;
        bool operator==(const SyncGoogleAccount &) const = default;
    };
    struct ReconnectGoogleAccount {
        QUuid accountID;
        bool operator==(const ReconnectGoogleAccount &) const = default;
    };
    // Carries the desired events together with the destinations still unwritten, so a retry writes
    // only where the failed write did not reach.
    struct GoogleMutation {
        PendingGoogleMutation pending;
        bool operator==(const GoogleMutation &) const = default;
    };
    // Load, ConnectGoogleAccount and SyncAllGoogleAccounts carry no data, so every value of one of
    // these cases compares equal.
    struct Load {
        bool operator==(const Load &) const = default;
    };
    struct ConnectGoogleAccount {
        bool operator==(const ConnectGoogleAccount &) const = default;
    };
    struct SyncAllGoogleAccounts {
        bool operator==(const SyncAllGoogleAccounts &) const = default;
    };

    using Value = std::variant<SetCalendarVisibility, UpdatePreferences, IncludePastSearchResults, SetTaskCompletion,
        SyncGoogleAccount, ReconnectGoogleAccount, GoogleMutation, Load, ConnectGoogleAccount, SyncAllGoogleAccounts>;

    static StoreRetryOperation setCalendarVisibility(QUuid id, bool isVisible)
    {
        // The Value becomes a StoreRetryOperation through the private constructor, which is
        // reachable here because this code is inside the class.
        return Value(SetCalendarVisibility{id, isVisible});
    }
    static StoreRetryOperation updatePreferences(AppPreferences preferences)
    {
        return Value(UpdatePreferences{std::move(preferences)});
    }
    static StoreRetryOperation includePastSearchResults(bool isIncluded)
    {
        return Value(IncludePastSearchResults{isIncluded});
    }
    static StoreRetryOperation setTaskCompletion(QUuid eventID, bool isCompleted)
    {
        return Value(SetTaskCompletion{eventID, isCompleted});
    }
    static StoreRetryOperation syncGoogleAccount(QUuid accountID) { return Value(SyncGoogleAccount{accountID}); }
    static StoreRetryOperation reconnectGoogleAccount(QUuid accountID)
    {
        return Value(ReconnectGoogleAccount{accountID});
    }
    static StoreRetryOperation googleMutation(PendingGoogleMutation pending)
    {
        return Value(GoogleMutation{std::move(pending)});
    }
    static StoreRetryOperation load() { return Value(Load{}); }
    static StoreRetryOperation connectGoogleAccount() { return Value(ConnectGoogleAccount{}); }
    static StoreRetryOperation syncAllGoogleAccounts() { return Value(SyncAllGoogleAccounts{}); }

    const Value &value() const { return m_value; }
    // For example, as<Load>() on a SetTaskCompletion value returns nullptr; the pointer stays
    // valid only while this object lives and is not reassigned.
    template <typename Case> const Case *as() const { return std::get_if<Case>(&m_value); }

    // Values holding different cases are never equal; values holding the same case compare that
    // case's fields.
    bool operator==(const StoreRetryOperation &) const = default;

private:
    // This constructor is not explicit, so the factories can return a Value directly.
    StoreRetryOperation(Value value) : m_value(std::move(value)) {}

    Value m_value;
};
