#pragma once

#include <QFrame>

// One group of a grouped form: a rounded panel in the base colour with a hairline border. Painted
// here rather than by a style sheet, which would stop the window's font from reaching the
// controls inside.
class GroupedBox final : public QFrame {
    Q_OBJECT

public:
    explicit GroupedBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
