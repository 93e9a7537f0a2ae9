#include "Views/Parts/SorvelStyle.h"

#include "Views/Parts/OutsideText.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyleOption>

namespace {

// The scroll area a scroll bar belongs to, if any.
const QAbstractScrollArea *owningArea(const QWidget *bar)
{
    for (const QWidget *ancestor = bar ? bar->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(ancestor))
            return area;
    return nullptr;
}

} // namespace

SorvelStyle::SorvelStyle()
{
    setObjectName(QStringLiteral("SorvelStyle"));
}

void SorvelStyle::install()
{
    if (!qobject_cast<SorvelStyle *>(QApplication::style()))
        QApplication::setStyle(new SorvelStyle);
}

int SorvelStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
    QStyleHintReturn *returnData) const
{
    // The scroll areas lay such bars over their content; the common style gives them no arrow
    // buttons, and the bar is drawn thin and fades out a moment after the content stops scrolling.
    if (hint == SH_ScrollBar_Transient)
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int SorvelStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // Over the content whatever the base style: the bar takes none of the content's width.
    if (metric == PM_ScrollView_ScrollBarOverlap)
        return proxy()->pixelMetric(PM_ScrollBarExtent, option, widget);
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void SorvelStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    // While the pointer is over its scroll area the bar is drawn as while scrolling, not faded.
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    const QAbstractScrollArea *area = control == CC_ScrollBar && bar ? owningArea(widget) : nullptr;
    if (area && area->underMouse()) {
        QStyleOptionSlider shown(*bar);
        shown.state |= State_On;
        QProxyStyle::drawComplexControl(control, &shown, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void SorvelStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
    const QString &text, QPalette::ColorRole textRole) const
{
    // No label or button takes a text from outside for a list of alternatives.
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, OutsideText::literal(text), textRole);
}

void SorvelStyle::polish(QWidget *widget)
{
    if (qobject_cast<QAbstractScrollArea *>(widget))
        widget->installEventFilter(this);
    QProxyStyle::polish(widget);
}

void SorvelStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QAbstractScrollArea *>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool SorvelStyle::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer entering a scroll area shows its bars again (a faded bar is hidden), and leaving
    // it lets them fade.
    auto *area = qobject_cast<QAbstractScrollArea *>(watched);
    if (area && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const struct {
            QScrollBar *bar;
            Qt::ScrollBarPolicy policy;
        } bars[] = {{area->verticalScrollBar(), area->verticalScrollBarPolicy()},
            {area->horizontalScrollBar(), area->horizontalScrollBarPolicy()}};
        for (const auto &b : bars) {
            if (b.policy == Qt::ScrollBarAlwaysOff || b.bar->maximum() <= b.bar->minimum())
                continue;
            if (event->type() == QEvent::Enter)
                b.bar->show();
            b.bar->update();
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}
