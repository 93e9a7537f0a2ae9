#pragma once

#include "Views/EventSheets/EventEditorView.h"

#include <QList>
#include <QString>
#include <QWidget>

class EventDateRow;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TagPickerView;

// The left column of the event editor: kind, title, dates and repetition, guests, meeting link,
// place, notes, notification and tag. Every control edits the editor's draft at once; the form
// keeps nothing but what the controls show.
class EventEditorForm final : public QWidget {
    Q_OBJECT

public:
    explicit EventEditorForm(EventEditorView &editor);
    ~EventEditorForm() override;

    // Shows the draft (and the guest entry) again.
    void refresh();
    // The store's tags and events changed.
    void refreshStore();
    void focus(EventEditorView::FocusedField field);
    void addGuest();

    QAbstractButton *eventKindButton() const { return m_kindEvent; }
    QAbstractButton *taskKindButton() const { return m_kindTask; }
    QLineEdit *titleField() const { return m_title; }
    EventDateRow *startRow() const { return m_start; }
    EventDateRow *endRow() const { return m_end; }
    QCheckBox *allDayToggle() const { return m_allDay; }
    QComboBox *recurrencePicker() const { return m_recurrence; }
    QLineEdit *guestField() const { return m_guestField; }
    QPushButton *addGuestButton() const { return m_addGuest; }
    // One row per guest, in order.
    QList<QWidget *> guestRows() const { return m_guestRowWidgets; }
    QCheckBox *meetToggle() const { return m_meet; }
    QLineEdit *locationField() const { return m_location; }
    QPlainTextEdit *notesEditor() const { return m_notes; }
    QComboBox *notificationPicker() const { return m_notification; }
    TagPickerView *tagPicker() const { return m_tags; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void rebuildGuests();
    // The line edit's edits become the draft's text.
    void editsDraft(QLineEdit *field, QString EventDraft::*text);
    static void showInField(QLineEdit *field, const QString &text);
    void showNotes(const QString &notes);

    EventEditorView &m_editor;
    QAbstractButton *m_kindEvent = nullptr;
    QAbstractButton *m_kindTask = nullptr;
    QLineEdit *m_title = nullptr;
    EventDateRow *m_start = nullptr;
    EventDateRow *m_end = nullptr;
    QCheckBox *m_allDay = nullptr;
    QComboBox *m_recurrence = nullptr;
    QVBoxLayout *m_guestRows = nullptr;
    QList<QWidget *> m_guestRowWidgets;
    QList<Guest> m_shownGuests;
    QLineEdit *m_guestField = nullptr;
    QPushButton *m_addGuest = nullptr;
    QCheckBox *m_meet = nullptr;
    QLineEdit *m_location = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    // The start of notes that the box cannot hold whole, which it shows read-only.
    static constexpr qsizetype kShownNotesUnits = 8192;
    // The notes the box shows, and the box's own text of them (line breaks as paragraph separators).
    QString m_shownNotes;
    QString m_notesBox;
    QComboBox *m_notification = nullptr;
    TagPickerView *m_tags = nullptr;
};
