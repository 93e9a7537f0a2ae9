/*
 * A fixed-size square widget that paints its whole rectangle as one antialiased, borderless circle
 * in the stored colour.
 */
#include "Views/Parts/ColorDot.h"

#include <QPainter>

ColorDot::ColorDot(QColor color, int side, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(side, side);
}

void ColorDot::setColor(const QColor &color)
{
    // Setting the same colour again causes no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}
