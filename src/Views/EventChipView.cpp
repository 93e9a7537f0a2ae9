/*
 * Draws event chips: a rounded, tinted box with a colour bar or a check symbol, the title and
 * optionally a time line. The static paint draws from plain values only, so it needs no widget;
 * the widget stores what setContent gives it and hands it to paint in paintEvent, then adds a
 * focus ring. setContent builds the tooltip and accessibility text and skips the repaint when
 * nothing changed.
 */
#include "Views/EventChipView.h"

#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/CalendarStyle.h"
#include "Views/EventChipAccessibility.h"
#include "Views/EventTitlePresentation.h"
#include "Views/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kCornerRadius = 4;
constexpr double kBarWidth = 3;
constexpr double kSpacing = 5;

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
    // The time text is built before the comparison, so a change of calendar context alone also
    // counts as a change.
    const QString value = EventChipAccessibility::value(event.primary, calendar);
    if (m_event == event && m_accountColor == accountColor && m_style == style && m_timeText == value)
        return;
    m_event = event;
    m_accountColor = accountColor;
    m_style = style;
    m_timeText = value;
    // Titles come from outside: the tooltip is escaped so it is never read as markup.
    setToolTip(EventTitlePresentation::title(event.primary).toHtmlEscaped());
    setAccessibleName(EventChipAccessibility::label(event.primary));
    setAccessibleDescription(value + QStringLiteral("、予定の詳細を表示"));
    update();
}

void EventChipView::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

QColor EventChipView::baseColor(const CalendarEvent &event, const QColor &accountColor)
{
    // Tasks take the accent colour whatever their account; events take the account colour.
    return event.kind == EventKind::task ? ZodaduZodov::accent() : accountColor;
}

void EventChipView::paint(QPainter &painter, const QRectF &rect, const CalendarEvent &event,
    const QColor &accountColor, Style style, const QPalette &palette, const QFont &baseFont,
    const std::function<QString()> &timeText)
{
    const bool isTask = event.kind == EventKind::task;
    const QColor base = baseColor(event, accountColor);
    // The mode, chosen from the style and the chip's height, sets the padding, the title line
    // limit and whether the time line shows.
    const EventChipContentMode mode = EventChipContentMode::make(style, rect.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied rather than set, so the opacity set in paintEvent still applies.
    if (event.isCompleted)
        painter.setOpacity(painter.opacity() * 0.65);

    QPainterPath shape;
    shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    QColor fill = base;
    // Events get a light tint of their colour, tasks a solid fill under white text.
    fill.setAlphaF(isTask ? 1.0 : 0.18);
    painter.fillPath(shape, fill);
    painter.save();
    // The nested save scopes this clip, which keeps the bar, symbol and text inside the corners;
    // it is lifted before the border is drawn.
    painter.setClipPath(shape, Qt::IntersectClip);

    const QColor foreground = isTask ? QColor(Qt::white) : palette.color(QPalette::WindowText);
    double textLeft = rect.left();
    if (isTask) {
        const int side = style == Style::month ? 9 : 11;
        const QString symbol
            = event.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
        const QRectF symbolRect(rect.left() + 3, rect.top() + mode.verticalPadding + 1, side, side);
        SymbolIcon::make(symbol, foreground).paint(&painter, symbolRect.toAlignedRect());
        textLeft = symbolRect.right();
    } else {
        painter.fillRect(QRectF(rect.left(), rect.top(), kBarWidth, rect.height()), accountColor);
        textLeft = rect.left() + kBarWidth;
    }
    // The text starts kSpacing after the bar or the symbol.
    textLeft += kSpacing;

    // Width and height are clamped at zero, so a tiny chip gets an empty rectangle rather than a
    // negative one; 5 pixels stay free on the right.
    const QRectF textRect(textLeft, rect.top() + mode.verticalPadding, std::max(rect.right() - 5 - textLeft, 0.0),
        std::max(rect.height() - 2 * mode.verticalPadding, 0.0));
    painter.setPen(foreground);
    painter.setFont(CalendarStyle::font(baseFont, style == Style::month ? 10 : 11, QFont::Medium));
    const qreal used = CalendarStyle::drawElidedText(
        painter, textRect, EventTitlePresentation::title(event), mode.titleLineLimit);
    // timeText is a function, so the time string is asked for only when the mode shows it.
    if (mode.showsTime && timeText) {
        painter.setFont(CalendarStyle::font(baseFont, 10));
        CalendarStyle::drawElidedText(painter,
            QRectF(textRect.left(), textRect.top() + used + 1, textRect.width(), textRect.height()), timeText(), 1);
    }

    painter.restore();
    QColor border = base;
    border.setAlphaF(isTask ? 1.0 : 0.28);
    painter.setPen(QPen(border, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen width, so the stroke lies inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);
    painter.restore();
}

void EventChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QString timeText = m_timeText;
    // The lambda runs only inside paint, so capturing the local by reference is enough.
    paint(painter, QRectF(rect()), m_event.primary, m_accountColor, m_style, palette(), font(),
        [&timeText] { return timeText; });
    // The focus ring is drawn here, on top and one pixel in, so the static paint carries no focus
    // state.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }
}
