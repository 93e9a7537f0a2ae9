#pragma once

#include "Models/MeetingRecord.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class MeetingController;
class MeetingGuideStore;
class MeetingMinutesView;
class MeetingSupportController;
class MeetingSupportView;
class QLabel;

class QProgressBar;
class QPushButton;
class QStackedWidget;

// The upper region of the meeting page: the in-meeting support or, for an ended meeting with
// minutes, the minutes; for an ended meeting the header with the minutes job (generate,
// regenerate after a confirmation when the minutes were edited, progress), and the failure of
// the last job with a retry. Whether the history is shown instead of the minutes is the page's
// state, kept here for as long as the page lives.
class MeetingMainContent final : public QWidget {
    Q_OBJECT

public:
    MeetingMainContent(MeetingController &controller, MeetingGuideStore *guides, MeetingSupportController *assistant,
                       QWidget *parent = nullptr);
    ~MeetingMainContent() override;

    void setRecord(const MeetingRecord &record);
    bool showsHistory() const { return m_showsHistory; }
    void setShowsHistory(bool shows);

    MeetingMinutesView *minutes() const { return m_minutes; }
    MeetingSupportView *support() const { return m_support; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *captionLabel() const { return m_caption; }
    QPushButton *historyButton() const { return m_history; }
    QPushButton *generateButton() const { return m_generate; }
    QLabel *progressLabel() const { return m_progressText; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    QMessageBox *confirmation() const { return m_confirmation; }

private:
    void refresh();
    void present(const MeetingRecord &record);
    void generatePressed();
    void startJob();

    QPointer<MeetingController> m_controller;
    // The record shown, without its transcript.
    MeetingRecord m_record;
    bool m_hasRecord = false;
    bool m_showsHistory = false;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_history = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_caption = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QStackedWidget *m_body = nullptr;
    MeetingSupportView *m_support = nullptr;
    QWidget *m_supportPlaceholder = nullptr;
    MeetingMinutesView *m_minutes = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
