#pragma once

#include "Views/Calendar/TimeGridDrag.h"
#include "Views/Calendar/TimeGridGeometry.h"

#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <optional>

// The time grid's drag state and what each pointer action does to it. The widget feeds it pointer
// positions in grid space and calls back what it returns; nothing is written while the pointer is
// down. A move or resize that ends with new times keeps its state (the preview keeps showing the
// new times) until its move has been handled, and is then cleared only if no newer drag replaced it.
class TimeGridGestures {
public:
    // Empty-grid press distances: below this the press is a click; a chip needs more to start a move.
    static constexpr double createDragDistance = 2;
    static constexpr double moveDragDistance = 4;
    // The strip along the bottom of a block that drags its end.
    static constexpr double resizeHandleHeight = 6;

    const std::optional<TimeGridDrag> &drag() const { return m_drag; }

    // A click on empty grid: one hour from the slot under the point; nothing without a slot.
    static std::optional<DateInterval> clickInterval(const TimeGridGeometry &geometry, QPointF point);

    // A create drag moved: the anchor is kept while a create is shown, else read at the press point.
    // A point without a slot leaves the state as it is.
    void createChanged(const TimeGridGeometry &geometry, QPointF pressPoint, QPointF currentPoint);
    // The create drag ended: clears the state and answers the interval to create, if it was a create.
    std::optional<DateInterval> createEnded();

    // A drag on an event, with the translation since the press and its interval before the drag.
    void moveChanged(const QUuid &eventID, const DateInterval &original, QSizeF translation, double dayWidth,
        const CalendarContext &calendar);
    void resizeChanged(const QUuid &eventID, const DateInterval &original, QSizeF translation);

    // A move or resize of the event ended. Answers the drag whose interval must be handed to the
    // move, or nothing: no state, a state of another event or a create (left alone), or unchanged
    // times (state cleared).
    std::optional<TimeGridDrag> commit(const QUuid &eventID, const DateInterval &original);
    // The move started by commit() finished: clears the state if it is still that drag.
    void finishCommit(const TimeGridDrag &committed);

    void setDrag(std::optional<TimeGridDrag> drag) { m_drag = std::move(drag); }

private:
    std::optional<TimeGridDrag> m_drag;
};
