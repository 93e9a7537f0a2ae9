#include "App/SorvelApp.h"

#include "Views/Shell/SorvelLoginView.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Platform/AppPaths.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingCloudSync.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Stores/SorvelAppDelegate.h"
#include "Support/AsyncResult.h"
#include "Support/AsyncSleep.h"
#include "Support/PeriodicTask.h"
#include "Support/SorvelError.h"
#include "Support/StartLog.h"
#include "Views/Shell/ContentView.h"
#include "Views/Shell/ShellMenus.h"
#include "Views/Shell/SorvelWindowRoot.h"
#include "Views/Parts/SorvelStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Support/ObservedValue.h"
#include "Support/SerialExecutor.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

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
    m_delegate = new SorvelAppDelegate(this);

    // Before the first widget, so that every one is polished by it.
    SorvelStyle::install();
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
    preloadExpectedCalendar();
    // The stored session is checked first; the window is built while the request travels. A
    // restore that ends within the hold goes straight from an empty window to the calendar,
    // without a flash of the disabled sign-in form.
    m_holdsSignIn = true;
    QCoro::connect(startUp(), this, [this] { m_hasStarted = true; });
    if (m_riRaved->isRestoringSession()) {
        QTimer::singleShot(m_options.signInHold, this, [this] {
            m_holdsSignIn = false;
            refreshWindowContent();
        });
    } else {
        m_holdsSignIn = false;
    }
    refreshWindowContent();
    m_window->show();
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
    if (!self)
        co_return;
    updateWorkspace();
    dropPreloadedCalendar();
}

void SorvelApp::preloadExpectedCalendar()
{
    // Reading a large calendar takes longer than checking the session; both run at once. Only the
    // file is read: the workspace, and with it the calendar, is shown once the session is back.
    const std::optional<QString> expected = m_riRaved->expectedWorkspaceID();
    if (!expected)
        return;
    m_preloadedCalendar
        = std::make_shared<LocalCalendarService>(VevuraDezozerod::calendarFile(m_applicationFolder, *expected));
    m_preloadedCalendar->preload();
}

void SorvelApp::dropPreloadedCalendar()
{
    if (!m_preloadedCalendar)
        return;
    // Its read may still run and what it read is large: both end on a worker thread.
    releaseInBackground(QThreadPool::globalInstance(), std::move(m_preloadedCalendar));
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
                                             m_options.google, &m_preloadedCalendar);
    if (replaced)
        retire(std::move(replaced));
    if (m_workspace && m_workspace.get() != before)
        qCInfo(lcStart) << "workspace built";
    m_delegate->setMeetings(m_workspace ? &m_workspace->meetings() : nullptr);
    watchMeetings();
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
            // The calendar loads while its page is built; the page's own request for it (when it
            // appears) then finds it loaded.
            QCoro::connect(workspace->store().load(), this, [] { });
            auto *root = new SorvelWindowRoot(workspace->store(), workspace->sceneState(), m_riRaved.get(),
                                              &workspace->meetings(), [this] { showMainWindow(); });
            root->content()->setMeetingAssistance(&workspace->guides(), &workspace->assistant());
            m_window->setPage(root);
            m_shownWorkspace = workspace;
            m_showsSignIn = false;
            startPeriodicTasks();
        }
    } else if (!m_showsSignIn && !(m_holdsSignIn && m_riRaved->isRestoringSession())) {
        stopPeriodicTasks();
        m_window->setPage(new SorvelLoginView(m_riRaved.get()));
        m_shownWorkspace = nullptr;
        m_showsSignIn = true;
    }
    // While quitting or signing out the window takes no input.
    if (QWidget *page = m_window->page())
        page->setEnabled(!m_isQuitting && !meetingsAreClosing());
    refreshCommands();
}

bool SorvelApp::meetingsAreClosing() const
{
    const VevuraDezozerod *workspace = currentWorkspace();
    return workspace && workspace->meetings().isClosing();
}

void SorvelApp::watchMeetings()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_meetingConnections))
        disconnect(connection);
    m_meetingConnections.clear();
    if (!m_workspace)
        return;
    MeetingController *meetings = &m_workspace->meetings();
    m_meetingConnections.append(
        connect(meetings, &MeetingController::captureStateChanged, this, &SorvelApp::refreshCommands));
    m_meetingConnections.append(
        connect(meetings, &MeetingController::isClosingChanged, this, &SorvelApp::refreshWindowContent));
}

void SorvelApp::refreshCommands()
{
    const VevuraDezozerod *workspace = currentWorkspace();
    const bool hasWorkspace = workspace != nullptr;
    const bool closing = m_isQuitting || meetingsAreClosing();
    const MeetingCaptureState capture = workspace ? workspace->meetings().captureState() : MeetingCaptureState::idle;
    m_menus->setCommandsEnabled(hasWorkspace && !closing, hasWorkspace, capture);
    m_menus->setTrayState(hasWorkspace, closing, capture);
    if (m_trayIcon) {
        m_trayIcon->setToolTip(ShellMenuModel::trayTitle(capture));
        const QString symbol = ShellMenuModel::traySymbol(capture);
        m_trayIcon->setIcon(symbol.isEmpty() ? applicationIcon() : SymbolIcon::make(symbol, QColor(0xFF, 0x3B, 0x30)));
    }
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
    if (!workspace)
        return;
    // The meeting commands also work while the controller settles for a quit or a sign-out.
    if (command == ShellCommand::openMeetings) {
        workspace->meetings().showMeetings();
        return;
    }
    if (command == ShellCommand::stopTranscription) {
        keep(workspace->meetings().stop());
        return;
    }
    if (m_isQuitting)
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
    // The meeting controller settles first: capture stopped, notes saved and written back to the
    // calendar, the store's pending writes finished. When that fails the quit is called off (the
    // delegate has shown the meeting notes) and the program goes on as before.
    AsyncResult<bool> answer;
    std::function<void(bool)> onAnswer = [answer](bool settled) mutable { answer.setValue(settled); };
    const auto reply = m_delegate->applicationShouldTerminate(std::move(onAnswer));
    bool settled = true;
    if (reply == SorvelAppDelegate::TerminateReply::later)
        settled = co_await answer.wait();
    if (!self)
        co_return;
    if (!settled) {
        setIsQuitting(false);
        if (m_shownWorkspace)
            startPeriodicTasks();
        co_return;
    }
    // Without a signed-in workspace, calendar writes of a workspace being retired still finish.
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
    // The cloud state refresh, the polling of minutes and chat jobs and the meeting document sync
    // of the shown workspace.
    keep(runStateRefresh(m_periodicStop->get_token()));
    if (m_shownWorkspace) {
        keep(runMeetingPolling(&m_shownWorkspace->meetings(), m_periodicStop->get_token()));
        keep(runDocumentSync(&m_shownWorkspace->documentSync(), &m_shownWorkspace->meetings(),
                             m_periodicStop->get_token()));
    }
}

void SorvelApp::stopPeriodicTasks()
{
    if (m_periodicStop) {
        m_periodicStop->request_stop();
        m_periodicStop.reset();
    }
}

namespace {

QCoro::Task<void> refreshOnce(RIRavedStore *cloud, std::stop_token stop)
{
    try {
        co_await cloud->refresh(stop);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        // The client shows its own failures; the next pass tries again.
    }
}

QCoro::Task<void> pollOnce(QPointer<MeetingController> meetings, std::stop_token stop)
{
    if (!meetings)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    co_await meetings->pollSummaries(stop);
}

} // namespace

QCoro::Task<void> SorvelApp::runStateRefresh(std::stop_token stop)
{
    // Copies: the loop must not touch the application object once it is told to stop.
    RIRavedStore *cloud = m_riRaved.get();
    return repeatEvery(kStateRefreshInterval, m_sleep, stop, [cloud, stop] { return refreshOnce(cloud, stop); });
}

QCoro::Task<void> SorvelApp::runMeetingPolling(QPointer<MeetingController> meetings, std::stop_token stop)
{
    return repeatEvery(kMeetingPollInterval, m_sleep, stop, [meetings, stop] { return pollOnce(meetings, stop); });
}

QCoro::Task<void> SorvelApp::runDocumentSync(QPointer<MeetingCloudSync> sync, QPointer<MeetingController> meetings,
                                              std::stop_token stop)
{
    // Copies: the loop must not touch the application object once it is told to stop.
    RIRavedStore *cloud = m_riRaved.get();
    const Sleep sleep = m_sleep;
    while (!stop.stop_requested() && sync) {
        // Only a server that keeps documents is asked; a pass reports its own failure.
        const std::optional<VarozeVoravad> &session = cloud->session();
        // No pass while a meeting is being captured: its notes change every moment.
        const bool captureIdle = !meetings || meetings->captureState() == MeetingCaptureState::idle;
        if (session && session->offers(QStringLiteral("documents")) && captureIdle)
            co_await sync->sync(stop);
        if (stop.stop_requested())
            co_return;
        try {
            co_await sleep(kDocumentSyncInterval, stop);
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
    // The document sync is stopped first: a pass under way ends at its next check and none starts.
    // Then the meeting controller prepares (capture stopped, records saved and written back, the
    // store's writes finished) and the last local document changes are queued, so that they are
    // sent by the next sign-in. A failure undoes all that and is passed on: the session stays. An
    // engine whose state file could not be read queues nothing and does not hold the sign-out up.
    QPointer<MeetingCloudSync> sync(&workspace->documentSync());
    QPointer<MeetingController> meetings(&workspace->meetings());
    sync->setStopped(true);
    std::exception_ptr failure;
    try {
        co_await meetings->prepareForLogout();
        if (sync && sync->loaded())
            co_await sync->enqueueLocalChanges();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (sync)
            sync->setStopped(false);
        if (meetings) {
            meetings->setIsClosing(false);
            meetings->startMonitoring();
        }
        std::rethrow_exception(failure);
    }
}

void SorvelApp::afterDisconnectFailure()
{
    // The session stayed: the meeting controller works again and the document sync runs again.
    if (VevuraDezozerod *workspace = m_workspace.get()) {
        workspace->meetings().setIsClosing(false);
        workspace->meetings().startMonitoring();
        workspace->documentSync().setStopped(false);
    }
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
