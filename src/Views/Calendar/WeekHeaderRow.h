#pragma once

#include "Views/Calendar/WeekViewModel.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

// One day of the week header: the weekday above the day number, today's number white on an accent
// circle (a capsule where the number is wider). A click selects the day.
class WeekDayButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit WeekDayButton(QWidget *parent = nullptr);

    void setHeader(const WeekViewModel::DayHeader &header);
    const WeekViewModel::DayHeader &header() const { return m_header; }

    QFont weekdayFont() const;
    QFont numberFont() const;
    // Where the weekday is drawn, and the marker the day number is centred on (filled for today).
    QRectF weekdayRect() const;
    QRectF numberMarker() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WeekViewModel::DayHeader m_header;
};

// The week view's header row: an empty 60-point column over the hour labels, then the seven day
// buttons sharing the rest of the width.
class WeekHeaderRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 64;

    explicit WeekHeaderRow(QWidget *parent = nullptr);

    void setDays(const QList<WeekViewModel::DayHeader> &days);
    // Space kept free at the trailing edge, so the columns line up with a grid that has a scroll bar.
    void setTrailingInset(int inset);
    void setDaySelected(std::function<void(Date)> action) { m_daySelected = std::move(action); }

    const QList<WeekDayButton *> &buttons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<WeekDayButton *> m_buttons;
    std::function<void(Date)> m_daySelected;
    int m_trailingInset = 0;
};
