#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppStore;
class ContentView;
class MeetingController;
class RIRavedStore;
class SceneState;

// The outermost view of the main window while a workspace is shown. It puts the content view in
// the window with the base font, the accent colour as the tint of everything inside and the
// window's minimum size, and does what must happen when the window appears or the program becomes
// active: it teaches the navigation state how to bring the window forward, starts the meeting
// monitor and lets the store refresh the Google accounts when that is due. It installs the view
// environment (the cloud client and the link opener) before it builds the content.
class SorvelWindowRoot final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 1000;
    static constexpr int kMinimumHeight = 640;

    // openMainWindow shows the main window (also after it was closed) and brings the program to the
    // front; it becomes the navigation state's reveal action. cloud is the application's cloud
    // client and meetings the workspace's meeting controller (none only in tests of the shell
    // alone).
    SorvelWindowRoot(AppStore &store, SceneState &sceneState, RIRavedStore *cloud, MeetingController *meetings,
                     std::function<void()> openMainWindow, QWidget *parent = nullptr);
    ~SorvelWindowRoot() override;

    ContentView *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appear();
    void refreshGoogleAccountsIfDue();

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QPointer<MeetingController> m_meetings;
    std::function<void()> m_openMainWindow;
    ContentView *m_content = nullptr;
};
