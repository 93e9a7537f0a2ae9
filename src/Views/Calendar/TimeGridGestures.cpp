/*
 * Holds the time grid's single drag state and decides how each gesture callback changes it. A
 * create is answered and cleared on release. A move or resize is kept through commit until
 * finishCommit confirms that the handled drag is still the current one.
 */
#include "Views/Calendar/TimeGridGestures.h"

std::optional<DateInterval> TimeGridGestures::clickInterval(const TimeGridGeometry &geometry, QPointF point)
{
    const auto slot = geometry.slotDate(point);
    if (!slot)
        return std::nullopt;
    // This is a fixed 3600 seconds of elapsed time: a click in the 23:45 slot proposes an interval
    // ending at 0:45 the next day.
    return DateInterval {*slot, slot->addingTimeInterval(3600)};
}

void TimeGridGestures::createChanged(const TimeGridGeometry &geometry, QPointF pressPoint, QPointF currentPoint)
{
    const auto current = geometry.slotDate(currentPoint);
    if (!current)
        return;
    // While a create is already stored, its anchor is reused, so only the first change reads the
    // press point's slot.
    const std::optional<Date> anchor = m_drag && m_drag->kind() == TimeGridDrag::Kind::create
        ? std::optional(m_drag->anchor())
        : geometry.slotDate(pressPoint);
    if (!anchor)
        return;
    m_drag = TimeGridDrag::create(*anchor, TimeGridDragMath::createInterval(*anchor, *current));
}

std::optional<DateInterval> TimeGridGestures::createEnded()
{
    if (!m_drag || m_drag->kind() != TimeGridDrag::Kind::create)
        return std::nullopt;
    const DateInterval interval = m_drag->interval();
    m_drag.reset();
    return interval;
}

void TimeGridGestures::moveChanged(const QUuid &eventID, const DateInterval &original, QSizeF translation,
    double dayWidth, const CalendarContext &calendar)
{
    m_drag = TimeGridDrag::move(eventID, TimeGridDragMath::movedInterval(original, translation, dayWidth, calendar));
}

void TimeGridGestures::resizeChanged(const QUuid &eventID, const DateInterval &original, QSizeF translation)
{
    m_drag = TimeGridDrag::resize(eventID, TimeGridDragMath::resizedInterval(original, translation));
}

std::optional<TimeGridDrag> TimeGridGestures::commit(const QUuid &eventID, const DateInterval &original)
{
    // A create's eventID() is nullopt, so it never equals the given ID and is left alone.
    if (!m_drag || m_drag->eventID() != eventID)
        return std::nullopt;
    if (m_drag->interval() == original) {
        m_drag.reset();
        return std::nullopt;
    }
    // The state stays set, so the preview keeps showing the new times while the move runs.
    return m_drag;
}

void TimeGridGestures::finishCommit(const TimeGridDrag &committed)
{
    // A newer drag started in the meantime differs from committed, so it is kept.
    if (m_drag == committed)
        m_drag.reset();
}
