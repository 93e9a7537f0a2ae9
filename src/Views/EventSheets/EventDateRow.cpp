/*
 * Shows one instant as a day and an hour and minute in the user's calendar, and turns picker edits
 * back into an instant. setValue stores the instant and calendar and fills the pickers with
 * signals blocked, so only user edits reach commit, which rebuilds the instant and emits edited
 * when it differs. setValue must come before any edit, since commit converts through the stored
 * calendar.
 */
#include "Views/EventSheets/EventDateRow.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimeEdit>

EventDateRow::EventDateRow(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(label, this);
    title->setFixedWidth(44);
    layout->addWidget(title);
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_date->setAccessibleName(label + QStringLiteral("日"));
    // Room for the whole day beside the pop-up arrow.
    m_date->setMinimumWidth(m_date->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 44);
    layout->addWidget(m_date);
    m_time = new QTimeEdit(this);
    m_time->setDisplayFormat(QStringLiteral("H:mm"));
    m_time->setAccessibleName(label + QStringLiteral("時刻"));
    layout->addWidget(m_time);
    layout->addStretch(1);
    connect(m_date, &QDateEdit::dateChanged, this, &EventDateRow::commit);
    connect(m_time, &QTimeEdit::timeChanged, this, &EventDateRow::commit);
}

void EventDateRow::setValue(Date date, bool isAllDay, const CalendarContext &calendar)
{
    m_value = date;
    m_calendar = calendar;
    const QDateTime local = calendar.localDateTime(date);
    const QSignalBlocker dateBlocker(m_date);
    const QSignalBlocker timeBlocker(m_time);
    // Each picker is set only when it differs, with seconds dropped from the time.
    if (m_date->date() != local.date())
        m_date->setDate(local.date());
    if (m_time->time() != QTime(local.time().hour(), local.time().minute()))
        m_time->setTime(QTime(local.time().hour(), local.time().minute()));
    // Hiding keeps the picker's time, so commit still combines a new day with the old hour and
    // minute on an all-day row.
    m_time->setVisible(!isAllDay);
}

void EventDateRow::commit()
{
    // The day from the day picker, the hour and minute from the time picker; an unchanged time
    // keeps its seconds.
    const QDateTime local = m_calendar.localDateTime(m_value);
    const QTime picked(m_time->time().hour(), m_time->time().minute());
    const bool sameMinute = picked.hour() == local.time().hour() && picked.minute() == local.time().minute();
    // Example: a value at 9:30:45 with the picker still at 9:30 keeps 9:30:45; picking 10:00 gives
    // 10:00:00.
    const QTime time = sameMinute ? local.time() : picked;
    const Date edited = m_calendar.date(m_date->date(), time);
    // Nothing is emitted for an edit that leads back to the stored instant.
    if (edited == m_value)
        return;
    m_value = edited;
    emit this->edited(edited);
}
