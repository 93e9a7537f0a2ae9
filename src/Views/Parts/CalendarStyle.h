#pragma once

#include "Support/Theme.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

// Fonts, colours and text drawing of the calendar surfaces.
namespace CalendarStyle {

// The application's font sizes and text styles, as the calendar views name them.
using SorvelTypography::font;
using SorvelTypography::caption;
using SorvelTypography::caption2;
using SorvelTypography::subheadline;
using SorvelTypography::body;
using SorvelTypography::headline;
using SorvelTypography::title3;
using SorvelTypography::title2;

// The marker behind a day number (today, the selected day): a circle of the given diameter around
// `centre`, drawn as a capsule of the same height where the number's text is wider than the circle
// ("13日" in Japanese), so that the text always stands whole on it.
QRectF dayMarker(QPointF centre, qreal diameter, const QString &text, const QFont &font);
// Fills the marker: a circle, or a capsule with round ends.
void fillDayMarker(QPainter &painter, const QRectF &marker, const QColor &color);
// The width the text takes when drawn in the font: its advance or its ink, whichever is wider.
qreal textWidth(const QString &text, const QFont &font);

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
