/*
 * Draws a week of hour rows and event blocks and turns mouse gestures into create, open, move and
 * resize actions. relayout recomputes the blocks from days, events, hours and width whenever any
 * of them changes. A press records its target and a snapshot of the geometry in m_press; moves
 * feed m_gestures once past a distance threshold, and release ends or commits the gesture.
 * Painting reads m_gestures for the drag preview and hides the dragged block meanwhile. With a
 * move handler set, the move runs as a coroutine and the gesture is finished only after it
 * completes.
 */
#include "Views/Calendar/TimeGrid.h"

#include "Support/Theme.h"
#include "Views/Calendar/TimeGridAccessibility.h"
#include "Views/Calendar/TimeGridGeometry.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/EventTitlePresentation.h"
#include "Views/Parts/PlainToolTip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <QCoroCore>

#include <cmath>

namespace {

// Where the hour labels sit: a right-aligned box across their line.
constexpr double kLabelWidth = 51;
// Raised by half the label height, so each label box is vertically centred on its hour line.
constexpr double kLabelRaise = 7;
constexpr double kLabelHeight = 14;

} // namespace

TimeGrid::TimeGrid(QWidget *parent)
    : QWidget(parent)
{
    // Before anything that sends an accessibility event: the first one fixes the grid's interface.
    TimeGridAccessibility::install();
    setObjectName(QStringLiteral("timeGrid"));
    setAccessibleName(QStringLiteral("予定"));
    setMouseTracking(true);
    // paintEvent fills the whole rect first, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int height = static_cast<int>(TimeGridLayout::height(m_hours));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TimeGrid::~TimeGrid() = default;

QSize TimeGrid::sizeHint() const
{
    // Preferred width 760; the height always follows the hours.
    return QSize(760, static_cast<int>(TimeGridLayout::height(m_hours)));
}

void TimeGrid::setContent(QList<Date> days, QList<DisplayedEvent> events, const CalendarContext &calendar)
{
    // No equality check here: every call relayouts and repaints.
    m_days = std::move(days);
    m_events = std::move(events);
    m_calendar = calendar;
    relayout();
}

void TimeGrid::setNow(Date now)
{
    if (m_now == now)
        return;
    m_now = now;
    update();
}

void TimeGrid::setHours(TimeGridHours hours)
{
    if (m_hours == hours)
        return;
    m_hours = hours;
    // Other hours change both the fixed height and the block positions.
    setFixedHeight(static_cast<int>(TimeGridLayout::height(m_hours)));
    relayout();
}

void TimeGrid::activateBlock(qsizetype index)
{
    // An index out of range or a missing action is ignored.
    if (index >= 0 && index < m_blocks.size() && m_blockAction)
        m_blockAction(m_blocks[index]);
}

double TimeGrid::dayWidth() const
{
    return TimeGridGeometry::dayWidthFor(width());
}

TimeGridGeometry TimeGrid::geometryNow() const
{
    // Taken at press time, so a gesture uses the geometry it started with even if the widget
    // resizes meanwhile.
    return TimeGridGeometry {m_days, dayWidth(), m_calendar, m_hours};
}

std::optional<TimeGridPreview> TimeGrid::currentPreview() const
{
    return TimeGridLayout::preview(m_days, m_events, m_gestures.drag(), m_hours, dayWidth(), m_calendar);
}

std::optional<TimeGridNowIndicator> TimeGrid::currentNowIndicator() const
{
    return TimeGridLayout::nowIndicator(m_days, m_now, m_hours, dayWidth(), m_calendar);
}

void TimeGrid::relayout()
{
    m_blocks = TimeGridLayout::blocks(m_days, m_events, m_hours, dayWidth(), m_calendar);
    update();
}

void TimeGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TimeGrid::paintGridLines(QPainter &painter) const
{
    // The gutter on the left holds the hour labels; the grid width is clamped at zero for a narrow
    // widget.
    const double gridWidth = std::max(width() - TimeGridMetrics::gutterWidth, 0.0);
    const double gridHeight = TimeGridLayout::height(m_hours);
    const double w = dayWidth();
    QColor line = CalendarStyle::separator(palette());
    line.setAlphaF(line.alphaF() * 0.6);
    line = CalendarStyle::over(line, CalendarStyle::windowBackground(palette()));
    // One line per hour boundary including lastHour: hours 8 to 20 draw 13 lines, the last at the
    // bottom edge.
    for (int h = m_hours.firstHour; h <= m_hours.lastHour; ++h)
        painter.fillRect(QRectF(TimeGridMetrics::gutterWidth, (h - m_hours.firstHour) * TimeGridMetrics::hourHeight,
                             gridWidth, 1),
            line);
    // Eight vertical lines bound seven day columns.
    for (int i = 0; i <= 7; ++i)
        painter.fillRect(QRectF(TimeGridMetrics::gutterWidth + w * i, 0, 1, gridHeight), line);

    painter.setFont(CalendarStyle::font(font(), CalendarStyle::caption2));
    painter.setPen(CalendarStyle::secondary(palette()));
    // Labels skip the first and last lines: for 8 to 20 they run from 09:00 to 19:00, padded to
    // two digits.
    for (int h = m_hours.firstHour + 1; h < m_hours.lastHour; ++h) {
        const double y = (h - m_hours.firstHour) * TimeGridMetrics::hourHeight - kLabelRaise;
        painter.drawText(QRectF(0, y, kLabelWidth, kLabelHeight), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    }
}

void TimeGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), CalendarStyle::windowBackground(palette()));
    painter.setClipRect(rect());
    paintGridLines(painter);

    // The dragged block is left out; the preview below stands in for it.
    const std::optional<QUuid> dragged = m_gestures.drag() ? m_gestures.drag()->eventID() : std::nullopt;
    const QRectF exposed = QRectF(event->rect());
    for (const TimeGridBlock &block : m_blocks) {
        if (dragged && block.layout.id() == *dragged)
            continue;
        // Only blocks meeting the exposed rect are painted, and none at all without a paint
        // callback.
        if (!block.frame.intersects(exposed) || !m_paintBlock)
            continue;
        m_paintBlock(painter, block);
    }

    if (const auto preview = currentPreview()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(preview->frame, 4, 4);
        // Three rounded rings shifted two points down and widening outwards; their overlap darkens
        // the shadow near the shape.
        for (int i = 3; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(preview->frame.translated(0, 2).adjusted(-i, -i, i, i), 4 + i, 4 + i);
            painter.fillPath(shadow, QColor(0, 0, 0, 18));
        }
        QColor fill = ZodaduZodov::accent();
        fill.setAlphaF(0.9);
        painter.fillPath(shape, fill);
        // Clipped to the shape so the text stays inside; restore undoes the clip and the render
        // hint.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.setPen(Qt::white);
        const QRectF text = preview->frame.adjusted(6, 3, -6, -3);
        painter.setFont(CalendarStyle::font(font(), 11, QFont::Medium));
        // The time line goes just under the height the title actually used.
        const qreal used = CalendarStyle::drawElidedText(painter, text, preview->title, 1);
        painter.setFont(CalendarStyle::font(font(), 10));
        CalendarStyle::drawElidedText(
            painter, QRectF(text.left(), text.top() + used + 1, text.width(), text.height()), preview->timeText, 1);
        painter.restore();
    }

    // Painted last, over blocks and the preview.
    if (const auto indicator = currentNowIndicator()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(indicator->line, CalendarStyle::red());
        painter.setPen(Qt::NoPen);
        painter.setBrush(CalendarStyle::red());
        painter.drawEllipse(indicator->dot);
    }
    painter.end();
    emit painted();
}

std::optional<std::pair<qsizetype, bool>> TimeGrid::blockAt(QPointF point) const
{
    // Searched backwards, so the block painted last, on top, is hit first.
    for (qsizetype i = m_blocks.size() - 1; i >= 0; --i) {
        const QRectF &frame = m_blocks[i].frame;
        if (!frame.contains(point))
            continue;
        // The bottom resizeHandleHeight of a block counts as its resize handle.
        return std::pair {i, point.y() >= frame.bottom() - TimeGridGestures::resizeHandleHeight};
    }
    return std::nullopt;
}

bool TimeGrid::isOnEmptyGrid(QPointF point) const
{
    const QRectF area(TimeGridMetrics::gutterWidth, 0, std::max(width() - TimeGridMetrics::gutterWidth, 0.0),
        TimeGridLayout::height(m_hours));
    return area.contains(point);
}

void TimeGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    // Each left press starts from a fresh Press.
    m_press = Press {};
    m_press.point = point;
    m_press.geometry = geometryNow();
    if (const auto hit = blockAt(point)) {
        const TimeGridBlock &block = m_blocks[hit->first];
        m_press.target = hit->second ? Target::handle : Target::block;
        m_press.block = block;
        m_press.original = DateInterval {block.layout.event.primary.start, block.layout.event.primary.end};
        if (m_press.target == Target::handle) {
            // The resize needs no distance: it starts at the press.
            m_press.isDragging = true;
            m_gestures.resizeChanged(block.layout.id(), m_press.original, QSizeF(0, 0));
            update();
        }
    } else if (isOnEmptyGrid(point)) {
        m_press.target = Target::grid;
    }
    event->accept();
}

void TimeGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    // Hovering, or a drag that did not start on anything, only updates the cursor.
    if (!(event->buttons() & Qt::LeftButton) || m_press.target == Target::none) {
        const auto hit = blockAt(point);
        if (hit && hit->second)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    const QPointF delta = point - m_press.point;
    const double distance = std::hypot(delta.x(), delta.y());
    switch (m_press.target) {
    case Target::grid:
        // Once dragging, the gesture continues even if the pointer comes back within the
        // threshold.
        if (!m_press.isDragging && distance < TimeGridGestures::createDragDistance)
            return;
        m_press.isDragging = true;
        m_gestures.createChanged(m_press.geometry, m_press.point, point);
        break;
    case Target::block:
        if (!m_press.isDragging && distance < TimeGridGestures::moveDragDistance)
            return;
        m_press.isDragging = true;
        // The delta is measured from the press point and applied to the interval the block had at
        // the press.
        m_gestures.moveChanged(m_press.block->layout.id(), m_press.original, QSizeF(delta.x(), delta.y()),
            m_press.geometry.dayWidth, m_press.geometry.calendar);
        break;
    case Target::handle:
        // No threshold: the handle is already dragging since the press.
        m_gestures.resizeChanged(m_press.block->layout.id(), m_press.original, QSizeF(delta.x(), delta.y()));
        break;
    case Target::none:
        return;
    }
    update();
}

void TimeGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // m_press is cleared before the callbacks run, so anything they trigger sees no press in
    // progress.
    const Press press = std::exchange(m_press, Press {});
    switch (press.target) {
    case Target::grid:
        if (press.isDragging) {
            const auto interval = m_gestures.createEnded();
            update();
            if (interval && m_onCreate)
                m_onCreate(*interval);
        } else if (const auto interval = TimeGridGestures::clickInterval(press.geometry, press.point)) {
            if (m_onCreate)
                m_onCreate(*interval);
        }
        break;
    case Target::block:
        if (press.isDragging)
            commit(press.block->layout.event, press.original);
        else if (m_blockAction)
            m_blockAction(*press.block);
        break;
    case Target::handle:
        commit(press.block->layout.event, press.original);
        break;
    case Target::none:
        break;
    }
    event->accept();
}

void TimeGrid::leaveEvent(QEvent *event)
{
    // While a press is active the cursor is kept, for example during a resize that leaves the
    // widget.
    if (m_press.target == Target::none)
        unsetCursor();
    QWidget::leaveEvent(event);
}

bool TimeGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const auto hit = blockAt(help->pos())) {
            const CalendarEvent &primary = m_blocks[hit->first].layout.event.primary;
            // The block's frame is passed as the tooltip rect, so it hides when the pointer leaves
            // the block.
            QToolTip::showText(help->globalPos(), PlainToolTip::text(EventTitlePresentation::title(primary)), this,
                m_blocks[hit->first].frame.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // Handled either way; away from blocks the tooltip is hidden and the event marked ignored.
        return true;
    }
    return QWidget::event(event);
}

void TimeGrid::commit(const DisplayedEvent &event, const DateInterval &original)
{
    const auto committed = m_gestures.commit(event.id(), original);
    update();
    // When commit yields nothing, only the repaint happens.
    if (!committed)
        return;
    if (!m_onMove) {
        // Without a handler the gesture is finished at once.
        m_gestures.finishCommit(*committed);
        return;
    }
    // The empty continuation lets the task run to completion; the grid travels as a QPointer.
    QCoro::connect(runMove(this, m_onMove, event, committed->interval(), *committed), this, [] { });
}

QCoro::Task<void> TimeGrid::runMove(
    QPointer<TimeGrid> grid, MoveHandler handler, DisplayedEvent event, DateInterval interval, TimeGridDrag committed)
{
    co_await handler(std::move(event), interval);
    // The grid may be destroyed while the handler is awaited; it is checked before any member is
    // touched.
    if (!grid)
        co_return;
    grid->m_gestures.finishCommit(committed);
    grid->update();
}
