/*
 * Paints its own background: a rounded rectangle with an 8-pixel radius, filled in the palette's
 * Base colour and outlined with a one-pixel Midlight pen.
 */
#include "Views/Parts/GroupedBox.h"

#include <QPainter>
#include <QPainterPath>

GroupedBox::GroupedBox(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void GroupedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the stroke inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Midlight), 1));
    painter.drawPath(shape);
}
