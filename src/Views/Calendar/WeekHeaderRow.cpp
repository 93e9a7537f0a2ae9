/*
 * Two widgets make up the week header. WeekDayButton paints one day's weekday and day number, the
 * number on a filled accent marker when the day is today, plus a focus ring. WeekHeaderRow creates
 * exactly seven buttons, shows as many as setDays supplies, and spreads them across the width to
 * the right of the time gutter, less the trailing inset. It re-places them on every resize and
 * inset change. A click reports the day of that button's current header through the m_daySelected
 * callback.
 */
#include "Views/Calendar/WeekHeaderRow.h"

#include "Support/Theme.h"
#include "Views/Calendar/TimeGridHours.h"
#include "Views/Parts/CalendarStyle.h"

#include <QPainter>

namespace {

// Diameter of the number's circle, and the gap between the weekday text and that circle.
constexpr double kTodayCircle = 30;
constexpr double kSpacing = 4;

} // namespace

WeekDayButton::WeekDayButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("日付を選択"));
}

// An unchanged header returns early, so repeated refreshes do not repaint every button.
void WeekDayButton::setHeader(const WeekViewModel::DayHeader &header)
{
    if (m_header == header)
        return;
    m_header = header;
    setToolTip(header.help);
    setAccessibleName(header.help);
    update();
}

QFont WeekDayButton::weekdayFont() const
{
    return CalendarStyle::font(font(), CalendarStyle::caption);
}

QFont WeekDayButton::numberFont() const
{
    return CalendarStyle::font(font(), 15, QFont::Medium);
}

// The weekday line, gap and circle are centred vertically as one block. For example, height 64
// with a 16-high weekday font gives top = (64 − 50) / 2 = 7.
QRectF WeekDayButton::weekdayRect() const
{
    const double weekdayHeight = QFontMetricsF(weekdayFont()).height();
    const double top = (height() - (weekdayHeight + kSpacing + kTodayCircle)) / 2;
    return QRectF(0, top, width(), weekdayHeight);
}

// The circle's centre sits one gap plus one radius below the weekday text;
// CalendarStyle::dayMarker builds the marker from that centre, the diameter, the number text and
// its font.
QRectF WeekDayButton::numberMarker() const
{
    const QRectF weekday = weekdayRect();
    const QPointF centre(width() / 2.0, weekday.bottom() + kSpacing + kTodayCircle / 2);
    return CalendarStyle::dayMarker(centre, kTodayCircle, m_header.dayNumber, numberFont());
}

void WeekDayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(weekdayFont());
    painter.setPen(m_header.isToday ? ZodaduZodov::accent() : CalendarStyle::secondary(palette()));
    painter.drawText(weekdayRect(), Qt::AlignCenter, m_header.weekday);

    const QRectF marker = numberMarker();
    if (m_header.isToday)
        CalendarStyle::fillDayMarker(painter, marker, ZodaduZodov::accent());
    painter.setFont(numberFont());
    painter.setPen(m_header.isToday ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    painter.drawText(marker, Qt::AlignCenter, m_header.dayNumber);
    // The focus ring is inset 2 on each side so its 1.5-wide pen is not clipped at the button's
    // edges.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

WeekHeaderRow::WeekHeaderRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weekHeader"));
    setFixedHeight(rowHeight);
    for (int i = 0; i < 7; ++i) {
        auto *button = new WeekDayButton(this);
        button->setObjectName(QStringLiteral("weekDay%1").arg(i));
        // The button's header is read at click time, so after setDays a click reports the new day
        // without reconnecting.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (m_daySelected)
                m_daySelected(button->header().day);
        });
        m_buttons.append(button);
    }
}

// Buttons beyond the supplied days are hidden; days beyond the seven buttons are ignored.
void WeekHeaderRow::setDays(const QList<WeekViewModel::DayHeader> &days)
{
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setVisible(i < days.size());
        if (i < days.size())
            m_buttons[i]->setHeader(days[i]);
    }
}

void WeekHeaderRow::setTrailingInset(int inset)
{
    if (m_trailingInset == inset)
        return;
    m_trailingInset = inset;
    place();
}

void WeekHeaderRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Both edges of each column come from the same rounded formula, so neighbours share an edge with
// no gap or overlap. For example, width 767, inset 15 and a gutter of 60 give 692 / 7 ≈ 98.86 per
// column: button 0 spans 60…159 and button 1 spans 159…258.
void WeekHeaderRow::place()
{
    const double columns = std::max(width() - m_trailingInset - TimeGridMetrics::gutterWidth, 0.0);
    const double each = columns / 7.0;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const int left = static_cast<int>(std::round(TimeGridMetrics::gutterWidth + each * i));
        const int right = static_cast<int>(std::round(TimeGridMetrics::gutterWidth + each * (i + 1)));
        m_buttons[i]->setGeometry(left, 0, right - left, rowHeight);
    }
}
