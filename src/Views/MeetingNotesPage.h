#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class MeetingController;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// A plain page for the selected meeting note on the meetings page: its title and start, the
// controller's error line with a retry, the actions of the note (join, transcription, end,
// minutes, export), the editable notes and the minutes as text. The meeting notes screen proper
// takes its place; until then this is how a note is read and written.
class MeetingNotesPage final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingNotesPage(MeetingController &meetings, QWidget *parent = nullptr);
    ~MeetingNotesPage() override;

    QPlainTextEdit *notesEditor() const { return m_notes; }

private:
    void refresh();
    void notesEdited();

    QPointer<MeetingController> m_meetings;
    // The record the editor shows, so typing never lands on another one.
    std::optional<QUuid> m_shownID;
    QWidget *m_emptyState = nullptr;
    QWidget *m_noteView = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_start = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_join = nullptr;
    QPushButton *m_capture = nullptr;
    QPushButton *m_end = nullptr;
    QPushButton *m_minutesButton = nullptr;
    QPushButton *m_export = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_minutes = nullptr;
    bool m_updatingNotes = false;
};
