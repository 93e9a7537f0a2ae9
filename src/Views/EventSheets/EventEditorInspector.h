#pragma once

#include <QList>
#include <QWidget>

class CalendarPickerView;
class EventEditorView;
class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

// The right column of the event editor: the destination calendars, whether the time is free in
// the accounts that count, busy or free, the visibility, and what saving adds as "予定あり" blocks
// in other calendars.
class EventEditorInspector final : public QWidget {
    Q_OBJECT

public:
    explicit EventEditorInspector(EventEditorView &editor);
    ~EventEditorInspector() override;

    void refresh();
    // Only the availability section (a new answer arrived).
    void refreshAvailability();

    CalendarPickerView *calendarPicker() const { return m_picker; }
    QLabel *availabilityLabel() const { return m_availabilityText; }
    // One row per listed account: its name and "空き" or "予定あり".
    QList<QWidget *> availabilityRows() const { return m_accountRows; }
    QAbstractButton *busyButton() const { return m_busy; }
    QAbstractButton *freeButton() const { return m_free; }
    QComboBox *visibilityPicker() const { return m_visibility; }
    QLabel *busyBlockExplanation() const { return m_explanation; }

private:
    EventEditorView &m_editor;
    CalendarPickerView *m_picker = nullptr;
    QLabel *m_availabilityIcon = nullptr;
    QLabel *m_availabilityText = nullptr;
    QVBoxLayout *m_accountsLayout = nullptr;
    QList<QWidget *> m_accountRows;
    QAbstractButton *m_busy = nullptr;
    QAbstractButton *m_free = nullptr;
    QComboBox *m_visibility = nullptr;
    QLabel *m_explanation = nullptr;
};
