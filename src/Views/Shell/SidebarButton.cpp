/*
 * Paints one sidebar row by hand: an optional rounded highlight, a focus ring for keyboard focus,
 * the icon, the title and an optional trailing dot. The Style is fixed at construction;
 * setHighlighted and setShowsDot change what is drawn and measured. sizeHint, heightForWidth,
 * titleRect and paintEvent share the same padding, icon width, spacing and dot size, so the
 * measured size matches the painted layout. The title is measured with titleFont, whose weight
 * follows the highlight when boldWhenHighlighted is set.
 */
#include "Views/Shell/SidebarButton.h"

#include "Views/Parts/OutsideText.h"
#include "Views/Parts/ShellStyle.h"
#include "Support/ObservedValue.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCornerRadius = 7;
constexpr int kDotSize = 6;

} // namespace

SidebarButton::SidebarButton(const QIcon &icon, const QString &title, const Style &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setIcon(icon);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Only Tab focus, so clicking a row does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width is requested only for wrapping titles; otherwise the row keeps a fixed
    // height.
    policy.setHeightForWidth(style.wrapsTitle);
    setSizePolicy(policy);
}

void SidebarButton::setHighlighted(bool highlighted)
{
    if (!assignIfChanged(m_highlighted, highlighted))
        return;
    // A geometry update is needed because the title font can change weight with the highlight,
    // which changes the width hint.
    updateGeometry();
    update();
}

void SidebarButton::focusInEvent(QFocusEvent *event)
{
    // Focus that comes from a click or from code leaves m_keyboardFocus false, so no ring is
    // drawn.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SidebarButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void SidebarButton::setShowsDot(bool shows)
{
    if (!assignIfChanged(m_showsDot, shows))
        return;
    update();
}

QString SidebarButton::drawnTitle() const
{
    // Calendar names come from outside.
    return OutsideText::forDrawing(text());
}

QFont SidebarButton::titleFont() const
{
    QFont f = font();
    if (m_style.boldWhenHighlighted)
        f.setWeight(m_highlighted ? QFont::DemiBold : QFont::Normal);
    return f;
}

// The width covers both paddings, the icon, the spacing and the title advance, plus the spacing
// and the dot when shown. With the defaults and a 60 px title: 20 + 16 + 8 + 60 = 104, or 118 with
// the dot. With a 14 px font the height is max(14, 16) + 20 = 36.
QSize SidebarButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    const int contentHeight = qMax(metrics.height(), m_style.iconWidth);
    const int width = 2 * m_style.horizontalPadding + m_style.iconWidth + m_style.spacing
        + metrics.horizontalAdvance(drawnTitle()) + (m_showsDot ? m_style.spacing + kDotSize : 0);
    return {width, contentHeight + 2 * m_style.verticalPadding};
}

QSize SidebarButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Leaves 24 px for the title; with the defaults that is 20 + 16 + 8 + 24 = 68.
    return {2 * m_style.horizontalPadding + m_style.iconWidth + m_style.spacing + 24, hint.height()};
}

int SidebarButton::heightForWidth(int width) const
{
    if (!m_style.wrapsTitle)
        return sizeHint().height();
    const QFontMetrics metrics(titleFont());
    // Clamped to at least 1 so that a very narrow width still gives a valid rectangle; the
    // 10000-pixel height lets any number of lines fit.
    const int textWidth = qMax(1, width - 2 * m_style.horizontalPadding - m_style.iconWidth - m_style.spacing);
    const QRect bounds
        = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, drawnTitle());
    // Two wrapped lines of 14 px give max(28, 16) + 20 = 48.
    return qMax(bounds.height(), m_style.iconWidth) + 2 * m_style.verticalPadding;
}

QRect SidebarButton::titleRect(const QRect &content) const
{
    const int left = content.left() + m_style.iconWidth + m_style.spacing;
    // With the dot, its width and the spacing before it are taken off the right edge, matching
    // what sizeHint adds.
    const int right = content.right() - (m_showsDot ? m_style.spacing + kDotSize : 0);
    return QRect(QPoint(left, content.top()), QPoint(right, content.bottom()));
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor textColor = palette().color(QPalette::WindowText);

    if (m_highlighted) {
        QColor background = textColor;
        // The highlight is the text colour at low opacity (0.06 by default), so it follows both
        // light and dark palettes.
        background.setAlphaF(m_style.highlightOpacity);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, background);
    }
    // Both conditions are needed: m_keyboardFocus is not cleared when focus returns through some
    // other path, but focus-out clears it.
    if (hasFocus() && m_keyboardFocus) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }

    const QRect content = rect().adjusted(m_style.horizontalPadding, m_style.verticalPadding,
                                          -m_style.horizontalPadding, -m_style.verticalPadding);
    const QFontMetrics metrics(titleFont());
    // A wrapped title centres the icon on its first line rather than on the whole block; with a 14
    // px font that is content.top() + 7.
    const int firstLineCentre = m_style.wrapsTitle ? content.top() + metrics.height() / 2 : content.center().y();
    const QRect iconRect(content.left(), firstLineCentre - m_style.iconWidth / 2, m_style.iconWidth, m_style.iconWidth);
    icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

    // An explicit titleColor replaces the palette colour, and dimming replaces both while the row
    // is not highlighted.
    QColor titleColor = m_style.titleColor.value_or(textColor);
    if (m_style.dimWhenNotHighlighted && !m_highlighted)
        titleColor = ShellStyle::secondaryText(palette());
    painter.setPen(titleColor);
    painter.setFont(titleFont());
    const QRect titleArea = titleRect(content);
    if (m_style.wrapsTitle) {
        painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, drawnTitle());
    } else {
        painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                         OutsideText::lines(text(), titleFont(), titleArea.width(), 1).constFirst());
    }

    if (m_showsDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        // The dot sits at the right edge of the content and is centred on the content's vertical
        // middle, even when the title wraps.
        painter.drawEllipse(QRect(content.right() - kDotSize + 1, content.center().y() - kDotSize / 2, kDotSize, kDotSize));
    }
}
