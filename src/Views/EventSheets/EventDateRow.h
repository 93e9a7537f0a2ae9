#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <QWidget>

class QDateEdit;
class QTimeEdit;

// One date row of the event editor: its label, a day picker and, unless the draft is all-day, a
// time picker, both editing one instant in the user's calendar (the pickers themselves know no
// time zone, so the row converts through the calendar).
class EventDateRow final : public QWidget {
    Q_OBJECT

public:
    EventDateRow(const QString &label, QWidget *parent = nullptr);

    void setValue(Date date, bool isAllDay, const CalendarContext &calendar);
    Date value() const { return m_value; }

    QDateEdit *dateEdit() const { return m_date; }
    QTimeEdit *timeEdit() const { return m_time; }

signals:
    // The user picked another day or time.
    void edited(Date date);

private:
    void commit();

    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    Date m_value;
    CalendarContext m_calendar;
};
