#pragma once

#include "Models/MeetingRecord.h"

#include <QPointer>
#include <QWidget>

class MeetingController;
class MeetingTimeEditor;
class MeetingTitleField;
class OutsideTextLabel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// The top band of a shown meeting: its time and capture status with export and end, its title
// (editable for a meeting started on the spot), and the actions: join, transcription, and the
// buttons of the transcript, the chat and the notes pane. The panes' state belongs to the page:
// the header shows it and reports presses.
class MeetingHeader final : public QWidget {
    Q_OBJECT

public:
    explicit MeetingHeader(MeetingController &controller, QWidget *parent = nullptr);
    ~MeetingHeader() override;

    void setRecord(const MeetingRecord &record);
    void setPanes(const QString &auxiliary, bool showsNotes);

    QLabel *statusLabel() const { return m_status; }
    QLabel *startLabel() const { return m_start; }
    QLabel *titleLabel() const;
    MeetingTitleField *titleField() const { return m_titleField; }
    MeetingTimeEditor *timeEditor() const { return m_timeEditor; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *endButton() const { return m_end; }
    QPushButton *joinButton() const { return m_join; }
    QPushButton *transcriptionButton() const { return m_transcription; }
    QPushButton *transcriptButton() const { return m_transcript; }
    QPushButton *chatButton() const { return m_chat; }
    QPushButton *notesButton() const { return m_notes; }

signals:
    void auxiliaryPressed(const QString &panel);
    void notesPressed();
    // The transcription button found no speech-to-text for the account.
    void meetingSettingsRequested();

private:
    void refresh();
    void rebuildEditors();
    void transcriptionPressed();

    QPointer<MeetingController> m_controller;
    MeetingRecord m_record;
    bool m_hasRecord = false;
    std::optional<bool> m_builtStandalone;
    QUuid m_builtID;

    QHBoxLayout *m_firstRow = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_start = nullptr;
    MeetingTimeEditor *m_timeEditor = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_end = nullptr;
    OutsideTextLabel *m_title = nullptr;
    MeetingTitleField *m_titleField = nullptr;
    QPushButton *m_join = nullptr;
    QPushButton *m_transcription = nullptr;
    QPushButton *m_transcript = nullptr;
    QPushButton *m_chat = nullptr;
    QPushButton *m_notes = nullptr;
};
