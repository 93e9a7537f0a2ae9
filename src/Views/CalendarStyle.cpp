/*
 * Shared calendar styling: fonts at a pixel size and weight, palette-derived and fixed colours,
 * and a text helper. drawElidedText draws text inside a rectangle's width on up to maxLines lines,
 * eliding only the final line, and returns the height it used.
 */
#include "Views/CalendarStyle.h"

#include "Views/ShellStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

namespace CalendarStyle {

QFont font(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor separator(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // The separator is the window text colour at 20% opacity, so it follows light and dark
    // palettes.
    color.setAlphaF(0.2);
    return color;
}

QColor secondary(const QPalette &palette)
{
    return ShellStyle::secondaryText(palette);
}

QColor windowBackground(const QPalette &palette)
{
    return palette.color(QPalette::Window);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QColor green()
{
    return QColor(0x28, 0xA7, 0x45);
}

QColor orange()
{
    return QColor(0xE8, 0x8A, 0x00);
}

qreal drawElidedText(QPainter &painter, const QRectF &rect, const QString &text, int maxLines, int flags)
{
    const QFontMetricsF metrics(painter.font());
    // Single-line path: when only one line is allowed, or the text already fits the width, the
    // text is drawn elided on one line and the result is one line height.
    if (maxLines <= 1 || metrics.horizontalAdvance(text) <= rect.width()) {
        const QString line = metrics.elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(QRectF(rect.x(), rect.y(), rect.width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | flags, line);
        return metrics.height();
    }
    // The layout wraps at word boundaries, or anywhere if a word is too long. Creation stops at
    // the maxLines-th line, remembering where that line's text starts.
    QTextLayout layout(text, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    QString drawnLast;
    int lastStart = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        ++lines;
        if (lines == maxLines) {
            lastStart = line.textStart();
            break;
        }
        y += line.height();
    }
    layout.endLayout();
    qreal used = 0;
    for (int i = 0; i < layout.lineCount() && i < maxLines - 1; ++i) {
        const QTextLine line = layout.lineAt(i);
        line.draw(&painter, rect.topLeft());
        used += line.height();
    }
    // Reached only when wrapping hit the limit; the tail from lastStart is elided onto one line so
    // overflow ends in an ellipsis.
    if (lines == maxLines) {
        const QString rest = text.mid(lastStart);
        const QString last = metrics.elidedText(rest, Qt::ElideRight, rect.width());
        painter.drawText(QRectF(rect.x(), rect.y() + used, rect.width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | flags, last);
        used += metrics.height();
    }
    return used;
}

} // namespace CalendarStyle
