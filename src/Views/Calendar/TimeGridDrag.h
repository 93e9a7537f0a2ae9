#pragma once

#include "Support/Date.h"

#include <QSizeF>
#include <QUuid>

#include <optional>

struct CalendarContext;

// The drag in progress on the time grid and the interval it proposes: a new event over empty grid
// (with the slot where it began), a moved event, or an event whose end is dragged. Equal when the
// case and every value are equal.
class TimeGridDrag {
public:
    enum class Kind { create, move, resize };

    static TimeGridDrag create(Date anchor, DateInterval interval) { return {Kind::create, {}, anchor, interval}; }
    static TimeGridDrag move(QUuid eventID, DateInterval interval) { return {Kind::move, eventID, {}, interval}; }
    static TimeGridDrag resize(QUuid eventID, DateInterval interval) { return {Kind::resize, eventID, {}, interval}; }

    Kind kind() const { return m_kind; }
    // The event a move or resize acts on; nothing for a create.
    std::optional<QUuid> eventID() const;
    // The slot where a create began (meaningless for the other cases).
    Date anchor() const { return m_anchor; }
    const DateInterval &interval() const { return m_interval; }

    bool operator==(const TimeGridDrag &) const = default;

private:
    TimeGridDrag(Kind kind, QUuid eventID, Date anchor, DateInterval interval)
        : m_kind(kind), m_eventID(eventID), m_anchor(anchor), m_interval(interval)
    {
    }

    Kind m_kind;
    QUuid m_eventID;
    Date m_anchor;
    DateInterval m_interval;
};

// The intervals the grid proposes while dragging. Distances are in points (one point per minute)
// and round to whole 15-minute slots, halves away from zero.
namespace TimeGridDragMath {

// From the earlier slot start to 15 minutes after the later one.
DateInterval createInterval(Date anchor, Date current);
// The end moved by whole slots (not snapped to the slot grid), at least 15 minutes after the
// start; the width is ignored.
DateInterval resizedInterval(const DateInterval &interval, QSizeF translation);
// The whole event moved by whole days (of dayWidth points) and whole slots, keeping its duration;
// the days are calendar days. Unchanged when the calendar cannot add them.
DateInterval movedInterval(
    const DateInterval &interval, QSizeF translation, double dayWidth, const CalendarContext &calendar);

} // namespace TimeGridDragMath
