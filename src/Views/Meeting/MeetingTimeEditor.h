#pragma once

#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

class MeetingController;
class QDateTimeEdit;
class QFrame;
class QPushButton;
class QToolButton;

// The start and end of a meeting started on the spot: a button with the stored times that opens
// a small popup with "開始", "終了" and "保存". Each opening starts from the stored times; the
// controller stores new ones and moves the calendar event, and only its success closes the popup.
// Disabled while the meeting is recorded.
class MeetingTimeEditor final : public QWidget {
    Q_OBJECT

public:
    MeetingTimeEditor(MeetingController &controller, const QUuid &recordID, QWidget *parent = nullptr);
    ~MeetingTimeEditor() override;

    void setCalendar(const CalendarContext &calendar);
    QToolButton *trigger() const { return m_trigger; }
    QFrame *popup() const { return m_popup; }
    QDateTimeEdit *startEdit() const { return m_start; }
    QDateTimeEdit *endEdit() const { return m_end; }
    QPushButton *saveButton() const { return m_save; }
    bool isOpen() const;
    bool isSaving() const { return m_saving; }
    void open();

private:
    void refresh();
    void refreshSave();
    QCoro::Task<void> save();
    Date editedStart() const;
    Date editedEnd() const;

    QPointer<MeetingController> m_controller;
    QUuid m_recordID;
    CalendarContext m_calendar;
    bool m_saving = false;
    QToolButton *m_trigger = nullptr;
    QFrame *m_popup = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QPushButton *m_save = nullptr;
};
