#include "App/SorvelApp.h"

#include "Views/SorvelLoginView.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Platform/AppPaths.h"
#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/AsyncSleep.h"
#include "Support/SorvelError.h"
#include "Views/ContentView.h"
#include "Views/ShellMenus.h"
#include "Views/SorvelWindowRoot.h"
#include "Support/ObservedValue.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

Q_LOGGING_CATEGORY(shellLog, "jp.sorvel.app.shell")

} // namespace

// The resources live in a static library: register them before the first use.
static void initResources()
{
    Q_INIT_RESOURCE(Sorvel);
}

QIcon SorvelApp::applicationIcon()
{
    initResources();
    return QIcon(QStringLiteral(":/sorvel/Sorvel.svg"));
}

SorvelApp::SorvelApp(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_applicationFolder = m_options.applicationFolder.isEmpty() ? AppPaths::applicationFolder()
                                                                : m_options.applicationFolder;
    m_sleep = m_options.sleep ? m_options.sleep : Sleep(&sleepFor);
    if (m_options.cloud.cacheDirectory.isEmpty())
        m_options.cloud.cacheDirectory = m_applicationFolder;
    m_riRaved = std::make_unique<RIRavedStore>(m_options.cloud);

    m_window = std::make_unique<SorvelMainWindow>();
    m_window->setWindowIcon(applicationIcon());
    m_menus = new ShellMenus([this](ShellCommand command) { perform(command); }, this);
    m_menus->installMenuBar(m_window->menuBar());

    if (m_options.showsTrayIcon && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = new QSystemTrayIcon(applicationIcon(), this);
        m_trayIcon->setToolTip(ShellMenuModel::trayTitle());
        m_trayIcon->setContextMenu(m_menus->trayMenu());
        m_trayIcon->show();
    } else {
        // Without a tray item nothing could bring a closed window back: closing it quits.
        m_window->setCloseHandler([this] { requestQuit(); });
    }

    // The workspace follows the session: a new workspace id or connection id rebuilds it. The
    // current value is the starting point, not a change.
    const auto workspaceKey = [this]() -> std::optional<QString> {
        const std::optional<QString> id = m_riRaved->workspaceID();
        if (!id)
            return std::nullopt;
        return *id + m_riRaved->connectionID();
    };
    m_workspaceKey = workspaceKey();
    const auto onSessionChange = [this, workspaceKey] {
        const std::optional<QString> key = workspaceKey();
        if (key != m_workspaceKey) {
            m_workspaceKey = key;
            updateWorkspace();
        }
        // A stale workspace must disappear at once, even before it is replaced.
        refreshWindowContent();
    };
    connect(m_riRaved.get(), &RIRavedStore::workspaceIDChanged, this, onSessionChange);
    connect(m_riRaved.get(), &RIRavedStore::connectionIDChanged, this, onSessionChange);

    refreshWindowContent();
    refreshCommands();

    // A quit asked for by the platform (session end, the dock, the menu of another desktop) goes
    // through the same preparation as the quit command.
    qApp->installEventFilter(this);
}

bool SorvelApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && !m_isTerminating) {
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

SorvelApp::~SorvelApp()
{
    stopPeriodicTasks();
    // The tray item refers to the menus' tray menu.
    delete m_trayIcon;
    m_trayIcon = nullptr;
    m_riRaved->setBeforeDisconnect({});
    m_riRaved->setAfterDisconnectFailure({});
    // The pages refer to the workspace's objects; take them down first.
    m_window.reset();
}

void SorvelApp::start()
{
    m_window->show();
    QCoro::connect(startUp(), this, [this] { m_hasStarted = true; });
}

QCoro::Task<void> SorvelApp::startUp()
{
    QPointer<SorvelApp> self(this);
    m_riRaved->setBeforeDisconnect([this] { return beforeDisconnect(); });
    m_riRaved->setAfterDisconnectFailure([this] { afterDisconnectFailure(); });
    try {
        co_await m_riRaved->restoreSession();
    } catch (const std::exception &) {
        // The client reports its own failures; the sign-in view stays.
        qCInfo(shellLog) << "session restore ended early";
    }
    if (self)
        updateWorkspace();
}

VevuraDezozerod *SorvelApp::currentWorkspace() const
{
    if (m_workspace && m_workspace->matches(*m_riRaved))
        return m_workspace.get();
    return nullptr;
}

void SorvelApp::updateWorkspace()
{
    std::unique_ptr<VevuraDezozerod> replaced;
    VevuraDezozerod *before = m_workspace.get();
    m_workspace = VevuraDezozerod::restoring(std::move(m_workspace), m_applicationFolder, *m_riRaved, &replaced,
                                             m_options.google);
    if (replaced)
        retire(std::move(replaced));
    // The meeting controller of the new workspace is handed to the quit preparation here.
    refreshWindowContent();
    if (m_workspace.get() != before)
        emit currentWorkspaceChanged();
}

void SorvelApp::refreshWindowContent()
{
    VevuraDezozerod *workspace = currentWorkspace();
    if (workspace) {
        if (m_shownWorkspace != workspace) {
            stopPeriodicTasks();
            auto *root = new SorvelWindowRoot(workspace->store(), workspace->sceneState(), m_riRaved.get(),
                                              [this] { showMainWindow(); });
            root->content()->setMeetingAssistance(&workspace->guides(), &workspace->assistant());
            m_window->setPage(root);
            m_shownWorkspace = workspace;
            m_showsSignIn = false;
            startPeriodicTasks();
        }
    } else if (!m_showsSignIn) {
        stopPeriodicTasks();
        m_window->setPage(new SorvelLoginView(m_riRaved.get()));
        m_shownWorkspace = nullptr;
        m_showsSignIn = true;
    }
    // While quitting the window takes no input.
    if (QWidget *page = m_window->page())
        page->setEnabled(!m_isQuitting);
    refreshCommands();
}

void SorvelApp::refreshCommands()
{
    const bool hasWorkspace = currentWorkspace() != nullptr;
    m_menus->setCommandsEnabled(hasWorkspace && !m_isQuitting);
    m_menus->setTrayState(hasWorkspace, m_isQuitting);
    if (m_trayIcon)
        m_trayIcon->setToolTip(ShellMenuModel::trayTitle());
}

void SorvelApp::showMainWindow()
{
    m_window->reveal();
    QApplication::setActiveWindow(m_window.get());
}

void SorvelApp::perform(ShellCommand command)
{
    if (command == ShellCommand::quit) {
        requestQuit();
        return;
    }
    VevuraDezozerod *workspace = currentWorkspace();
    if (!workspace || m_isQuitting)
        return;
    ShellMenuModel::apply(command, workspace->sceneState(), Date::now(), [this] { showMainWindow(); });
}

void SorvelApp::setIsQuitting(bool value)
{
    if (!assignIfChanged(m_isQuitting, value))
        return;
    emit isQuittingChanged();
    refreshWindowContent();
}

void SorvelApp::requestQuit()
{
    if (m_isQuitting)
        return;
    setIsQuitting(true);
    QCoro::connect(quit(), this, [] { });
}

QCoro::Task<void> SorvelApp::quit()
{
    QPointer<SorvelApp> self(this);
    stopPeriodicTasks();
    // The stopped periodic passes and the retiring workspaces end before anything is torn down.
    std::vector<QCoro::Task<void>> background = std::move(m_background);
    m_background.clear();
    for (QCoro::Task<void> &task : background)
        co_await task;
    if (!self)
        co_return;
    // Calendar writes that were asked for before the quit are finished first. The meeting
    // controller's own preparation (capture stopped, notes saved and written back) joins here; when
    // it fails the quit is called off and the meeting notes are shown.
    if (VevuraDezozerod *workspace = m_workspace.get()) {
        QPointer<AppStore> store(&workspace->store());
        co_await store->prepareForLogout();
    }
    if (!self)
        co_return;
    emit quitting();
    m_isTerminating = true;
    if (m_options.terminate)
        m_options.terminate();
    else
        // Not quit(): that asks every window to close first, and the main window only hides.
        QCoreApplication::exit(0);
}

void SorvelApp::startPeriodicTasks()
{
    stopPeriodicTasks();
    m_periodicStop.emplace();
    // The cloud state refresh. Polling of minutes and chat jobs (every 3 s) and the meeting
    // document sync (every 15 s, only with the "documents" capability and no capture running) are
    // started beside it for the shown workspace.
    keep(runStateRefresh(m_periodicStop->get_token()));
}

void SorvelApp::stopPeriodicTasks()
{
    if (m_periodicStop) {
        m_periodicStop->request_stop();
        m_periodicStop.reset();
    }
}

QCoro::Task<void> SorvelApp::runStateRefresh(std::stop_token stop)
{
    // Copies: the loop must not touch the application object once it is told to stop.
    RIRavedStore *cloud = m_riRaved.get();
    const Sleep sleep = m_sleep;
    while (!stop.stop_requested()) {
        try {
            co_await cloud->refresh(stop);
        } catch (const CancellationError &) {
            co_return;
        } catch (const std::exception &) {
            // The client shows its own failures; the next pass tries again.
        }
        if (stop.stop_requested())
            co_return;
        try {
            co_await sleep(kStateRefreshInterval, stop);
        } catch (const CancellationError &) {
            co_return;
        }
    }
}

QCoro::Task<void> SorvelApp::beforeDisconnect()
{
    // The stored workspace, stale or not: it is the one whose data must be settled.
    VevuraDezozerod *workspace = m_workspace.get();
    if (!workspace)
        co_return;
    // The document sync is stopped and the meeting controller prepared for sign-out here, and the
    // local document changes are queued; a failure undoes that and is passed on. The calendar
    // writes already asked for are finished before the session goes.
    QPointer<AppStore> store(&workspace->store());
    co_await store->prepareForLogout();
}

void SorvelApp::afterDisconnectFailure()
{
    // Restarts the meeting monitor and the document sync once they exist; nothing else was stopped.
}

void SorvelApp::retire(std::unique_ptr<VevuraDezozerod> workspace)
{
    if (!workspace)
        return;
    if (m_shownWorkspace == workspace.get()) {
        stopPeriodicTasks();
        m_shownWorkspace = nullptr;
    }
    VevuraDezozerod *raw = workspace.get();
    m_retiring.push_back(std::move(workspace));
    keep(finishRetiring(raw));
}

void SorvelApp::keep(QCoro::Task<void> task)
{
    std::erase_if(m_background, [](const QCoro::Task<void> &held) { return held.isReady(); });
    if (!task.isReady())
        m_background.push_back(std::move(task));
}

QCoro::Task<void> SorvelApp::finishRetiring(VevuraDezozerod *workspace)
{
    QPointer<SorvelApp> self(this);
    QPointer<AppStore> store(&workspace->store());
    co_await store->prepareForLogout();
    if (!self)
        co_return;
    std::erase_if(m_retiring, [workspace](const auto &held) { return held.get() == workspace; });
}
