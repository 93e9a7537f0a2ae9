/*
 * A QLabel that shows its full text cut by OutsideText::lines to at most m_maxLines lines, broken
 * by its own code rather than by QLabel's word wrap. shownAt lays the text out for one width and
 * caches the result in m_shown. setFullText and font or style changes reset that cache by setting
 * its width to -1, and showLines puts the cut text for the current width into the label. Heights
 * come from the same cache, so height-for-width layouts and the drawn text agree.
 */
#include "Views/OutsideTextLabel.h"

#include "Views/OutsideText.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace {

// The width a label asks for before it is given one: what a short text needs, never all of a long one.
constexpr int kPreferredWidth = 240;
// A bound large enough that boundingRect never clips the measured text.
constexpr int kUnbounded = 1 << 24;

} // namespace

OutsideTextLabel::OutsideTextLabel(int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(std::max(maxLines, 1))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

OutsideTextLabel::~OutsideTextLabel() = default;

void OutsideTextLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    m_shown.width = -1;
    showLines();
    updateGeometry();
}

const OutsideTextLabel::Shown &OutsideTextLabel::shownAt(int width) const
{
    const QMargins margins = contentsMargins();
    // For example, a width of 250 with contents margins of 5 on each side and margin() 0 lays the
    // text out in 240; the result is never below 1.
    const int textWidth = std::max(width - margins.left() - margins.right() - 2 * margin(), 1);
    if (m_shown.width != textWidth) {
        m_shown.width = textWidth;
        m_shown.text = OutsideText::lines(m_fullText, font(), textWidth, m_maxLines).join(u'\n');
        // Measured as the label lays its text out: a line of Japanese, drawn in a fallback font,
        // is taller than one of the label's own font.
        const QFontMetrics metrics(font());
        const QRect bounds = metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), Qt::AlignLeft | Qt::AlignTop,
            m_shown.text.isEmpty() ? QStringLiteral(" ") : m_shown.text);
        m_shown.height = bounds.height() + margins.top() + margins.bottom() + 2 * margin();
    }
    return m_shown;
}

int OutsideTextLabel::heightForWidth(int width) const
{
    return shownAt(width).height;
}

QSize OutsideTextLabel::sizeHint() const
{
    // Until the label has been resized, its height is asked at the preferred width, since width()
    // does not yet hold a laid-out size.
    return QSize(kPreferredWidth, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : kPreferredWidth));
}

QSize OutsideTextLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Zero wide and one line tall, so layouts may shrink the label that far.
    return QSize(0, fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin());
}

void OutsideTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showLines();
}

void OutsideTextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_shown.width = -1;
        showLines();
        updateGeometry();
    }
}

void OutsideTextLabel::showLines()
{
    const QString shown = shownAt(testAttribute(Qt::WA_Resized) ? width() : kPreferredWidth).text;
    if (shown != text())
        setText(shown);
}
