#include "MenuToolButton.h"

#include <QStyle>

MenuToolButton::MenuToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
}

QSize MenuToolButton::sizeHint() const
{
    return withArrow(QToolButton::sizeHint());
}

QSize MenuToolButton::minimumSizeHint() const
{
    return withArrow(QToolButton::minimumSizeHint());
}

QSize MenuToolButton::withArrow(QSize size) const
{
    // An icon alone may lie under the arrow, as the style means it to.
    if (text().isEmpty() || (!icon().isNull() && toolButtonStyle() == Qt::ToolButtonIconOnly))
        return size;
    return {size.width() + style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this), size.height()};
}
