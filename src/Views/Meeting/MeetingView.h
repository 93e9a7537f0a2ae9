#pragma once

#include "Support/Date.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class MeetingAuxiliaryPanel;
class MeetingController;
class MeetingGuideStore;
class MeetingHeader;
class MeetingMainContent;
class MeetingNotesPane;
class MeetingResizeHandle;
class MeetingSupportController;
class QFrame;
class QLabel;
class QPushButton;
class QSettings;
class QStackedWidget;

// The meetings page: the storage and message banners, the empty state while no meeting is
// selected, and for the selected meeting its header, the main content (support or minutes), the
// auxiliary strip (chat or transcript) and the notes pane with its drag handle. It owns no meeting
// data: it shows the controller's selected record and calls the controller for every change.
// Whether the notes show and their wanted width are kept per window in the scene storage
// ("meetingNotesVisible", "meetingNotesWidth"); the rest is view state of this page.
class MeetingView final : public QWidget {
    Q_OBJECT

public:
    // The scene storage defaults to the application's settings.
    MeetingView(MeetingController &controller, MeetingGuideStore *guides, MeetingSupportController *assistant,
                std::shared_ptr<QSettings> sceneStorage = {}, QWidget *parent = nullptr);
    ~MeetingView() override;

    bool showsNotes() const { return m_showsNotes; }
    void setShowsNotes(bool shows);
    double notesWidth() const { return m_notesWidth; }
    // The width of the notes pane as shown.
    double shownNotesWidth() const;
    const QString &auxiliary() const { return m_auxiliary; }
    void setAuxiliary(const QString &panel);
    // Leads to the meeting settings in the settings page.
    void openMeetingSettings();

    QWidget *storageBanner() const { return m_storageBanner; }
    QWidget *messageBanner() const { return m_messageBanner; }
    QLabel *storageText() const { return m_storageText; }
    QLabel *messageText() const { return m_messageText; }
    QPushButton *storageRetry() const { return m_storageRetry; }
    QWidget *emptyState() const { return m_emptyState; }
    QPushButton *createButton() const { return m_create; }
    QWidget *detail() const { return m_detail; }
    QWidget *body() const { return m_body; }
    MeetingHeader *header() const { return m_header; }
    MeetingMainContent *mainContent() const { return m_main; }
    MeetingAuxiliaryPanel *auxiliaryPanel() const { return m_auxiliaryPanel; }
    MeetingNotesPane *notesPane() const { return m_notes; }
    MeetingResizeHandle *resizeHandle() const { return m_handle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeEmptyState();
    QWidget *makeBanner(const QString &symbol, double opacity, QLabel **text);
    void refresh();
    // Back to the minutes with the evidence closed.
    void showMinutesAnew();
    void applySizes();
    void storeNotesWidth(double width);

    QPointer<MeetingController> m_controller;
    std::shared_ptr<QSettings> m_storage;
    bool m_showsNotes = true;
    double m_notesWidth = 360;
    std::optional<double> m_resizeStart;
    QString m_auxiliary;
    std::optional<QUuid> m_shownID;
    std::optional<Date> m_shownGeneratedAt;

    QWidget *m_storageBanner = nullptr;
    QLabel *m_storageText = nullptr;
    QPushButton *m_storageRetry = nullptr;
    QWidget *m_messageBanner = nullptr;
    QLabel *m_messageText = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_emptyState = nullptr;
    QPushButton *m_create = nullptr;
    QWidget *m_detail = nullptr;
    MeetingHeader *m_header = nullptr;
    QWidget *m_body = nullptr;
    MeetingMainContent *m_main = nullptr;
    QFrame *m_auxiliaryDivider = nullptr;
    MeetingAuxiliaryPanel *m_auxiliaryPanel = nullptr;
    MeetingResizeHandle *m_handle = nullptr;
    MeetingNotesPane *m_notes = nullptr;
};
