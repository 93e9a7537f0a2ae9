#pragma once

#include "AI/RIRavedStore.h"
#include "App/SorvelGoogleServices.h"
#include "Views/Shell/ShellMenuModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class LocalCalendarService;
class MeetingCloudSync;
class MeetingController;
class QIcon;
class QSystemTrayIcon;
class ShellMenus;
class SorvelAppDelegate;
class SorvelMainWindow;
class VevuraDezozerod;

// What the application object reaches outside itself. Empty members take the real thing.
struct SorvelAppOptions {
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;

    RIRavedStore::Dependencies cloud;
    // What the workspaces' Google services reach: transport, secret store, browser.
    SorvelGoogleDependencies google;
    // The application folder; empty: AppPaths::applicationFolder().
    QString applicationFolder;
    // Waits between passes of the periodic tasks; a stop request ends the wait with
    // CancellationError. Empty: a timer.
    Sleep sleep;
    // Ends the event loop once the quit preparation has finished. Empty: QCoreApplication::quit.
    std::function<void()> terminate;
    // Whether to put an item into the system tray when the desktop offers one.
    bool showsTrayIcon = true;
    // How long a stored session being restored at start keeps the window empty before the sign-in
    // view shows its restoring state: a restore that ends sooner shows no sign-in view at all.
    std::chrono::milliseconds signInHold{500};
};

// The application object. It owns what lives for the whole run: the one cloud client, the current
// workspace (present only while the cloud client has a session), the main window, its menus and the
// tray item. It keeps the workspace in step with the session, shows the sign-in view or the window
// root, installs the cloud client's sign-out hooks, runs the periodic work of a signed-in window,
// and quits through one path that lets pending work finish first.
class SorvelApp final : public QObject {
    Q_OBJECT

public:
    using Options = SorvelAppOptions;
    using Sleep = SorvelAppOptions::Sleep;

    static constexpr std::chrono::seconds kStateRefreshInterval{15};
    static constexpr std::chrono::seconds kDocumentSyncInterval{15};
    static constexpr std::chrono::seconds kMeetingPollInterval{3};

    explicit SorvelApp(Options options = {}, QObject *parent = nullptr);
    ~SorvelApp() override;

    // Shows the main window and runs the start-up task: hooks, session restore, workspace.
    void start();

    RIRavedStore &riRaved() const { return *m_riRaved; }
    // Answers the quit requests: the current workspace's meeting controller settles first.
    SorvelAppDelegate &delegate() const { return *m_delegate; }
    // The workspace that may be shown: the stored one only while its workspace id and connection
    // id still match the cloud client. Everything in the shell reads the workspace through this.
    VevuraDezozerod *currentWorkspace() const;
    SorvelMainWindow *mainWindow() const { return m_window.get(); }
    ShellMenus *menus() const { return m_menus; }
    // Null when the desktop has no tray or it was not asked for.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    // Carries out a menu command on the current workspace.
    void perform(ShellCommand command);
    // The one way out: stops the periodic work and lets it and the pending writes of the workspace
    // finish, then ends the event loop. Repeated requests while it runs are ignored. The object
    // must not be destroyed while work of a workspace is still under way; quitting settles it.
    void requestQuit();
    // True from a quit request until the program ends (or the quit is called off).
    bool isQuitting() const { return m_isQuitting; }

    // The program's icon, also shown by the tray item.
    static QIcon applicationIcon();

    // Finishes when the start-up task has run (tests).
    bool hasStarted() const { return m_hasStarted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void currentWorkspaceChanged();
    void isQuittingChanged();
    // The quit preparation finished and the event loop is being ended.
    void quitting();

private:
    QCoro::Task<void> startUp();
    void preloadExpectedCalendar();
    void dropPreloadedCalendar();
    void updateWorkspace();
    void refreshWindowContent();
    void refreshCommands();
    void showMainWindow();
    void setIsQuitting(bool value);

    void startPeriodicTasks();
    void stopPeriodicTasks();
    QCoro::Task<void> runStateRefresh(std::stop_token stop);
    QCoro::Task<void> runDocumentSync(QPointer<MeetingCloudSync> sync, QPointer<MeetingController> meetings,
                                      std::stop_token stop);
    QCoro::Task<void> runMeetingPolling(QPointer<MeetingController> meetings, std::stop_token stop);
    // Follows the capture state and closing of the current workspace's meeting controller.
    void watchMeetings();
    bool meetingsAreClosing() const;

    QCoro::Task<void> beforeDisconnect();
    void afterDisconnectFailure();
    QCoro::Task<void> quit();
    // Keeps a dropped workspace alive until the writes it had queued have finished.
    void retire(std::unique_ptr<VevuraDezozerod> workspace);
    QCoro::Task<void> finishRetiring(VevuraDezozerod *workspace);
    // Work that must end before the program does: the quit path awaits it.
    void keep(QCoro::Task<void> task);

    Options m_options;
    QString m_applicationFolder;
    Sleep m_sleep;
    std::unique_ptr<RIRavedStore> m_riRaved;
    SorvelAppDelegate *m_delegate = nullptr;
    QList<QMetaObject::Connection> m_meetingConnections;
    std::unique_ptr<VevuraDezozerod> m_workspace;
    // The calendar of the workspace the stored session is expected to restore, read while the
    // session is checked; the restored workspace takes it, the end of the start-up task drops it.
    std::shared_ptr<LocalCalendarService> m_preloadedCalendar;
    std::vector<std::unique_ptr<VevuraDezozerod>> m_retiring;
    std::unique_ptr<SorvelMainWindow> m_window;
    ShellMenus *m_menus = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;

    // The workspace the window content and the periodic tasks were made for.
    QPointer<VevuraDezozerod> m_shownWorkspace;
    bool m_showsSignIn = false;
    // Set at start while the sign-in view waits out the hold of the options.
    bool m_holdsSignIn = false;
    std::optional<std::stop_source> m_periodicStop;
    std::vector<QCoro::Task<void>> m_background;
    std::optional<QString> m_workspaceKey;
    bool m_isQuitting = false;
    // The preparation has finished and the event loop is being ended.
    bool m_isTerminating = false;
    bool m_hasStarted = false;
};
