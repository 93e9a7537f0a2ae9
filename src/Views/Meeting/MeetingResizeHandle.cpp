/*
 * Converts a press, the moves that follow and the release into drag signals measured from the
 * press point, and converts arrow keys into width steps. The handle keeps no width itself; the
 * receivers of its signals compute widths.
 */
#include "Views/Meeting/MeetingResizeHandle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

MeetingResizeHandle::MeetingResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notesResizeHandle"));
    setAccessibleName(QStringLiteral("メモの幅"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    // With TabFocus the handle is reached with the Tab key but not by clicking, and the arrow-key
    // steps work only while it has focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void MeetingResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor separator = palette().color(QPalette::Mid);
    // When focused, the strip is drawn nearly opaque, so keyboard focus on it is visible.
    separator.setAlphaF(hasFocus() ? 0.9 : 0.5);
    painter.fillRect(rect(), separator);
}

void MeetingResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates keep the travel measured from one fixed point, even while the handle
    // itself moves with the resized pane.
    m_pressX = event->globalPosition().x();
    m_dragging = false;
}

void MeetingResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // With no press recorded there is no drag to report.
    if (!m_pressX)
        return;
    const double translation = event->globalPosition().x() - *m_pressX;
    // This is a dead zone: a 6-point jitter emits nothing. Once travel passes 10 points, every
    // later move emits, even a move back inside the zone.
    if (!m_dragging && std::abs(translation) < kMinimumDistance)
        return;
    m_dragging = true;
    emit dragged(translation);
}

void MeetingResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    // A press that never left the dead zone ends without dragEnded.
    if (m_dragging)
        emit dragEnded();
    m_pressX.reset();
    m_dragging = false;
}

void MeetingResizeHandle::keyPressEvent(QKeyEvent *event)
{
    // Left and Up widen the right-hand pane. Any other key goes to the base class, so the usual
    // key handling still works.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up)
        emit adjusted(1);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down)
        emit adjusted(-1);
    else
        QWidget::keyPressEvent(event);
}
