#include "Views/Parts/OutsideTextLabel.h"

#include "Views/Parts/OutsideText.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace {

// The width a label asks for before it is given one: what a short text needs, never all of a long one.
constexpr int kPreferredWidth = 240;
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
    forgetShown();
    showLines();
    updateGeometry();
}

const OutsideTextLabel::Shown &OutsideTextLabel::shownAt(int width) const
{
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(width - margins.left() - margins.right() - 2 * margin(), 1);
    // A layout asks for the height at a few widths in turn (its own, the window's): each is kept.
    for (const Shown &shown : m_shown) {
        if (shown.width == textWidth)
            return shown;
    }
    Shown &shown = m_shown[m_nextShown];
    m_nextShown = (m_nextShown + 1) % m_shown.size();
    shown.width = textWidth;
    shown.text = OutsideText::lines(m_fullText, font(), textWidth, m_maxLines).join(u'\n');
    // Measured as the label lays its text out: a line of Japanese, drawn in a fallback font,
    // is taller than one of the label's own font.
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), Qt::AlignLeft | Qt::AlignTop,
        shown.text.isEmpty() ? QStringLiteral(" ") : shown.text);
    shown.height = bounds.height() + margins.top() + margins.bottom() + 2 * margin();
    return shown;
}

void OutsideTextLabel::forgetShown()
{
    for (Shown &shown : m_shown)
        shown.width = -1;
}

int OutsideTextLabel::heightForWidth(int width) const
{
    return shownAt(width).height;
}

QSize OutsideTextLabel::sizeHint() const
{
    return QSize(kPreferredWidth, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : kPreferredWidth));
}

QSize OutsideTextLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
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
        forgetShown();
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
