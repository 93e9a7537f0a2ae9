#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

// Fonts, colours and text drawing of the calendar surfaces. Their boxes are measured in pixels
// (one per minute in the time grid), so their fonts are sized in pixels too.
namespace CalendarStyle {

// The base font at a pixel size and weight.
QFont font(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);

// Named text styles of the calendar views, in pixels.
constexpr int caption = 11;
constexpr int caption2 = 10;
constexpr int subheadline = 12;
constexpr int body = 13;
constexpr int headline = 13;
constexpr int title3 = 16;
constexpr int title2 = 18;

// The separator colour at full strength; lines take it at 60 %.
QColor separator(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor windowBackground(const QPalette &palette);
QColor red();
QColor green();
QColor orange();

// The colour seen when `top` (with its alpha) lies on the opaque `bottom`. The calendar surfaces
// paint with opaque colours: Qt's raster engine spreads every translucent fill taller than about
// a hundred pixel rows over the thread pool, and the waits for it cost more than the fill.
QColor over(const QColor &top, const QColor &bottom);

// A rounded rectangle in opaque colours, optionally with a one-pixel outline: rectangle fills
// and cached corner pictures, cheap for any height and any number of rectangles.
void fillRoundedRect(QPainter &painter, const QRectF &rect, int radius, const QColor &fill,
    const std::optional<QColor> &border = std::nullopt);

// Draws plain text into the rectangle from its top-left corner, wrapped onto at most maxLines
// lines, the last one cut with an ellipsis when the text does not fit (OutsideText::lines).
// Answers the height used.
qreal drawElidedText(QPainter &painter, const QRectF &rect, const QString &text, int maxLines);

} // namespace CalendarStyle
