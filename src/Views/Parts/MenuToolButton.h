#pragma once

#include <QToolButton>

// A tool button that opens its menu at once. The style draws the menu's arrow in the button's
// bottom-right corner without asking room for it; this button asks for it, so that its text never
// runs under the arrow.
class MenuToolButton final : public QToolButton {
public:
    explicit MenuToolButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize withArrow(QSize size) const;
};
