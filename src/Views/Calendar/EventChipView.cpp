/*
 * Draws the chips that stand for events and tasks, either into any painter through the static
 * paint or as a focusable button widget. setContent stores the event, account colour, style and
 * formatted time text, sets the tooltip and accessible texts, and asks for a repaint. paintEvent
 * passes those stored values to paint at the widget's opacity and adds a focus ring. paint takes
 * every colour from baseColor blended over the window background, draws the marker, then the title
 * and, on tall timed chips, the time line, all clipped to the chip. symbolPixmap keeps rendered
 * check symbols so repeated chips reuse them.
 */
#include "Views/Calendar/EventChipView.h"

#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/Calendar/EventChipAccessibility.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/EventTitlePresentation.h"
#include "Views/Parts/PlainToolTip.h"
#include "Views/Parts/SymbolIcon.h"

#include <QPainter>
#include <QHash>
#include <QPixmap>

namespace {

constexpr int kCornerRadius = 4;
constexpr double kBarWidth = 3;
constexpr double kSpacing = 5;

// The task symbols, drawn once per colour and size: chips are painted by the hundred.
QPixmap symbolPixmap(const QString &name, const QColor &color, int side, qreal ratio)
{
    // One cache for every chip in the process. The key joins name, ARGB colour, side and device
    // pixel ratio, so a change in any of them renders a new pixmap.
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(side)
        + QLatin1Char('/') + QString::number(ratio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QPixmap pixmap = SymbolIcon::make(name, color).pixmap(QSize(side, side), ratio);
    // Once the cache holds more than 64 entries it is emptied completely before the new entry goes
    // in, so it never keeps more than 65 pixmaps.
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

EventChipView::EventChipView(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

EventChipView::~EventChipView() = default;

void EventChipView::setContent(
    const DisplayedEvent &event, const QColor &accountColor, Style style, const CalendarContext &calendar)
{
    // Formatting is the costly part: an unchanged chip in an unchanged zone keeps its texts.
    const QByteArray zone = calendar.timeZone.id();
    // The zone id is part of the check, so a change of time zone reformats the texts even when the
    // event itself is unchanged.
    if (m_event == event && m_accountColor == accountColor && m_style == style && m_zone == zone)
        return;
    // Formatted before the members change; the same string serves as the painted time line and as
    // the start of the accessible description.
    const QString value = EventChipAccessibility::value(event.primary, calendar);
    m_zone = zone;
    m_event = event;
    m_accountColor = accountColor;
    m_style = style;
    m_timeText = value;
    PlainToolTip::set(*this, EventTitlePresentation::title(event.primary));
    setAccessibleName(EventChipAccessibility::label(event.primary));
    // The description is the spoken time value followed by a fixed suffix.
    setAccessibleDescription(value + QStringLiteral("、予定の詳細を表示"));
    update();
}

void EventChipView::setOpacity(double opacity)
{
    // An exact comparison, so setting the same opacity again causes no repaint.
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

QColor EventChipView::baseColor(const CalendarEvent &event, const QColor &accountColor)
{
    return event.kind == EventKind::task ? ZodaduZodov::accent() : accountColor;
}

void EventChipView::paint(QPainter &painter, const QRectF &rect, const CalendarEvent &event,
    const QColor &accountColor, Style style, const QPalette &palette, const QFont &baseFont,
    const std::function<QString()> &timeText)
{
    const bool isTask = event.kind == EventKind::task;
    const QColor base = baseColor(event, accountColor);
    // Month and all-day chips ignore the height; a timed chip 40 high is over the 38 threshold and
    // gets two title lines and the times.
    const EventChipContentMode mode = EventChipContentMode::make(style, rect.height());
    // Chips lie on the window background: their translucent colours, and the fading of a completed
    // item, are mixed with it up front.
    const QColor background = CalendarStyle::windowBackground(palette);
    // A completed item is drawn at 0.65 strength: an event's fill alpha of 0.18 becomes about
    // 0.117 before it is blended over the background.
    const qreal strength = event.isCompleted ? 0.65 : 1.0;
    const auto faded = [&](QColor color, qreal alpha) {
        color.setAlphaF(alpha * strength);
        return CalendarStyle::over(color, background);
    };
    // Tasks are solid blocks of the accent; events are a pale tint, with a border slightly fainter
    // than the fill.
    const QColor fill = faded(base, isTask ? 1.0 : 0.18);
    const QColor border = faded(base, isTask ? 1.0 : 0.14);
    QColor foreground = isTask ? QColor(Qt::white) : palette.color(QPalette::WindowText);
    // The text colour is made opaque by blending it at the completion strength over the fill, so a
    // completed item's text fades toward the chip colour.
    foreground = CalendarStyle::over(QColor::fromRgbF(foreground.redF(), foreground.greenF(), foreground.blueF(), strength), fill);

    // A half-point border: one pixel at half the strength.
    CalendarStyle::fillRoundedRect(painter, rect, kCornerRadius, fill, border);
    // The clip keeps the title and time inside the chip. The restore at the end also resets the
    // pen and font, because the time grid paints many chips with one painter.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);

    double textLeft = rect.left();
    if (isTask) {
        // The symbol is 9 points in month cells and 11 elsewhere. It sits 3 points from the left
        // edge and 1 point below the padding.
        const int side = style == Style::month ? 9 : 11;
        const QString symbol
            = event.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
        const QRectF symbolRect(rect.left() + 3, rect.top() + mode.verticalPadding + 1, side, side);
        painter.drawPixmap(
            symbolRect.topLeft(), symbolPixmap(symbol, foreground, side, painter.device()->devicePixelRatioF()));
        // With the chip's left edge at 0 and a side of 11, the symbol spans 3 to 14, so the text
        // starts at 19 once the spacing is added.
        textLeft = symbolRect.right();
    } else {
        // Only events get the bar: 3 wide at the rounded left edge, full height, in the account
        // colour at full alpha, faded only when the event is completed.
        painter.fillRect(QRectF(qRound(rect.left()), rect.top(), kBarWidth, rect.height()), faded(accountColor, 1.0));
        textLeft = rect.left() + kBarWidth;
    }
    textLeft += kSpacing;

    // The text keeps a 5 point right margin. Both sizes are clamped at zero, so a narrow or short
    // chip gets an empty text area instead of a negative one.
    const QRectF textRect(textLeft, rect.top() + mode.verticalPadding, std::max(rect.right() - 5 - textLeft, 0.0),
        std::max(rect.height() - 2 * mode.verticalPadding, 0.0));
    painter.setPen(foreground);
    painter.setFont(CalendarStyle::font(baseFont, style == Style::month ? 10 : 11, QFont::Medium));
    const qreal used = CalendarStyle::drawElidedText(
        painter, textRect, EventTitlePresentation::title(event), mode.titleLineLimit);
    // The time text is requested only when the mode shows times and a function was given, so the
    // time grid formats times only for tall chips.
    if (mode.showsTime && timeText) {
        painter.setFont(CalendarStyle::font(baseFont, 10));
        CalendarStyle::drawElidedText(painter,
            QRectF(textRect.left(), textRect.top() + used + 1, textRect.width(), textRect.height()), timeText(), 1);
    }
    painter.restore();
}

void EventChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opacity is set before anything is drawn, so the whole chip, focus ring included, is
    // dimmed.
    painter.setOpacity(m_opacity);
    // A local copy for the lambda, so paint receives the stored text without formatting anything.
    const QString timeText = m_timeText;
    paint(painter, QRectF(rect()), m_event.primary, m_accountColor, m_style, palette(), font(),
        [&timeText] { return timeText; });
    // The focus ring is inset by 1 point and uses the chip's corner radius.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }
}
