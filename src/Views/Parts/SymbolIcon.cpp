/*
 * Draws a fixed set of named vector symbols as QIcons. glyphs() maps each name to a function that
 * paints in a 16-unit box with a given colour. make looks a name up and wraps that function and a
 * colour in a SymbolEngine, which scales the box into whatever rectangle or pixmap Qt asks for, so
 * an icon stays sharp at any size and pixel density. The colour is fixed when the icon is made. An
 * unknown name gives a null icon, and isKnown lets callers check a name first.
 */
#include "Views/Parts/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace SymbolIcon {

namespace {

// Every glyph is drawn into a 16 × 16 box.
using Glyph = std::function<void(QPainter &, const QColor &)>;

// Round caps and joins soften line ends and corners. With this pen, drawPoint gives a round dot as
// wide as the pen, which the exclamation and info marks use. The default width is 1.5 units.
QPen stroke(const QColor &color, qreal width = 1.5)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws an outlined body 12 × 11 units with 2-unit corners, a rule across it at y 6.5, and two
// ring tabs at x 5 and x 11 rising above the top edge from y 1.5. The calendar badges draw inside
// the body below the rule.
void calendar(QPainter &p, const QColor &c)
{
    p.setPen(stroke(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 3, 12, 11), 2, 2);
    p.drawLine(QPointF(2, 6.5), QPointF(14, 6.5));
    p.drawLine(QPointF(5, 1.5), QPointF(5, 4));
    p.drawLine(QPointF(11, 1.5), QPointF(11, 4));
}

// Sets its own pen, so callers need not. Each arm reaches half units from the centre: half 5.5 at
// (8, 8) spans 2.5 to 13.5.
void plus(QPainter &p, const QColor &c, QPointF centre, qreal half)
{
    p.setPen(stroke(c));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

const QHash<QString, Glyph> &glyphs()
{
    // A function-local static, built on the first call and shared afterwards. C++ guarantees this
    // initialisation runs once, even with several threads. The names are the keys that make and
    // isKnown look up.
    static const QHash<QString, Glyph> table = {
        {QStringLiteral("calendar"), calendar},
        {QStringLiteral("calendar.badge.plus"),
         [](QPainter &p, const QColor &c) {
             calendar(p, c);
             // The plus sits at (8, 10.2) with 2.3-unit arms, inside the calendar body between the
             // rule at 6.5 and the bottom edge at 14.
             plus(p, c, QPointF(8, 10.2), 2.3);
         }},
        {QStringLiteral("calendar.badge.exclamationmark"),
         [](QPainter &p, const QColor &c) {
             calendar(p, c);
             p.setPen(stroke(c, 1.6));
             // A bar from y 8.3 to 10.6 and a round dot at 12.4 sit in the same area as the plus
             // badge, drawn with a slightly heavier pen.
             p.drawLine(QPointF(8, 8.3), QPointF(8, 10.6));
             p.drawPoint(QPointF(8, 12.4));
         }},
        {QStringLiteral("pencil"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             // A closed five-point outline runs from the tip at (3, 13) along a diagonal body to
             // the square end between (11, 3) and (13, 5). The line after it crosses the body
             // parallel to that end.
             p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(3.5, 10.5), QPointF(11, 3), QPointF(13, 5),
                 QPointF(5.5, 12.5)}));
             p.drawLine(QPointF(9.5, 4.5), QPointF(11.5, 6.5));
         }},
        {QStringLiteral("trash"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             // A lid line across at y 4 with a handle above it from x 6 to 10. Below it the can
             // tapers from 8 units wide at the top (x 4 to 12) to 6.4 units at the bottom (x 4.8
             // to 11.2), with two slightly slanted inner lines.
             p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
             p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 2.5), QPointF(10, 2.5), QPointF(10, 4)}));
             p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(4.8, 14), QPointF(11.2, 14), QPointF(12, 4)}));
             p.drawLine(QPointF(6.8, 6.5), QPointF(7, 11.5));
             p.drawLine(QPointF(9.2, 6.5), QPointF(9, 11.5));
         }},
        {QStringLiteral("clock"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             // One hand runs from the centre up to (8, 4) and the other runs down and right to
             // (10.8, 9.6).
             p.drawPolyline(QPolygonF({QPointF(8, 4), QPointF(8, 8), QPointF(10.8, 9.6)}));
         }},
        {QStringLiteral("repeat"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             // Two arrows form a loop. The upper one climbs from the left edge and runs right to a
             // head at (12.5, 5). The lower one mirrors it, climbing down from the right edge and
             // running left to a head at (3.5, 11).
             p.drawPolyline(QPolygonF({QPointF(2.5, 8), QPointF(2.5, 5), QPointF(12.5, 5)}));
             p.drawPolyline(QPolygonF({QPointF(10.5, 3), QPointF(12.5, 5), QPointF(10.5, 7)}));
             p.drawPolyline(QPolygonF({QPointF(13.5, 8), QPointF(13.5, 11), QPointF(3.5, 11)}));
             p.drawPolyline(QPolygonF({QPointF(5.5, 9), QPointF(3.5, 11), QPointF(5.5, 13)}));
         }},
        {QStringLiteral("mappin.and.ellipse"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             // A flat ellipse with radii 6 and 1.8 forms the ground at y 13. A circle of radius 3
             // at y 5 is the pin head. The stem runs from the circle's bottom at y 8 down to 12.5,
             // just above the ellipse's centre.
             p.drawEllipse(QPointF(8, 13), 6, 1.8);
             p.drawEllipse(QPointF(8, 5), 3, 3);
             p.drawLine(QPointF(8, 8), QPointF(8, 12.5));
         }},
        {QStringLiteral("note.text"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
             p.drawLine(QPointF(5, 6), QPointF(11, 6));
             p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
             // The last of the three lines ends at x 9 rather than 11, like the short last line of
             // a paragraph.
             p.drawLine(QPointF(5, 11), QPointF(9, 11));
         }},
        {QStringLiteral("video"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 4, 9.5, 8), 1.8, 1.8);
             // A 9.5-unit-wide body with a trapezoid beside it, widening from 2 units tall at x 11
             // to 6 units at x 14.5.
             p.drawPolygon(QPolygonF({QPointF(11, 7), QPointF(14.5, 5), QPointF(14.5, 11), QPointF(11, 9)}));
         }},
        {QStringLiteral("video.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             // Same shapes as the outlined version, filled and drawn without an outline.
             p.setBrush(c);
             p.drawRoundedRect(QRectF(1.5, 4, 9.5, 8), 1.8, 1.8);
             p.drawPolygon(QPolygonF({QPointF(11, 7), QPointF(14.5, 5), QPointF(14.5, 11), QPointF(11, 9)}));
         }},
        {QStringLiteral("bell"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             QPainterPath bell;
             bell.moveTo(3, 12);
             bell.lineTo(4.5, 10);
             bell.lineTo(4.5, 7);
             // The control points at y 3 make the dome's top reach y 4 midway: 0.125 × 7 + 0.375 ×
             // 3 + 0.375 × 3 + 0.125 × 7 = 4. closeSubpath draws the rim at y 12, and the short
             // line at y 14 sits below it.
             bell.cubicTo(4.5, 3, 11.5, 3, 11.5, 7);
             bell.lineTo(11.5, 10);
             bell.lineTo(13, 12);
             bell.closeSubpath();
             p.drawPath(bell);
             p.drawLine(QPointF(6.8, 14), QPointF(9.2, 14));
         }},
        {QStringLiteral("eye"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             QPainterPath eye;
             eye.moveTo(1.5, 8);
             // Each curve's midpoint lies halfway between its end points and its control point, so
             // the lens spans y 4.75 to 11.25: 0.25 × 8 + 0.5 × 1.5 + 0.25 × 8 = 4.75.
             eye.quadTo(8, 1.5, 14.5, 8);
             eye.quadTo(8, 14.5, 1.5, 8);
             p.drawPath(eye);
             p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
         }},
        {QStringLiteral("shield.lock.fill"),
         [](QPainter &p, const QColor &c) {
             QPainterPath shield;
             shield.moveTo(8, 1.5);
             shield.lineTo(13.5, 3.5);
             // The shield runs from the top point (8, 1.5) to the shoulder at (13.5, 3.5), then
             // two cubics go down to the tip at (8, 14.5). closeSubpath draws the edge back from
             // (2.5, 3.5), so the outline is symmetric about x 8.
             shield.cubicTo(13.5, 9.5, 11, 12.5, 8, 14.5);
             shield.cubicTo(5, 12.5, 2.5, 9.5, 2.5, 3.5);
             shield.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(shield);
             // The lock is drawn in white on the filled shield: a 4 × 3.5 body and a shackle arc.
             // Arc angles are in sixteenths of a degree, so 180 × 16 draws the upper half of the
             // 2.8 × 4 rectangle.
             p.setBrush(Qt::white);
             p.drawRect(QRectF(6, 7.5, 4, 3.5));
             p.setPen(stroke(Qt::white, 1.1));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(6.6, 5.3, 2.8, 4), 0, 180 * 16);
         }},
        {QStringLiteral("shield.lefthalf.filled"),
         [](QPainter &p, const QColor &c) {
             QPainterPath shield;
             shield.moveTo(8, 1.5);
             shield.lineTo(13.5, 3.5);
             shield.cubicTo(13.5, 9.5, 11, 12.5, 8, 14.5);
             shield.cubicTo(5, 12.5, 2.5, 9.5, 2.5, 3.5);
             shield.closeSubpath();
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawPath(shield);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Clipping to x < 8 fills only the left half of the same outline. Clipping is turned
             // off afterwards so the painter is left as it was found for anything drawn next.
             p.setClipRect(QRectF(0, 0, 8, 16));
             p.drawPath(shield);
             p.setClipping(false);
         }},
        {QStringLiteral("person.crop.circle.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 8), 7, 7);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(8, 6.3), 2.4, 2.4);
             // The chord spans 20° to 160° of an ellipse centred at (8, 13), so its straight edge
             // lies near y 13 − 3.5 × sin 20° ≈ 11.8. That leaves a white cap from y 9.5 to 11.8
             // below the head.
             p.drawChord(QRectF(3.5, 9.5, 9, 7), 20 * 16, 140 * 16);
         }},
        {QStringLiteral("envelope"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
             // The flap is a V from near the top corners down to (8, 9).
             p.drawPolyline(QPolygonF({QPointF(2, 4.5), QPointF(8, 9), QPointF(14, 4.5)}));
         }},
        {QStringLiteral("arrow.uturn.backward.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             // The arc starts at 90° and spans −180°, so it runs clockwise over the right half of
             // its rectangle, from the top at about (8.25, 5.5) round to the bottom. The line and
             // head that follow carry the arrow from the top back to x 5.
             p.drawArc(QRectF(5.5, 5.5, 5.5, 5), 90 * 16, -180 * 16);
             p.drawLine(QPointF(8.2, 5.5), QPointF(5, 5.5));
             p.drawPolyline(QPolygonF({QPointF(6.5, 4), QPointF(5, 5.5), QPointF(6.5, 7)}));
         }},
        {QStringLiteral("exclamationmark.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawLine(QPointF(8, 4.5), QPointF(8, 8.8));
             // A bar from y 4.5 to 8.8 and a round dot at y 11.3.
             p.drawPoint(QPointF(8, 11.3));
         }},
        {QStringLiteral("xmark.circle.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 8), 7, 7);
             // The white cross runs from 5.5 to 10.5 in both directions, inside the radius-7 disc.
             p.setPen(stroke(Qt::white, 1.5));
             p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
             p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
         }},
        {QStringLiteral("checkmark.circle.fill"),
         [](QPainter &p, const QColor &c) {
             // The check is cut out of the disc so that it shows whatever lies behind; the cut is
             // made in an image of its own, never in the surface being painted.
             QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::transparent);
             QPainter disc(&image);
             disc.setRenderHint(QPainter::Antialiasing);
             // Scaling by 4 maps the 16-unit box onto the 64-pixel image, so the cut is made at
             // four times the box's resolution before the image is drawn back into the box.
             disc.scale(4, 4);
             disc.setPen(Qt::NoPen);
             disc.setBrush(c);
             disc.drawEllipse(QPointF(8, 8), 7, 7);
             // Clear mode turns the stroke into transparency. Only the pen's coverage matters, not
             // its colour.
             disc.setCompositionMode(QPainter::CompositionMode_Clear);
             disc.setPen(stroke(Qt::black, 1.6));
             disc.drawPolyline(QPolygonF({QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)}));
             // Ending the image's painter finishes its drawing before the image is used as a
             // source.
             disc.end();
             // The image is drawn into 0–16 in the caller's already-scaled coordinates, so its 64
             // pixels land on whatever size the icon is drawn at.
             p.drawImage(QRectF(0, 0, 16, 16), image);
         }},
        {QStringLiteral("text.bubble"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c));
             QPainterPath path;
             path.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 2.5, 2.5);
             p.drawPath(path);
             // The tail is two open lines meeting at (4, 14.5) below the rounded box. Inside the
             // box are two text lines, the second one shorter.
             p.drawLine(QPointF(5, 11.5), QPointF(4, 14.5));
             p.drawLine(QPointF(4, 14.5), QPointF(8, 11.5));
             p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
             p.drawLine(QPointF(4.5, 8), QPointF(9.5, 8));
         }},
        {QStringLiteral("magnifyingglass"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.6));
             p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
             // The lens is centred at (6.25, 6.25) with radius 4.25, so its rim meets the diagonal
             // at about 9.25. The handle starts just beyond it, at 9.5.
             p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
         }},
        {QStringLiteral("chart.bar.xaxis"),
         [](QPainter &p, const QColor &c) {
             // Three thick strokes stand on y 11.5 as bars 3.5, 8 and 5.5 units tall, above a
             // thinner axis line at y 14.
             p.setPen(stroke(c, 2.2));
             p.drawLine(QPointF(4, 11.5), QPointF(4, 8));
             p.drawLine(QPointF(8, 11.5), QPointF(8, 3.5));
             p.drawLine(QPointF(12, 11.5), QPointF(12, 6));
             p.setPen(stroke(c, 1.3));
             p.drawLine(QPointF(1.5, 14), QPointF(14.5, 14));
         }},
        {QStringLiteral("gearshape"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.8));
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth are spaced every 45° and run from radius 5 to 6.6, just outside the
                 // 4.6 ring. For i = 2 the tooth runs from (8, 13) to (8, 14.6).
                 const qreal a = i * M_PI / 4;
                 p.drawLine(QPointF(8 + 5 * std::cos(a), 8 + 5 * std::sin(a)),
                            QPointF(8 + 6.6 * std::cos(a), 8 + 6.6 * std::sin(a)));
             }
             p.setPen(stroke(c, 1.5));
             p.drawEllipse(QPointF(8, 8), 4.6, 4.6);
             p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
         }},
        {QStringLiteral("person.crop.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawEllipse(QPointF(8, 6.5), 2.3, 2.3);
             // The arc covers 30° to 150° of an ellipse centred at (8, 13), forming a curve under
             // the head.
             p.drawArc(QRectF(3.8, 10, 8.4, 6), 30 * 16, 120 * 16);
         }},
        {QStringLiteral("tag"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             QPainterPath path;
             path.moveTo(2, 3);
             path.lineTo(8, 2.5);
             path.lineTo(14, 8.5);
             path.lineTo(8.5, 14);
             path.lineTo(2.5, 8);
             path.closeSubpath();
             p.drawPath(path);
             // A small ring of radius 1.1 near the square end of the tag.
             p.drawEllipse(QPointF(5.5, 5.7), 1.1, 1.1);
         }},
        // Symbols of the settings panes and the time report.
        {QStringLiteral("tag.fill"),
         [](QPainter &p, const QColor &c) {
             QPainterPath path;
             path.moveTo(2, 3);
             path.lineTo(8, 2.5);
             path.lineTo(14, 8.5);
             path.lineTo(8.5, 14);
             path.lineTo(2.5, 8);
             path.closeSubpath();
             path.addEllipse(QPointF(5.5, 5.7), 1.2, 1.2);
             // With the odd-even rule, the hole ellipse, overlapping the body once more, becomes a
             // cut-out. The 1.2-unit pen outlines both the body and the hole.
             path.setFillRule(Qt::OddEvenFill);
             p.setPen(stroke(c, 1.2));
             p.setBrush(c);
             p.drawPath(path);
         }},
        {QStringLiteral("circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
         }},
        {QStringLiteral("info.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setPen(stroke(c, 1.7));
             // The dot sits above at y 4.8 and the bar below from 7.2 to 11.5, the reverse of the
             // exclamation mark's order.
             p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
             p.drawPoint(QPointF(8, 4.8));
         }},
        {QStringLiteral("plus.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             // A half-length of 3.2 gives arms from 4.8 to 11.2, the same span as the minus line
             // below.
             plus(p, c, QPointF(8, 8), 3.2);
         }},
        {QStringLiteral("minus.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setPen(stroke(c, 1.5));
             p.drawLine(QPointF(4.8, 8), QPointF(11.2, 8));
         }},
        {QStringLiteral("exclamationmark.circle.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 8), 7, 7);
             p.setPen(stroke(Qt::white, 1.8));
             // The white mark uses a 1.8-unit pen so it reads on the filled disc.
             p.drawLine(QPointF(8, 4.2), QPointF(8, 8.8));
             p.drawPoint(QPointF(8, 11.6));
         }},
        {QStringLiteral("checkmark"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 2.2));
             // A short stroke down to (6.5, 12), then a long one up to (13, 4.5), drawn with a
             // heavy 2.2-unit pen.
             p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
         }},
        {QStringLiteral("internaldrive"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
             // A single round dot near the right end of the body, as wide as the 1.4-unit pen.
             p.drawPoint(QPointF(11.5, 8));
         }},
        {QStringLiteral("arrow.triangle.2.circlepath"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.5));
             p.setBrush(Qt::NoBrush);
             // Two 150° arcs start at 20° and at 200°, leaving 30° gaps around 3 and 9 o'clock.
             // The chevrons that follow end each arc at those gaps.
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 20 * 16, 150 * 16);
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 200 * 16, 150 * 16);
             p.drawPolyline(QPolygonF({QPointF(11, 5.4), QPointF(13.4, 6.2), QPointF(14.2, 3.8)}));
             p.drawPolyline(QPolygonF({QPointF(5, 10.6), QPointF(2.6, 9.8), QPointF(1.8, 12.2)}));
         }},
        {QStringLiteral("arrow.up"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.7));
             p.drawLine(QPointF(8, 13.5), QPointF(8, 2.5));
             p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(8, 2.5), QPointF(12.5, 7)}));
         }},
        {QStringLiteral("arrow.down"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.7));
             // The shaft runs down to (8, 13.5), where the head's two arms meet from 4.5 units on
             // either side.
             p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
             p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(8, 13.5), QPointF(12.5, 9)}));
         }},
        {QStringLiteral("arrow.left.arrow.right"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.5));
             // Two arrows offset vertically: the upper one points left and the lower one points
             // right.
             p.drawLine(QPointF(2.5, 5.5), QPointF(13, 5.5));
             p.drawPolyline(QPolygonF({QPointF(5, 3), QPointF(2.5, 5.5), QPointF(5, 8)}));
             p.drawLine(QPointF(3, 10.5), QPointF(13.5, 10.5));
             p.drawPolyline(QPolygonF({QPointF(11, 8), QPointF(13.5, 10.5), QPointF(11, 13)}));
         }},
        {QStringLiteral("clock.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 8), 7, 7);
             p.setPen(stroke(Qt::white, 1.5));
             // White hands drawn over the filled disc, from the top down to the centre and out to
             // (11, 10).
             p.drawPolyline(QPolygonF({QPointF(8, 4), QPointF(8, 8.3), QPointF(11, 10)}));
         }},
        {QStringLiteral("scope"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
             // Four ticks run from 0.8 units inside the box edges to 4.5 units from them, crossing
             // the radius-5.5 ring.
             p.drawLine(QPointF(8, 0.8), QPointF(8, 4.5));
             p.drawLine(QPointF(8, 11.5), QPointF(8, 15.2));
             p.drawLine(QPointF(0.8, 8), QPointF(4.5, 8));
             p.drawLine(QPointF(11.5, 8), QPointF(15.2, 8));
         }},
        {QStringLiteral("chart.bar"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Three filled bars share a bottom edge at y 14, with heights 6, 11 and 8.
             p.drawRoundedRect(QRectF(2, 8, 3, 6), 0.8, 0.8);
             p.drawRoundedRect(QRectF(6.5, 3, 3, 11), 0.8, 0.8);
             p.drawRoundedRect(QRectF(11, 6, 3, 8), 0.8, 0.8);
         }},
        {QStringLiteral("square.and.arrow.up"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             // An open box leaves a gap across the top between x 5.5 and 10.5. The arrow rises
             // through that gap from y 10 to its head at y 1.5.
             p.drawPolyline(QPolygonF({QPointF(5.5, 6.5), QPointF(3, 6.5), QPointF(3, 14.5), QPointF(13, 14.5),
                                       QPointF(13, 6.5), QPointF(10.5, 6.5)}));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
             p.drawPolyline(QPolygonF({QPointF(5.3, 4.2), QPointF(8, 1.5), QPointF(10.7, 4.2)}));
         }},
        {QStringLiteral("person.crop.circle.badge.questionmark"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             // The arc starts at 100° and spans 250°, leaving about 110° open at the upper right,
             // where the question mark is drawn.
             p.drawArc(QRectF(1.5, 1.5, 12, 12), 100 * 16, 250 * 16);
             p.drawEllipse(QPointF(7.5, 6), 2.1, 2.1);
             p.drawArc(QRectF(3.5, 9.2, 8, 5.6), 40 * 16, 100 * 16);
             QFont font = p.font();
             // The pixel size of 7 is in the 16-unit space, so the question mark scales with the
             // icon just as the lines do.
             font.setPixelSize(7);
             font.setBold(true);
             p.setFont(font);
             p.drawText(QRectF(9.5, 0, 7, 8), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("waveform"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.5));
             const qreal heights[] = {2, 6, 10, 5, 8, 3};
             for (int i = 0; i < 6; ++i) {
                 // x = 2.5 + i × 2.2 places the six bars at 2.5, 4.7, … 13.5, each centred on y 8.
                 // The third bar, 10 tall, runs from y 3 to 13.
                 const qreal x = 2.5 + i * 2.2;
                 p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
             }
         }},
        {QStringLiteral("book.closed"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
             // A vertical line at x 5.5 runs the full height of the rounded body.
             p.drawLine(QPointF(5.5, 1.5), QPointF(5.5, 14.5));
         }},
        {QStringLiteral("sparkles"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             const auto star = [&p](QPointF o, qreal r) {
                 QPainterPath path;
                 path.moveTo(o + QPointF(0, -r));
                 // Each quadTo uses the centre as its control point, so the four sides bow inward
                 // and form a four-pointed star with its tips r units from the centre.
                 path.quadTo(o, o + QPointF(r, 0));
                 path.quadTo(o, o + QPointF(0, r));
                 path.quadTo(o, o + QPointF(-r, 0));
                 path.quadTo(o, o + QPointF(0, -r));
                 p.drawPath(path);
             };
             // The large star spans x 1 to 12 and y 3.5 to 14.5. The small one sits in the upper
             // right corner.
             star(QPointF(6.5, 9), 5.5);
             star(QPointF(12.5, 3.5), 2.8);
         }},
        {QStringLiteral("arrow.clockwise"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.6));
             // The arc starts at 80° and sweeps 300° clockwise, leaving a 60° gap at the upper
             // left. The two short lines meet at (9.2, 3.2), near the arc's start at about (8.95,
             // 2.58).
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 80 * 16, -300 * 16);
             p.drawLine(QPointF(9.5, 1), QPointF(9.2, 3.2));
             p.drawLine(QPointF(9.2, 3.2), QPointF(11.5, 4.2));
         }},
        {QStringLiteral("chevron.left"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.8));
             // The two chevrons mirror each other about x 8, each 5 units deep.
             p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(5, 8), QPointF(10, 13)}));
         }},
        {QStringLiteral("chevron.right"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.8));
             p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
         }},
        {QStringLiteral("plus"), [](QPainter &p, const QColor &c) { plus(p, c, QPointF(8, 8), 5.5); }},
        {QStringLiteral("xmark"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.6));
             // Two diagonals from 4 to 12 in each direction.
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {QStringLiteral("exclamationmark.triangle.fill"),
         [](QPainter &p, const QColor &c) {
             QPainterPath path;
             path.moveTo(8, 1.5);
             path.lineTo(15, 14);
             path.lineTo(1, 14);
             path.closeSubpath();
             // The outline pen, in the same colour as the fill and with round joins, rounds the
             // triangle's corners. The white bar and dot are drawn on top.
             p.setPen(stroke(c, 1.2));
             p.setBrush(c);
             p.drawPath(path);
             p.setPen(stroke(Qt::white, 1.7));
             p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
             p.drawPoint(QPointF(8, 12));
         }},
        {QStringLiteral("checkmark.square.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
             p.setPen(stroke(Qt::white, 1.8));
             // A white check drawn with a 1.8-unit pen over the filled rounded square.
             p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.7), QPointF(11.5, 5.3)}));
         }},
        {QStringLiteral("square"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.5));
             p.setBrush(Qt::NoBrush);
             // A 12-unit square with 3-unit corner radii, outline only.
             p.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
         }},
        {QStringLiteral("ellipsis"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Three dots of radius 1.4, spaced 4.5 units apart on y 8.
             for (qreal x : {3.5, 8.0, 12.5})
                 p.drawEllipse(QPointF(x, 8), 1.4, 1.4);
         }},
        {QStringLiteral("arrow.up"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.9));
             p.drawLine(QPointF(8, 14), QPointF(8, 2.5));
             p.drawPolyline(QPolygonF({QPointF(3, 7.5), QPointF(8, 2.5), QPointF(13, 7.5)}));
         }},
        {QStringLiteral("text.quote"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             // A vertical bar at x 2 with three lines to its right, the last one shorter.
             p.drawLine(QPointF(2, 3), QPointF(2, 13));
             p.drawLine(QPointF(5, 4), QPointF(14, 4));
             p.drawLine(QPointF(5, 8), QPointF(14, 8));
             p.drawLine(QPointF(5, 12), QPointF(11, 12));
         }},
        {QStringLiteral("pause.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Two bars 3.2 units wide, with a gap between them from x 6.7 to 9.3.
             p.drawRoundedRect(QRectF(3.5, 2.5, 3.2, 11), 1, 1);
             p.drawRoundedRect(QRectF(9.3, 2.5, 3.2, 11), 1, 1);
         }},
        {QStringLiteral("video"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 4, 9, 8), 1.8, 1.8);
             p.drawPolygon(QPolygonF({QPointF(10.5, 7), QPointF(14.5, 4.5), QPointF(14.5, 11.5), QPointF(10.5, 9)}));
         }},
        {QStringLiteral("bubble.left"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             QPainterPath path;
             path.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 4, 4);
             path.moveTo(4, 11);
             // addRoundedRect closes its own subpath, so the tail's two segments stay a separate
             // open line. With no brush set, only outlines are drawn.
             path.lineTo(2.5, 14.5);
             path.lineTo(7, 11.5);
             p.drawPath(path);
         }},
        {QStringLiteral("square.and.pencil"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(8, 2.5), QPointF(2.5, 2.5), QPointF(2.5, 13.5), QPointF(13.5, 13.5),
                                       QPointF(13.5, 8)}));
             // The box outline is open at the upper right, where the line from (7, 9) to (14, 2)
             // leaves it.
             p.drawLine(QPointF(7, 9), QPointF(14, 2));
         }},
        {QStringLiteral("arrow.down.to.line"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.drawLine(QPointF(8, 2), QPointF(8, 11));
             p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(8, 11), QPointF(11.5, 7.5)}));
             // The arrow's head ends at y 11, above a baseline at y 14.
             p.drawLine(QPointF(3, 14), QPointF(13, 14));
         }},
        {QStringLiteral("text.magnifyingglass"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(1.5, 3), QPointF(9, 3));
             p.drawLine(QPointF(1.5, 6.5), QPointF(6, 6.5));
             p.drawLine(QPointF(1.5, 10), QPointF(5, 10));
             p.drawEllipse(QPointF(10.5, 10), 3, 3);
             // The lens is centred at (10.5, 10) with radius 3, so at 45° its rim is at about
             // (12.6, 12.1), where the handle starts.
             p.drawLine(QPointF(12.6, 12.1), QPointF(14.8, 14.3));
         }},
        {QStringLiteral("doc.on.doc"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(5, 4.5, 8.5, 10), 1.5, 1.5);
             // The back sheet is drawn only where it shows: an L-shaped polyline with a corner cut
             // from (3, 3) to (4.5, 1.5).
             p.drawPolyline(QPolygonF({QPointF(3, 11.5), QPointF(3, 3), QPointF(4.5, 1.5), QPointF(10.5, 1.5)}));
         }},
        {QStringLiteral("circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6, 6);
         }},
        {QStringLiteral("circle.lefthalf.filled"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6, 6);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The pie starts at 90° and spans 180° counter-clockwise, filling the half from 12
             // o'clock through 9 to 6, inside the ring of the same radius.
             p.drawPie(QRectF(2, 2, 12, 12), 90 * 16, 180 * 16);
         }},
        {QStringLiteral("checkmark.circle"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6, 6);
             p.setPen(stroke(c, 1.6));
             // The check is drawn with a slightly heavier pen than the ring.
             p.drawPolyline(QPolygonF({QPointF(5.2, 8.2), QPointF(7.2, 10.2), QPointF(10.8, 6)}));
         }},
        {QStringLiteral("record.circle.fill"),
         [](QPainter &p, const QColor &c) {
             p.setPen(stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // A filled dot of radius 4 inside a ring of radius 6.5, leaving a 2.5-unit gap
             // between them.
             p.drawEllipse(QPointF(8, 8), 4, 4);
         }},
    };
    return table;
}

class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(Glyph glyph, QColor color) : m_glyph(std::move(glyph)), m_color(std::move(color)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // save and restore undo the render hint, transform and opacity set here, so the caller's
        // painter comes back unchanged. Glyphs may change pen, brush and font freely inside.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(rect.width(), rect.height());
        // The largest square that fits the rectangle is centred in it. For 24 × 16 the side is 16,
        // the offset is 4 horizontally and the scale is 1. For 32 × 32 the scale is 2.
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16.0, side / 16.0);
        // Disabled icons are drawn at 40% opacity. Other modes and the on/off state draw the same
        // glyph.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_glyph(*painter, m_color);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap holds size × scale device pixels but is painted in logical coordinates. At 16
        // × 16 and scale 2 it is 32 × 32 pixels with a device pixel ratio of 2.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy shares the glyph function and colour, so it draws the same symbol.
    QIconEngine *clone() const override { return new SymbolEngine(m_glyph, m_color); }

private:
    Glyph m_glyph;
    QColor m_color;
};

} // namespace

QIcon make(const QString &name, const QColor &color)
{
    const auto it = glyphs().constFind(name);
    // An unknown name gives a null QIcon rather than a placeholder.
    if (it == glyphs().cend())
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolEngine(*it, color));
}

QIcon make(const QString &name)
{
    // The application palette's window text colour is read once, at this call. The icon keeps that
    // colour even if the palette later changes, for example between light and dark.
    return make(name, QApplication::palette().color(QPalette::WindowText));
}

bool isKnown(const QString &name)
{
    return glyphs().contains(name);
}

} // namespace SymbolIcon
