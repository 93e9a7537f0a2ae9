/*
 * Builds recurring pane pieces: layout clearing, a divider line, antialiased colour dots, and a
 * scrolling content column whose layout is returned for the caller to fill.
 */
#include "Views/Parts/PaneStyle.h"

#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace PaneStyle {

void removeAll(QLayout *layout)
{
    // Calling takeAt(0) until it returns null empties the layout front to back. Items without a
    // widget, such as spacers or nested layouts, are only deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detaching at once removes the widget from its parent's children before the deferred
            // delete, so nothing lays it out or paints it in the meantime.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPixmap dot(const QColor &color, int size)
{
    // The pixmap holds twice the pixels with a device pixel ratio of 2. A size of 10 gives a 20 ×
    // 20 pixmap that lays out as 10 × 10 and stays sharp on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return pixmap;
}

QLabel *dotLabel(const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(dot(color, size));
    label->setFixedSize(size, size);
    return label;
}

QVBoxLayout *scrollingColumn(QWidget *pane, int margin, int spacing, Qt::ScrollBarPolicy verticalBar)
{
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pane);
    // With a resizable widget, the scroll area keeps the content widget sized to the viewport. The
    // vertical bar only has to scroll once the column needs more height than the viewport gives.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(verticalBar);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    scroll->setWidget(content);
    return layout;
}

} // namespace PaneStyle
