#pragma once

#include "Views/Calendar/MonthViewModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct CalendarContext;
class AICalendarStrip;
class EventChipView;
class QLabel;

// The day number of a month cell: a 24-point box, today white on an accent circle; a longer number
// widens the box into a capsule.
class MonthDayNumberButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MonthDayNumberButton(QWidget *parent = nullptr);

    void setCell(const QString &text, MonthViewModel::DayNumberTone tone, const QString &help);
    MonthViewModel::DayNumberTone tone() const { return m_tone; }
    // The number is centred in the whole button, which is its marker.
    QFont numberFont() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToText();

    MonthViewModel::DayNumberTone m_tone = MonthViewModel::DayNumberTone::primary;
};

// One day of the month grid: its number, the day's AI schedule runs, up to three chips and "+N件"; a double-click on the cell
// itself (not on a chip or the number) starts a new event on the day.
class MonthDayCell final : public QWidget {
    Q_OBJECT

public:
    using ColorOf = std::function<QColor(const DisplayedEvent &)>;

    explicit MonthDayCell(QWidget *parent = nullptr);
    ~MonthDayCell() override;

    void setCell(const MonthViewModel::DayCell &cell, const ColorOf &colorOf, const CalendarContext &calendar);
    const MonthViewModel::DayCell &cell() const { return m_cell; }

    MonthDayNumberButton *numberButton() const { return m_number; }
    // The shown chips, in order.
    QList<EventChipView *> chips() const;
    QLabel *overflowLabel() const { return m_overflow; }
    // The compact AI schedule strip under the number; the cell keeps it on its own day.
    void setScheduleStrip(AICalendarStrip *strip);
    AICalendarStrip *scheduleStrip() const;

    void setDaySelected(std::function<void(Date)> action) { m_daySelected = std::move(action); }
    void setChipAction(std::function<void(const DisplayedEvent &, Date)> action) { m_chipAction = std::move(action); }
    void setCreateRequested(std::function<void(Date)> action) { m_createRequested = std::move(action); }

    // The height the cell's content takes at a width: number, runs, chips and overflow text.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    // Places the content at the cell's width when asked to; answers the height it takes.
    int layOut(int cellWidth, bool apply);

    MonthViewModel::DayCell m_cell;
    MonthDayNumberButton *m_number = nullptr;
    QList<EventChipView *> m_chips;
    QLabel *m_overflow = nullptr;
    QPointer<AICalendarStrip> m_strip;
    std::function<void(Date)> m_daySelected;
    std::function<void(const DisplayedEvent &, Date)> m_chipAction;
    std::function<void(Date)> m_createRequested;
};
