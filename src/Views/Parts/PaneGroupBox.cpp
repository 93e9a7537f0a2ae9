/*
 * Builds a titled container: a vertical layout holding an optional plain-text headline label above
 * a GroupPanel, whose own layout receives the caller's content. The panel repaints from the
 * current palette each time it is painted, so its tint and border follow light and dark windows
 * without any stored state.
 */
#include "Views/Parts/PaneGroupBox.h"

#include "Views/Parts/PaneStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The panel: a rounded rectangle a shade off the window colour with a hairline border.
class GroupPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor window = palette().color(QPalette::Window);
        // The window's lightness sets the direction of the tint. Below 0.5 the fill is 25%
        // lighter; otherwise it is 4% darker. Either way the panel sits a shade off the window.
        const bool dark = window.lightnessF() < 0.5;
        QColor fill = dark ? window.lighter(125) : window.darker(104);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.09);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // The rectangle is inset by half a pixel so the 1-pixel antialiased border lands on whole
        // pixels instead of smearing across two. The corners use a radius of 7.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
};

} // namespace

PaneGroupBox::PaneGroupBox(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_title = PaneStyle::plainLabel(title, this);
    m_title->setFont(ShellStyle::headline(m_title->font()));
    // A hidden label takes no room in the layout, so the layout's 6-point spacing is not added
    // above the panel either.
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    m_panel = new GroupPanel(this);
    m_content = new QVBoxLayout(m_panel);
    // The inner margins keep the content off the panel's rounded edge and border.
    m_content->setContentsMargins(12, 10, 12, 12);
    m_content->setSpacing(8);
    layout->addWidget(m_panel);
    setAccessibleName(title);
}

PaneGroupBox::~PaneGroupBox() = default;
