#pragma once

#include "Models/CalendarEvent.h"

#include <QList>
#include <QSet>
#include <QUuid>

// One change of an event list, applied in place: the rows at `removed` leave the list and the
// rows of `inserted` come to stand at `placed`; every other row keeps its order. A change that
// puts back as many rows as it takes out, at the same positions, only assigns those rows; any
// other change moves the rows behind it once. Either way a list that holds its storage alone (and
// has room for what it gains) keeps it: at 100,000 events a copy of the list costs far more than
// the change.
//
// Group writes change the list by one rule (replacingGroup), which the app store and the local
// calendar service both follow, so that the store's list and the service's stay equal without
// being compared.
struct EventListEdit {
    // Ascending positions in the list before the edit.
    QList<qsizetype> removed;
    // Ascending positions in the list after the edit, one for each row of inserted.
    QList<qsizetype> placed;
    QList<CalendarEvent> inserted;

    // The group-write rule: every event of the group leaves, and the given events stand where the
    // group's first event stood, or at the end when the list holds no event of the group.
    static EventListEdit replacingGroup(const QList<CalendarEvent> &events, const QUuid &groupID,
                                        QList<CalendarEvent> groupEvents);
    // The same for a caller that knows where the group's events stand (ascending positions in a
    // list of the given size).
    static EventListEdit replacingRows(qsizetype size, QList<qsizetype> positions, QList<CalendarEvent> groupEvents);
    // The given events at the end of the list.
    static EventListEdit appending(const QList<CalendarEvent> &events, QList<CalendarEvent> added);
    // A change by event id: every event whose id is in `removed` leaves, then each event of
    // `upserts` takes the place of the first remaining event with its id, or comes to the end (in
    // the given order) when none has it.
    static EventListEdit upsertingByID(const QList<CalendarEvent> &events, const QSet<QUuid> &removed,
                                       const QList<CalendarEvent> &upserts);
    // The edit that takes the list as `from` leaves it to the list as `to` leaves it, both edits
    // of `events`: what the two make alike stays, and rows that `from` removed and `to` keeps are
    // taken from `events`.
    static EventListEdit between(const QList<CalendarEvent> &events, const EventListEdit &from, const EventListEdit &to);

    // Every row that matches, changed by change, at its own position.
    template <typename Matches, typename Change>
    static EventListEdit changingRows(const QList<CalendarEvent> &events, Matches &&matches, Change &&change)
    {
        EventListEdit edit;
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (!matches(events[i]))
                continue;
            edit.removed.append(i);
            edit.placed.append(i);
            change(edit.inserted.emplace_back(events[i]));
        }
        return edit;
    }

    // Storage for a list of the given size with room to gain rows in place: an append that
    // outgrows its storage copies the list.
    static qsizetype capacityWithRoom(qsizetype size) { return size + size / 16 + 64; }
    // A copy that shares no storage with the list (every row copied), with room to grow.
    static QList<CalendarEvent> separateCopy(const QList<CalendarEvent> &events);

    // Whether the rows at the given positions are replaced by others at the same positions.
    bool keepsPositions() const { return removed == placed; }
    // Whether applying the edit changes the list. Compares rows only where the edit puts them, so
    // it is exact only when the removed rows are all the rows of one group and the inserted ones
    // belong to it, as with replacingGroup and the undo of an edit.
    bool changes(const QList<CalendarEvent> &events) const;
    // Applies the edit and answers the edit that undoes it.
    EventListEdit apply(QList<CalendarEvent> &events) const;
};
