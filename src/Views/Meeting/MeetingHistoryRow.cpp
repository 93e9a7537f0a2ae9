/*
 * Paints one history row as a checkable button whose height follows its width. OutsideText wraps
 * the title into at most two lines, and the result is cached per text width. heightForWidth and
 * paintEvent both go through titleLines, so the lines measured and the lines painted are the same.
 * The selection background comes from the constructor's flag rather than the checked state.
 */
#include "Views/Meeting/MeetingHistoryRow.h"

#include "Support/Theme.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Inner margin on all four sides; height, paint area and the text width all subtract it.
constexpr int kPadding = 10;
constexpr int kSpacing = 6;
constexpr int kDetailSpacing = 5;
constexpr int kCornerRadius = 7;
constexpr int kMaxTitleLines = 2;

} // namespace

MeetingHistoryRow::MeetingHistoryRow(
    const QString &title, const QString &detail, bool isActive, bool isSelected, QWidget *parent)
    : QAbstractButton(parent)
    , m_detail(detail)
    , m_isActive(isActive)
    , m_isSelected(isSelected)
{
    // Titles come from outside: painted as plain text, never interpreted.
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setChecked(isSelected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont MeetingHistoryRow::titleFont() const
{
    return SorvelTypography::font(font(), 13, QFont::Medium);
}

QFont MeetingHistoryRow::detailFont() const
{
    return ShellStyle::caption(font());
}

const QStringList &MeetingHistoryRow::titleLines(int textWidth) const
{
    // Layouts ask for the height of the same width many times over; the title and font stay.
    if (m_linesWidth != textWidth) {
        // The lines are recomputed only when the width differs from the one used last time.
        m_lines = OutsideText::lines(text(), titleFont(), textWidth, kMaxTitleLines);
        m_linesWidth = textWidth;
    }
    return m_lines;
}

int MeetingHistoryRow::titleHeight(int textWidth) const
{
    const int lines = static_cast<int>(titleLines(textWidth).size());
    // An empty title still reserves one line, so each row has room for at least one title line.
    return qMax(1, lines) * QFontMetrics(titleFont()).lineSpacing();
}

int MeetingHistoryRow::heightForWidth(int width) const
{
    // Keeps the text width positive for very narrow rows: a width of 12 gives 1 instead of -8.
    const int textWidth = qMax(1, width - 2 * kPadding);
    // Example: two title lines with a line spacing of 17 and a detail height of 15 give
    // 10+34+6+15+10 = 75.
    return kPadding + titleHeight(textWidth) + kSpacing + QFontMetrics(detailFont()).height() + kPadding;
}

QSize MeetingHistoryRow::sizeHint() const
{
    // A fixed width of 200 for the hint; in a layout, the real height comes from heightForWidth.
    const int width = 200;
    return {width, heightForWidth(width)};
}

void MeetingHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor textColor = palette().color(QPalette::WindowText);
    // m_isSelected, not isChecked, decides the background, so clicking alone does not repaint it
    // as selected.
    if (m_isSelected) {
        QColor background = textColor;
        background.setAlphaF(0.06);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, background);
    }
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        // The rectangle is inset by one pixel so that the 1.5-pixel pen stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }

    const QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setPen(textColor);
    painter.setFont(titleFont());
    const QFontMetrics titleMetrics(titleFont());
    int y = content.top();
    for (const QString &line : titleLines(content.width())) {
        // Each line is drawn on its baseline: the line's top plus the ascent.
        painter.drawText(QPoint(content.left(), y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }
    y += kSpacing;

    const QFontMetrics detailMetrics(detailFont());
    int x = content.left();
    if (m_isActive) {
        const int size = detailMetrics.height();
        // The waveform icon is a square as tall as the detail line, and the detail text moves
        // right past it.
        SymbolIcon::make(QStringLiteral("waveform"), QColor(0xFF, 0x3B, 0x30)).paint(&painter, QRect(x, y, size, size));
        x += size + kDetailSpacing;
    }
    painter.setFont(detailFont());
    painter.setPen(ShellStyle::secondaryText(palette()));
    // The detail is cut with an ellipsis to fit whatever width is left after the icon.
    painter.drawText(
        QPoint(x, y + detailMetrics.ascent()), detailMetrics.elidedText(m_detail, Qt::ElideRight, content.right() - x));
}
