/*
 * Drawing helpers shared by the calendar surfaces: colours derived from the palette, capsule day
 * markers, alpha blending, rounded rectangles and elided multi-line text. fillRoundedRect fills
 * the straight parts itself and takes its four corners from one sprite made by cornerSprite.
 * drawElidedText lays a text out through layOut once per text, font, width and line count, then
 * draws the cached static lines. Both caches are function-local statics that are cleared whole
 * once they pass their limits.
 */
#include "Views/Parts/CalendarStyle.h"

#include "Views/Parts/OutsideText.h"
#include "Views/Parts/ShellStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QHash>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace CalendarStyle {

QColor separator(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // Window text at 20% opacity, so separators follow both light and dark palettes.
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

qreal textWidth(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Takes the wider of the advance and the ink bounds, since ink can overhang the advance.
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
}

QRectF dayMarker(QPointF centre, qreal diameter, const QString &text, const QFont &font)
{
    // A capsule keeps an eighth of its height free beside the text at each end, where its round
    // ends already clear the glyphs.
    const qreal width = std::max(diameter, std::ceil(textWidth(text, font) + diameter / 4));
    return QRectF(centre.x() - width / 2, centre.y() - diameter / 2, width, diameter);
}

void fillDayMarker(QPainter &painter, const QRectF &marker, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // A radius of half the height gives round ends; when the width equals the diameter the marker
    // is a circle.
    const qreal radius = marker.height() / 2;
    painter.drawRoundedRect(marker, radius, radius);
    painter.restore();
}

QColor over(const QColor &top, const QColor &bottom)
{
    // Source-over blend into an opaque colour. For example, a red channel of 1 at alpha 0.25 over
    // a red of 0 gives 0.25; the bottom's alpha is not used and the result is fully opaque.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
        top.blueF() * a + bottom.blueF() * (1 - a));
}

namespace {

// One rounded corner of each quadrant: a filled circle with its outline, drawn once per colours.
QPixmap cornerSprite(int radius, const QColor &fill, const std::optional<QColor> &border, qreal ratio)
{
    // Keyed by radius, fill, border and device pixel ratio; cleared whole once it holds more than
    // 256 entries.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(radius)
                            .arg(fill.rgba())
                            .arg(border ? border->rgba() : 0u)
                            .arg(ratio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // Drawn at device resolution so the corners stay sharp on high-density screens.
    QPixmap sprite(QSize(2 * radius, 2 * radius) * ratio);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 2 * radius, 2 * radius));
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel pen lies inside the sprite's edge.
        painter.drawEllipse(QRectF(0.5, 0.5, 2 * radius - 1, 2 * radius - 1));
    }
    painter.end();
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, sprite);
    return sprite;
}

} // namespace

void fillRoundedRect(
    QPainter &painter, const QRectF &rect, int radius, const QColor &fill, const std::optional<QColor> &border)
{
    // Whole pixels, so that the fills and the corner sprites meet exactly.
    const QRect r(QPoint(qRound(rect.left()), qRound(rect.top())), QPoint(qRound(rect.right()), qRound(rect.bottom())));
    const int w = r.width() - 1;
    const int h = r.height() - 1;
    if (w <= 0 || h <= 0)
        return;
    // The corner radius is clamped to half the shorter side. For example, a 100 by 20 rect with
    // radius 12 gives w 100, h 20 and k 10.
    const int k = std::min({radius, w / 2, h / 2});
    painter.save();
    // With antialiasing off, the fills stay on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The centre column runs the full height, and the left and right strips fill between the
    // corners; together with the four corners they cover the rect once.
    painter.fillRect(QRect(r.left() + k, r.top(), w - 2 * k, h), fill);
    painter.fillRect(QRect(r.left(), r.top() + k, k, h - 2 * k), fill);
    painter.fillRect(QRect(r.left() + w - k, r.top() + k, k, h - 2 * k), fill);
    if (border) {
        // One-pixel border lines along the straight edges; the sprites supply the curved parts of
        // the border.
        painter.fillRect(QRect(r.left() + k, r.top(), w - 2 * k, 1), *border);
        painter.fillRect(QRect(r.left() + k, r.top() + h - 1, w - 2 * k, 1), *border);
        painter.fillRect(QRect(r.left(), r.top() + k, 1, h - 2 * k), *border);
        painter.fillRect(QRect(r.left() + w - 1, r.top() + k, 1, h - 2 * k), *border);
    }
    if (k > 0) {
        const QPixmap sprite = cornerSprite(k, fill, border, painter.device()->devicePixelRatioF());
        const qreal ratio = sprite.devicePixelRatio();
        const auto blit = [&](int x, int y, int sx, int sy) {
            // Source rects are in sprite pixels, hence scaled by the ratio; each corner takes one
            // quadrant of the circle.
            painter.drawPixmap(QRectF(x, y, k, k), sprite, QRectF(sx * ratio, sy * ratio, k * ratio, k * ratio));
        };
        blit(r.left(), r.top(), 0, 0);
        blit(r.left() + w - k, r.top(), k, 0);
        blit(r.left(), r.top() + h - k, 0, k);
        blit(r.left() + w - k, r.top() + h - k, k, k);
    }
    painter.restore();
}

namespace {

// Text laid out for a width and a number of lines: each line's text (the last one cut with an
// ellipsis when needed) as static text, whose shaping Qt keeps.
struct LaidOutText {
    QList<QStaticText> lines;
    // Each line's top, measured from the first line's top; height is the sum of the line heights.
    QList<qreal> tops;
    qreal height = 0;
};

LaidOutText layOut(const QString &text, const QFont &font, qreal width, int maxLines)
{
    LaidOutText result;
    const QFontMetricsF metrics(font);
    for (const QString &line : OutsideText::lines(text, font, width, maxLines)) {
        QStaticText staticText(line);
        staticText.setTextFormat(Qt::PlainText);
        staticText.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared once with the font, so repeated drawing does no new shaping.
        staticText.prepare(QTransform(), font);
        result.tops.append(result.height);
        result.lines.append(staticText);
        result.height += metrics.height();
    }
    return result;
}

// Cache key: the text, the font's key string, the width and the line count.
struct TextKey {
    QString text;
    QString font;
    qreal width = 0;
    int maxLines = 1;

    bool operator==(const TextKey &) const = default;
};

size_t qHash(const TextKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
}

} // namespace

qreal drawElidedText(QPainter &painter, const QRectF &rect, const QString &text, int maxLines)
{
    // Calendar surfaces draw the same few hundred titles on every repaint: keep their layouts.
    static QHash<TextKey, LaidOutText> cache;
    // Widths are rounded to quarter pixels so that near-equal widths share an entry; for example,
    // 120.13 becomes 120.25.
    const qreal width = std::round(rect.width() * 4) / 4;
    const int lines = std::max(maxLines, 1);
    // The lines depend only on the start of a long title: that is the key, not all of it.
    const QString shown = text.left(OutsideText::unitsFor(painter.font(), width, lines + 1) + 1);
    const TextKey key {shown, painter.font().key(), width, lines};
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Cleared whole once it holds more than 4096 entries, which bounds its memory.
        if (cache.size() > 4096)
            cache.clear();
        found = cache.insert(key, layOut(shown, painter.font(), key.width, key.maxLines));
    }
    for (qsizetype i = 0; i < found->lines.size(); ++i)
        painter.drawStaticText(QPointF(rect.left(), rect.top() + found->tops[i]), found->lines[i]);
    // Returns the laid-out height, one font line height per drawn line, so a caller can place
    // content below the text.
    return found->height;
}

} // namespace CalendarStyle
