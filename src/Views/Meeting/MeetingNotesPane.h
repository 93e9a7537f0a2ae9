#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class MeetingController;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The side pane in which the user writes their own notes of the shown meeting. It keeps no text
// of its own: every keystroke goes to the controller, and the editor shows the controller's
// notes of the record (kept where the cursor is when they change elsewhere, e.g. on a reload).
class MeetingNotesPane final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingNotesPane(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingNotesPane() override;

    void setRecordID(const QUuid &id);
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *saveStateLabel() const { return m_saveState; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void closeRequested();

private:
    void refresh();
    void edited();

    QPointer<MeetingController> m_controller;
    std::optional<QUuid> m_recordID;
    QLabel *m_saveState = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_close = nullptr;
    bool m_updating = false;
};
