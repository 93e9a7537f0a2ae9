#pragma once

#include "Models/DisplayedEvent.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Views/Calendar/TimeGridGestures.h"
#include "Views/Calendar/TimeGridHours.h"
#include "Views/Calendar/TimeGridLayout.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The week's time grid: seven day columns beside the hour labels, one point per minute, the timed
// events as blocks in their lanes, the current-time line and the preview of a drag. It owns no
// data: it is given the days and the merged events, reports a new interval through onCreate and a
// moved or resized event through onMove, and paints each block with the block painter.
//
// A click on empty grid proposes one hour from the slot; a drag there proposes the dragged slots;
// a drag on a block moves it by days and 15-minute steps; a drag on its lowest 6 points moves its
// end. A click on a block is the block's action.
class TimeGrid final : public QWidget {
    Q_OBJECT

public:
    using CreateHandler = std::function<void(DateInterval)>;
    // Must not throw; completes when the move has been handled (its failures are reported elsewhere).
    using MoveHandler = std::function<QCoro::Task<void>(DisplayedEvent, DateInterval)>;
    using BlockPainter = std::function<void(QPainter &, const TimeGridBlock &)>;
    using BlockAction = std::function<void(const TimeGridBlock &)>;

    explicit TimeGrid(QWidget *parent = nullptr);
    ~TimeGrid() override;

    // The seven days (any instant of each) and the week's merged events; all-day events are ignored.
    void setContent(QList<Date> days, QList<DisplayedEvent> events, const CalendarContext &calendar);
    void setNow(Date now);
    void setHours(TimeGridHours hours);

    void setCreateHandler(CreateHandler handler) { m_onCreate = std::move(handler); }
    void setMoveHandler(MoveHandler handler) { m_onMove = std::move(handler); }
    void setBlockPainter(BlockPainter painter) { m_paintBlock = std::move(painter); }
    void setBlockAction(BlockAction action) { m_blockAction = std::move(action); }

    const QList<Date> &days() const { return m_days; }
    const QList<DisplayedEvent> &events() const { return m_events; }
    const QList<TimeGridBlock> &blocks() const { return m_blocks; }
    const std::optional<TimeGridDrag> &drag() const { return m_gestures.drag(); }
    std::optional<TimeGridPreview> currentPreview() const;
    std::optional<TimeGridNowIndicator> currentNowIndicator() const;
    double dayWidth() const;
    // Does what a click on the block does (assistive technology presses blocks this way).
    void activateBlock(qsizetype index);
    TimeGridGeometry geometryNow() const;

    QSize sizeHint() const override;

signals:
    // A paint of the grid has ended.
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Target { none, grid, block, handle };
    struct Press {
        Target target = Target::none;
        QPointF point;
        TimeGridGeometry geometry;
        // For a block or its handle: the block and the event's interval before the drag.
        std::optional<TimeGridBlock> block;
        DateInterval original;
        bool isDragging = false;
    };

    void relayout();
    // The topmost block under the point and whether the point is on its resize strip.
    std::optional<std::pair<qsizetype, bool>> blockAt(QPointF point) const;
    bool isOnEmptyGrid(QPointF point) const;
    void commit(const DisplayedEvent &event, const DateInterval &original);
    static QCoro::Task<void> runMove(QPointer<TimeGrid> grid, MoveHandler handler, DisplayedEvent event,
        DateInterval interval, TimeGridDrag committed);
    void paintGridLines(QPainter &painter) const;

    QList<Date> m_days;
    QList<DisplayedEvent> m_events;
    CalendarContext m_calendar;
    Date m_now;
    TimeGridHours m_hours;
    QList<TimeGridBlock> m_blocks;
    TimeGridGestures m_gestures;
    Press m_press;

    CreateHandler m_onCreate;
    MoveHandler m_onMove;
    BlockPainter m_paintBlock;
    BlockAction m_blockAction;
};
