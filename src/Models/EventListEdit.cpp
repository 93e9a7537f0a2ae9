#include "Models/EventListEdit.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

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

// Whether the ascending positions hold p.
bool holds(const QList<qsizetype> &positions, qsizetype p)
{
    return std::binary_search(positions.cbegin(), positions.cend(), p);
}

// Where a row that the edit keeps stands after it, given where it stood before.
qsizetype positionAfter(const EventListEdit &edit, qsizetype p)
{
    qsizetype q = p - (std::lower_bound(edit.removed.cbegin(), edit.removed.cend(), p) - edit.removed.cbegin());
    // The kept rows fill, in order, the places the inserted rows leave free.
    for (const qsizetype placed : edit.placed) {
        if (placed > q)
            break;
        ++q;
    }
    return q;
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

EventListEdit EventListEdit::upsertingByID(const QList<CalendarEvent> &events, const QSet<QUuid> &removed,
                                           const QList<CalendarEvent> &upserts)
{
    QHash<QUuid, qsizetype> pending;
    pending.reserve(upserts.size());
    for (qsizetype k = 0; k < upserts.size(); ++k)
        pending.insert(upserts[k].id, k);
    QList<bool> takesAPlace(upserts.size(), false);

    EventListEdit edit;
    qsizetype gone = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (pending.isEmpty() && removed.isEmpty())
            break;
        const QUuid &id = events[i].id;
        if (removed.contains(id)) {
            edit.removed.append(i);
            ++gone;
            continue;
        }
        const auto found = pending.constFind(id);
        if (found == pending.cend())
            continue;
        edit.removed.append(i);
        edit.placed.append(i - gone);
        edit.inserted.append(upserts[*found]);
        takesAPlace[*found] = true;
        pending.erase(found);
    }
    qsizetype end = events.size() - gone;
    for (qsizetype k = 0; k < upserts.size(); ++k) {
        if (takesAPlace[k])
            continue;
        edit.placed.append(end++);
        edit.inserted.append(upserts[k]);
    }
    return edit;
}

EventListEdit EventListEdit::between(const QList<CalendarEvent> &events, const EventListEdit &from, const EventListEdit &to)
{
    // Rows of the list that neither edit removes stand in both results in the same order; every
    // other row of `from`'s result leaves and every other row of `to`'s result comes in.
    EventListEdit edit;
    edit.removed = from.placed;
    for (const qsizetype p : to.removed)
        if (!holds(from.removed, p))
            edit.removed.append(positionAfter(from, p));
    std::sort(edit.removed.begin(), edit.removed.end());

    struct Arrival {
        qsizetype at;
        const CalendarEvent *row;
    };
    std::vector<Arrival> arrivals;
    arrivals.reserve(static_cast<size_t>(to.inserted.size() + from.removed.size()));
    for (qsizetype k = 0; k < to.inserted.size(); ++k)
        arrivals.push_back({to.placed[k], &to.inserted[k]});
    for (const qsizetype p : from.removed)
        if (!holds(to.removed, p))
            arrivals.push_back({positionAfter(to, p), &events[p]});
    std::sort(arrivals.begin(), arrivals.end(), [](const Arrival &a, const Arrival &b) { return a.at < b.at; });
    edit.placed.reserve(static_cast<qsizetype>(arrivals.size()));
    edit.inserted.reserve(static_cast<qsizetype>(arrivals.size()));
    for (const Arrival &arrival : arrivals) {
        edit.placed.append(arrival.at);
        edit.inserted.append(*arrival.row);
    }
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
