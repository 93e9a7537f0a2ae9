#pragma once

#include <QPointer>
#include <QWidget>

class AppStore;
class MeetingController;
class MeetingGuideStore;
class MeetingSupportController;
class QLabel;
class QVBoxLayout;
class SceneState;

// The settings page of a workspace: a header with the pane's title and, below it, exactly one pane
// chosen by the navigation state's settings section. Each pane is created when its section is
// selected and dropped when another is, so a pane's own state does not survive a switch.
class WorkspaceSettingsView final : public QWidget {
    Q_OBJECT

public:
    WorkspaceSettingsView(AppStore &store, SceneState &sceneState, QWidget *parent = nullptr);
    ~WorkspaceSettingsView() override;

    // The guide pane needs the workspace's guide library and support controller.
    void setMeetingAssistance(MeetingGuideStore *guides, MeetingSupportController *assistant);
    // The meeting settings pane needs the workspace's meeting controller. While the controller has
    // a document sync, the cloud pane carries its meeting data bar along the bottom edge.
    void setMeetings(MeetingController *meetings);

    QLabel *titleLabel() const { return m_title; }
    // The frame that holds the current pane.
    QWidget *paneFrame() const { return m_paneFrame; }

private:
    void showSection();
    QWidget *makePane();
    QWidget *makeCloudPane();

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QPointer<MeetingGuideStore> m_guides;
    QPointer<MeetingSupportController> m_assistant;
    QPointer<MeetingController> m_meetings;
    QLabel *m_title = nullptr;
    QWidget *m_paneFrame = nullptr;
    QVBoxLayout *m_paneLayout = nullptr;
    QWidget *m_pane = nullptr;
};
