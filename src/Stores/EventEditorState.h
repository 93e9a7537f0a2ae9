#pragma once

#include "Models/EventDraft.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

struct AppSnapshot;
struct CalendarContext;

// Whose availability an assessment speaks for.
enum class EventAvailabilityScope {
    // The cross-account preference is on: every connected account was asked.
    allConnectedAccounts,
    // It is off: only the accounts of the chosen destinations.
    selectedDestinations,
};

struct AccountAvailability {
    QUuid accountID;
    // True when none of the account's asked calendars is busy.
    bool isAvailable = true;

    bool operator==(const AccountAvailability &) const = default;
};

struct EventAvailabilityAssessment {
    EventAvailabilityScope scope = EventAvailabilityScope::selectedDestinations;
    // One entry per asked account, in the snapshot's account order.
    QList<AccountAvailability> accounts;

    bool operator==(const EventAvailabilityAssessment &) const = default;

    // The one-line summary the editor shows.
    QString summary() const;
    // The entry's value, or nothing when the account was not asked.
    std::optional<bool> isAccountAvailable(const QUuid &accountID) const;
};

// The editor's last availability answer.
class EventAvailabilityState {
public:
    enum class Kind {
        success,
        // A check is running, or the last one was cancelled.
        loading,
        // The free/busy query failed.
        failure,
    };

    static EventAvailabilityState success(EventAvailabilityAssessment assessment)
    {
        return EventAvailabilityState(Kind::success, std::move(assessment));
    }
    static EventAvailabilityState loading() { return EventAvailabilityState(Kind::loading, std::nullopt); }
    static EventAvailabilityState failure() { return EventAvailabilityState(Kind::failure, std::nullopt); }

    Kind kind() const { return m_kind; }
    // Present only for success.
    const std::optional<EventAvailabilityAssessment> &assessment() const { return m_assessment; }

    bool operator==(const EventAvailabilityState &) const = default;

private:
    EventAvailabilityState(Kind kind, std::optional<EventAvailabilityAssessment> assessment)
        : m_kind(kind), m_assessment(std::move(assessment))
    {
    }

    Kind m_kind;
    std::optional<EventAvailabilityAssessment> m_assessment;
};

// The event editor's working state: the draft and its last availability answer.
struct EventEditorState {
    EventDraft draft;
    EventAvailabilityState availability = EventAvailabilityState::loading();
    // Kept with the state; validation takes the Google calendars as an argument instead.
    QSet<QUuid> providerCalendarIDs;

    // The first reason the draft cannot be saved, or nothing: title, times, destinations, then
    // (only when a destination is one of the given Google calendars) the guests' addresses.
    // The draft is normalised in the given calendar first.
    std::optional<QString> validationMessage(const QSet<QUuid> &googleCalendarIDs, const CalendarContext &calendar) const;

    // Which of the snapshot's accounts own an asked calendar, and whether any of those calendars is
    // busy. Calendars without an account never make an entry.
    static EventAvailabilityAssessment assessment(
        const AppSnapshot &snapshot, const QSet<QUuid> &calendarIDs, const QSet<QUuid> &busyCalendarIDs);
};
