#pragma once

#include "Models/CalendarEvent.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

struct AppSnapshot;
struct CalendarContext;
struct EventDraft;

// Turns a draft into the stored form of an event group: one copy per destination calendar, all
// sharing one group id, each tagged by the user's choice or the first matching auto-tagging rule,
// plus a generated busy block ("予定あり", details hidden) in every calendar the busy-block
// preferences select. Pure: it reads the snapshot and returns new event lists.
//
// Identifiers come from the injected source (random by default) so that callers can pin them.
// create() asks it for the group first, then for each copy in result order.
class EventMutationEngine {
public:
    using IdentifierSource = std::function<QUuid()>;

    EventMutationEngine();
    explicit EventMutationEngine(IdentifierSource makeIdentifier);

    // The new group: source copies in destination order, then busy blocks in calendar order.
    // Throws EventValidationError.
    QList<CalendarEvent> create(const EventDraft &draft, const QList<QUuid> &calendarIDs, const AppSnapshot &snapshot,
        const CalendarContext &calendar) const;

    // The snapshot's events with the group replaced by its recomputed copies, standing where the
    // group's first stored event stood. Copies that stay in their calendar keep their identity and
    // Google values. A group the snapshot does not hold leaves the list unchanged.
    // Throws EventValidationError.
    QList<CalendarEvent> update(const QUuid &groupID, const EventDraft &draft, const AppSnapshot &snapshot,
        const CalendarContext &calendar) const;

    // The snapshot's events without any event of the group, busy blocks included.
    static QList<CalendarEvent> delete_(const QUuid &groupID, const AppSnapshot &snapshot);

    // The calendars that would receive generated busy blocks, in the snapshot's calendar order.
    static QList<QUuid> busyBlockCalendarIDs(
        const EventDraft &draft, const QSet<QUuid> &excluding, const AppSnapshot &snapshot);

    static const QString &busyBlockTitle();

private:
    IdentifierSource m_makeIdentifier;
};
