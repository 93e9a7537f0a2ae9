#pragma once

#include "Models/DisplayedEvent.h"
#include "Views/Calendar/EventChipContentMode.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>

#include <functional>

struct CalendarContext;

// The coloured box that stands for one event or task on the week and month surfaces: a marker (a
// bar in the account's colour, or a check circle for a task), the display title and, on tall
// timed chips, the times. A click is the caller's action (the views open the detail popover).
// The time grid paints many chips itself with paint(); the all-day row and month cells use the
// widget.
class EventChipView final : public QAbstractButton {
    Q_OBJECT

public:
    using Style = EventChipStyle;

    explicit EventChipView(QWidget *parent = nullptr);
    ~EventChipView() override;

    // Replaces what the chip shows; the calendar formats the time line and the spoken value.
    void setContent(const DisplayedEvent &event, const QColor &accountColor, Style style,
        const CalendarContext &calendar);
    const DisplayedEvent &event() const { return m_event; }
    Style style() const { return m_style; }
    const QColor &accountColor() const { return m_accountColor; }
    // The whole chip drawn at this opacity (the month view dims the days of other months).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    // Draws one chip into the rectangle. timeText is called only when the chip shows its times.
    static void paint(QPainter &painter, const QRectF &rect, const CalendarEvent &event, const QColor &accountColor,
        Style style, const QPalette &palette, const QFont &baseFont, const std::function<QString()> &timeText);
    // The colour everything of the chip is drawn from: the accent for a task, else the account colour.
    static QColor baseColor(const CalendarEvent &event, const QColor &accountColor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DisplayedEvent m_event;
    QColor m_accountColor;
    Style m_style = Style::month;
    QString m_timeText;
    QByteArray m_zone;
    double m_opacity = 1;
};
