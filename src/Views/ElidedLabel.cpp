/*
 * Draws plain text as at most m_maximumLines lines taken from OutsideText::lines, and reports
 * sizes that fit whole lines. heightForWidth, sizeHint and paintEvent all get their lines from
 * shownLines, so the measured height and the painted lines agree at the same width.
 * Height-for-width is on only for more than one line.
 */
#include "Views/ElidedLabel.h"

#include "Views/OutsideText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget *parent, int maximumLines)
    : QLabel(parent)
    , m_maximumLines(std::max(maximumLines, 1))
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // hasHeightForWidth answers the same test, so the two must change together.
    policy.setHeightForWidth(m_maximumLines > 1);
    setSizePolicy(policy);
}

void ElidedLabel::setMaximumLines(int lines)
{
    lines = std::max(lines, 1);
    if (lines == m_maximumLines)
        return;
    m_maximumLines = lines;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maximumLines > 1);
    setSizePolicy(policy);
    // updateGeometry makes the layout ask for the new height; update repaints with the new line
    // count.
    updateGeometry();
    update();
}

QStringList ElidedLabel::shownLines(int width) const
{
    if (width < 0)
        width = contentsRect().width();
    // A line break in the text breaks the shown lines as well.
    return OutsideText::lines(text(), font(), std::max(width, 1), m_maximumLines);
}

int ElidedLabel::linesHeight(int lineCount) const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Zero lines still reserve one, so an empty text keeps its height. Example: 3 lines at 16 px
    // spacing with 2 px top and bottom margins give 52.
    return std::max(lineCount, 1) * metrics.lineSpacing() + margins.top() + margins.bottom();
}

bool ElidedLabel::hasHeightForWidth() const
{
    return m_maximumLines > 1;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Layouts pass the full widget width; the margins come off first so the lines match those
    // painted in contentsRect.
    return linesHeight(int(shownLines(width - margins.left() - margins.right()).size()));
}

QSize ElidedLabel::sizeHint() const
{
    // As wide as the text on one line, as high as the lines it takes at the label's width.
    const QMargins margins = contentsMargins();
    const int width = QFontMetrics(font()).horizontalAdvance(text()) + margins.left() + margins.right();
    return {width, hasHeightForWidth() ? heightForWidth(this->width()) : linesHeight(1)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A zero minimum width lets layouts squeeze the label; the text then elides.
    return {0, linesHeight(1)};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect();
    const QStringList lines = shownLines(area.width());
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const int total = int(lines.size()) * lineHeight;
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - total;
    // Only the horizontal part of the alignment applies per line; TextSingleLine keeps drawText
    // from wrapping a line that was already fitted.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    for (const QString &line : lines) {
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), horizontal, line);
        top += lineHeight;
    }
}
