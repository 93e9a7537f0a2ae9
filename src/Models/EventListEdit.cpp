#include "Models/EventListEdit.h"

#include <algorithm>
#include <utility>

namespace {

// Rows are moved within the list's storage and the list only grows or shrinks at its end: QList
// would otherwise take room from its front, or copy itself, when it changes near the front.
void removeRows(QList<CalendarEvent> &events, const QList<qsizetype> &positions)
{
    if (positions.isEmpty())
        return;
    CalendarEvent *data = events.data();
    const qsizetype size = events.size();
    qsizetype write = positions.first();
    qsizetype next = 0;
    for (qsizetype read = positions.first(); read < size; ++read) {
        if (next < positions.size() && positions[next] == read) {
            ++next;
            continue;
        }
        data[write++] = std::move(data[read]);
    }
    events.resize(write);
}

// Each run of consecutive positions opens its gap with one move of the rows behind it.
void insertRows(QList<CalendarEvent> &events, const QList<qsizetype> &positions, const QList<CalendarEvent> &rows)
{
    qsizetype first = 0;
    while (first < positions.size()) {
        qsizetype end = first + 1;
        while (end < positions.size() && positions[end] == positions[end - 1] + 1)
            ++end;
        const qsizetype at = positions[first];
        const qsizetype oldSize = events.size();
        Q_ASSERT(at <= oldSize);
        events.resize(oldSize + end - first);
        CalendarEvent *data = events.data();
        std::move_backward(data + at, data + oldSize, data + events.size());
        for (qsizetype k = first; k < end; ++k)
            data[at + k - first] = rows[k];
        first = end;
    }
}

} // namespace

EventListEdit EventListEdit::replacingGroup(const QList<CalendarEvent> &events, const QUuid &groupID,
                                            QList<CalendarEvent> groupEvents)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events[i].groupID == groupID)
            positions.append(i);
    return replacingRows(events.size(), std::move(positions), std::move(groupEvents));
}

EventListEdit EventListEdit::replacingRows(qsizetype size, QList<qsizetype> positions, QList<CalendarEvent> groupEvents)
{
    EventListEdit edit;
    edit.removed = std::move(positions);
    // Every removed row stands at or behind the first one, so it keeps its position.
    const qsizetype at = edit.removed.isEmpty() ? size : edit.removed.first();
    edit.placed.reserve(groupEvents.size());
    for (qsizetype k = 0; k < groupEvents.size(); ++k)
        edit.placed.append(at + k);
    edit.inserted = std::move(groupEvents);
    return edit;
}

EventListEdit EventListEdit::appending(const QList<CalendarEvent> &events, QList<CalendarEvent> added)
{
    EventListEdit edit;
    edit.placed.reserve(added.size());
    for (qsizetype k = 0; k < added.size(); ++k)
        edit.placed.append(events.size() + k);
    edit.inserted = std::move(added);
    return edit;
}

QList<CalendarEvent> EventListEdit::separateCopy(const QList<CalendarEvent> &events)
{
    QList<CalendarEvent> copy;
    copy.reserve(capacityWithRoom(events.size()));
    copy.append(events.cbegin(), events.cend());
    return copy;
}

bool EventListEdit::changes(const QList<CalendarEvent> &events) const
{
    // A row of the group standing where another row stood, or the reverse, is a change.
    if (!keepsPositions())
        return true;
    for (qsizetype i = 0; i < removed.size(); ++i)
        if (!(events[removed[i]] == inserted[i]))
            return true;
    return false;
}

EventListEdit EventListEdit::apply(QList<CalendarEvent> &events) const
{
    Q_ASSERT(placed.size() == inserted.size());
    EventListEdit undo;
    undo.removed = placed;
    undo.placed = removed;
    undo.inserted.reserve(removed.size());
    for (const qsizetype position : removed)
        undo.inserted.append(std::as_const(events)[position]);
    if (keepsPositions()) {
        for (qsizetype i = 0; i < removed.size(); ++i)
            events[removed[i]] = inserted[i];
        return undo;
    }
    removeRows(events, removed);
    insertRows(events, placed, inserted);
    return undo;
}
