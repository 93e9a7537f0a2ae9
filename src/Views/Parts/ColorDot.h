#pragma once

#include <QColor>
#include <QWidget>

// A filled circle of one colour: the mark of an account, a calendar or an event's calendar.
class ColorDot final : public QWidget {
public:
    ColorDot(QColor color, int side, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
