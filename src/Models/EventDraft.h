#pragma once

#include "Models/CalendarEvent.h"
#include "Support/SorvelError.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

struct CalendarContext;

// Why a draft cannot be saved. Checked in declaration order; the first failure wins.
class EventValidationError : public SorvelError {
public:
    enum class Kind { blankTitle, invalidDateRange, noCalendars };

    explicit EventValidationError(Kind kind)
        : m_kind(kind)
    { }

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

    bool operator==(const EventValidationError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

size_t qHash(const EventValidationError &error, size_t seed = 0);

// The editable form of one event group: its content once and the destination calendars. The
// per-copy identity (event ids, busy-block links, Google identifiers) stays with the stored copies.
//
// For an all-day draft, start is any instant of the first day and end any instant of the last day
// (inclusive); normalizedForMutation() turns them into the stored form, start of the first day to
// start of the day after the last day.
struct EventDraft {
    std::optional<QUuid> groupID;
    EventKind kind = EventKind::event;
    // As typed, untrimmed.
    QString title;
    Date start;
    Date end;
    bool isAllDay = false;
    std::optional<EventRecurrence> recurrence;
    // In the user's order; may repeat or name calendars that no longer exist.
    QList<QUuid> calendarIDs;
    // Absent leaves the choice to the auto-tagging rules.
    std::optional<QUuid> tagID;
    QString location;
    QString notes;
    QList<Guest> guests;
    QList<int> notifications;
    std::optional<QUrl> meetURL;
    Availability availability = Availability::busy;
    EventVisibility visibility = EventVisibility::normal;
    bool isCompleted = false;
    std::optional<QString> externalUID;

    EventDraft() = default;
    // The draft of the event's group. An all-day event's exclusive end becomes its last day.
    EventDraft(const CalendarEvent &event, QList<QUuid> calendarIDs, const CalendarContext &calendar);

    bool operator==(const EventDraft &) const = default;

    // A copy whose dates are in stored form; timed drafts come back unchanged.
    EventDraft normalizedForMutation(const CalendarContext &calendar) const;

    // The first reason this (normalised) draft cannot be saved to the given destinations: a blank
    // title (allowed only when the built-in calendar is the sole destination), an end not after
    // the start, no destination.
    std::optional<EventValidationError> validationError(const QList<QUuid> &destinationCalendarIDs) const;
};

size_t qHash(const EventDraft &draft, size_t seed = 0);

// Address check for guests of Google calendars: a plain ASCII local part and a dotted host name,
// no quoting, no address literals, nothing folded.
bool isValidGuestEmail(QStringView email);
