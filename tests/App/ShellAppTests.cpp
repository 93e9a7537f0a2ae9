// The application shell end to end: the real cloud client against the loopback fake cloud, the
// real local calendar store in a temporary application folder, the real widgets offscreen.
#include "FakeCloudServer.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Views/Shell/SorvelLoginForm.h"
#include "Views/Shell/SorvelLoginView.h"
#include "App/SorvelApp.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/UuidText.h"
#include "Support/AsyncSleep.h"
#include "Views/Shell/ContentView.h"
#include "Views/Meeting/MeetingHistoryRow.h"
#include "Views/Meeting/MeetingMainContent.h"
#include "Views/Meeting/MeetingMinutesView.h"
#include "Views/Meeting/MeetingNotesPane.h"
#include "Views/Meeting/MeetingView.h"
#include "Views/Parts/PersistenceMessageView.h"
#include "Views/Shell/ShellMenus.h"
#include "Views/Shell/SidebarButton.h"
#include "Views/Shell/SidebarView.h"
#include "Views/Shell/SorvelWindowRoot.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Views/Settings/MeetingGuideEditor.h"
#include "Views/Settings/MeetingGuideEditorModel.h"
#include "Views/Settings/MeetingGuidesView.h"
#include "Views/Settings/WorkspaceSettingsView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The one account this fixture registers in SetUp. signInThroughTheView and the standalone clients
// in later tests sign in with these credentials.
const QString kEmail = QStringLiteral("a@example.com");
const QString kPassword = QStringLiteral("password1");

// Each test gets a fresh temporary folder, a loopback cloud with one user and one in-memory secret
// store. Every app a test builds shares that store and, by default, the same defaults file, so a
// second app made in the same test finds the session the first one stored.
class ShellApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below lives inside this folder, so nothing else can be trusted to work if it
        // was not created.
        ASSERT_TRUE(dir.isValid());
        // user-1 is the server-side user id; one test later derives the workspace id from the
        // stored endpoint and this same id.
        cloud.addUser(kEmail, kPassword, QStringLiteral("user-1"));
        // Points the process-wide service hosts at the loopback cloud before any app is built.
        // TearDown resets them so the next test does not keep this server's address.
        ServiceHosts::setCurrent(cloud.hosts());
    }

    // Runs after every test, including failed ones, so the hosts never carry over.
    void TearDown() override { ServiceHosts::reset(); }

    // The application folder that every app and standalone client of a test shares; as the first
    // test checks, workspaces live under users/<id> inside it.
    QString root() const { return dir.filePath(QStringLiteral("jp.sorvel.app")); }

    // Builds an app that has not started yet; callers call start() and wait for hasStarted(). A
    // defaults file of another name gives an independent client. realSleep keeps the app's own
    // sleep, so the refresh waits its real interval.
    std::unique_ptr<SorvelApp> makeApp(QString defaultsFile = QStringLiteral("defaults.ini"), bool realSleep = false)
    {
        SorvelApp::Options options;
        options.cloud.secrets = secrets;
        // The settings sit in an INI file inside the temporary folder and are reopened by name, so
        // a later app reads what an earlier one wrote.
        options.cloud.defaults = std::make_shared<QSettings>(dir.filePath(defaultsFile), QSettings::IniFormat);
        options.applicationFolder = root();
        // Periodic passes come quickly, so a test sees several of them.
        if (!realSleep)
            options.sleep = [](std::chrono::milliseconds, std::stop_token stop) { return sleepFor(20ms, stop); };
        // terminate only counts here instead of ending the process; tests wait for the count to
        // rise to know that the quit path ran to its end.
        options.terminate = [this] { ++terminations; };
        // The hold is copied when the app is built, so a test that changes signInHold must do so
        // before makeApp.
        options.signInHold = signInHold;
        return std::make_unique<SorvelApp>(std::move(options));
    }

    // Signs in through the sign-in view the way a user does.
    static void signInThroughTheView(SorvelApp &app)
    {
        auto *login = qobject_cast<SorvelLoginView *>(app.mainWindow()->page());
        ASSERT_TRUE(login);
        login->form()->setEmail(kEmail);
        login->form()->setPassword(kPassword);
        // Checking canSignIn proves that the entered values pass the form's own validation before
        // signIn is called directly.
        ASSERT_TRUE(login->form()->canSignIn());
        login->form()->signIn();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return app.currentWorkspace() != nullptr; }));
    }

    static SorvelWindowRoot *windowRoot(SorvelApp &app)
    {
        return qobject_cast<SorvelWindowRoot *>(app.mainWindow()->page());
    }

    // Emits aboutToShow before reading the actions, so any handler that refreshes the menu on
    // opening runs first. Returns null when no action has the title, which tests use to check
    // which items the current state offers.
    static QAction *trayAction(SorvelApp &app, const QString &title)
    {
        QMenu *menu = app.menus()->trayMenu();
        emit menu->aboutToShow();
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Ends the program the one way it ends, so nothing of it is still under way when it is destroyed.
    void finish(std::unique_ptr<SorvelApp> &app)
    {
        // Remembers the count so the wait below is for this quit only, not an earlier one.
        const int before = terminations;
        app->requestQuit();
        // The wait ends either when terminate is called or when the quit is called off and
        // isQuitting turns false. That way finish also returns for a quit that a failed save
        // refused; reset then destroys the app.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return terminations > before || !app->isQuitting(); }));
        app.reset();
    }

    // A first run of the program that signs in through the view and quits: the next one starts
    // with a stored session.
    void leaveAStoredSession()
    {
        // Uses the default defaults file, so the next makeApp() called without arguments starts
        // with this session.
        auto first = makeApp();
        first->start();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return first->hasStarted(); }));
        signInThroughTheView(*first);
        finish(first);
    }

    // Counts every GET /v1/state the loopback server has received during the whole test, across
    // all apps built in it.
    qsizetype stateRequests() { return cloud.http().requests("GET", QStringLiteral("/v1/state")).size(); }

    QTemporaryDir dir;
    FakeCloudServer cloud;
    // One store for the whole test, passed to every app makeApp builds, so a session saved by one
    // app is there for the next.
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    int terminations = 0;
    // Starts at the app's own default hold, so tests that do not change it see the normal restore
    // behaviour.
    std::chrono::milliseconds signInHold = SorvelApp::Options().signInHold;
};

} // namespace

// Covers the signed-out shell, the workspace that sign-in builds, the settings host and the
// periodic refresh that starts with the session.
TEST_F(ShellApp, SignInShowsTheWorkspaceWithSidebarEmptyStateAndSettings)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));

    // Signed out: the sign-in view, every command off, the tray item only asks to sign in.
    EXPECT_TRUE(qobject_cast<SorvelLoginView *>(app->mainWindow()->page()));
    EXPECT_EQ(app->mainWindow()->objectName(), QStringLiteral("calendar"));
    EXPECT_EQ(app->mainWindow()->windowTitle(), QStringLiteral("Sorvel"));
    // Each of these commands is disabled while signed out, while quit stays enabled.
    for (ShellCommand command : {ShellCommand::openSettings, ShellCommand::newEvent, ShellCommand::showCalendar,
                                 ShellCommand::today, ShellCommand::search}) {
        EXPECT_FALSE(app->menus()->menuBarAction(command)->isEnabled());
    }
    EXPECT_TRUE(app->menus()->menuBarAction(ShellCommand::quit)->isEnabled());
    EXPECT_TRUE(trayAction(*app, QStringLiteral("Sorvelにログインしてください")));
    // Checked right after start and before sign-in, so any count above zero would mean the refresh
    // started without a session.
    EXPECT_EQ(stateRequests(), 0) << "no periodic task runs while signed out";

    signInThroughTheView(*app);
    VevuraDezozerod *workspace = app->currentWorkspace();
    // The workspace takes its id and connection id from the signed-in client, and its folder is
    // users/<id> under the application root.
    EXPECT_EQ(workspace->id(), *app->riRaved().workspaceID());
    EXPECT_EQ(workspace->connectionID(), app->riRaved().connectionID());
    EXPECT_EQ(workspace->folder(), QDir(root()).filePath(QStringLiteral("users/") + workspace->id()));

    SorvelWindowRoot *root = windowRoot(*app);
    ASSERT_TRUE(root);
    // Once the workspace root is shown, the window's minimum size hint is at least 1000 by 640.
    EXPECT_GE(app->mainWindow()->minimumSizeHint().width(), 1000);
    EXPECT_GE(app->mainWindow()->minimumSizeHint().height(), 640);
    ContentView *content = root->content();
    ASSERT_TRUE(content->sidebar());
    // The message records that showing the window is what triggers the store's load; the spin
    // waits until that load has finished.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return workspace->store().didLoad(); }))
        << "the window's appearance loads the calendar store";
    // With no calendar yet, the detail area is the empty-calendar state, which is found by its
    // object name.
    ASSERT_EQ(content->detailView()->objectName(), QStringLiteral("emptyCalendarState"));
    EXPECT_EQ(content->detailView()->findChild<QLabel *>(QStringLiteral("emptyStateTitle"))->text(),
              QStringLiteral("カレンダーがありません"));
    EXPECT_TRUE(app->menus()->menuBarAction(ShellCommand::openSettings)->isEnabled());
    EXPECT_TRUE(trayAction(*app, QStringLiteral("カレンダーを開く")));

    // The settings command opens the settings host; its sidebar lists every pane.
    app->menus()->menuBarAction(ShellCommand::openSettings)->trigger();
    EXPECT_EQ(workspace->sceneState().navigation(), NavigationItem::settings);
    // The detail view becomes the settings host, and it opens on the accounts pane.
    auto *settings = qobject_cast<WorkspaceSettingsView *>(content->detailView());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->titleLabel()->text(), QStringLiteral("アカウント"));
    // Runs pending events before the sidebar is searched, so any buttons added by queued updates
    // are present.
    QCoreApplication::processEvents();
    // Each pane has a sidebar button named settings-<section>; streaming the section name makes a
    // failure say which button is missing.
    for (const char *section : {"accounts", "tags", "meetings", "meetingGuides", "riRaved"}) {
        EXPECT_TRUE(content->sidebar()->findChild<SidebarButton *>(QStringLiteral("settings-") + QLatin1String(section)))
            << section;
    }
    content->sidebar()->findChild<SidebarButton *>(QStringLiteral("settings-riRaved"))->click();
    EXPECT_EQ(settings->titleLabel()->text(), QStringLiteral("RI Raved"));

    // "カレンダー" (Ctrl+1) goes back to the calendar view used last.
    app->menus()->menuBarAction(ShellCommand::showCalendar)->trigger();
    // This fresh workspace returns to the week view, since nothing chose another calendar view.
    EXPECT_EQ(workspace->sceneState().navigation(), NavigationItem::week);

    // The cloud state refresh runs at once and then on every interval.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return stateRequests() >= 3; }));
    // The count must reach three before the quit: the first pass plus at least two more after the
    // 20 ms sleeps that makeApp sets up.
    finish(app);
}

// The guide library is built together with the workspace. Saving a guide from the settings pane is
// what creates meeting-guides.json in the workspace folder.
TEST_F(ShellApp, TheGuidePaneWritesTheWorkspaceGuideLibrary)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    signInThroughTheView(*app);
    VevuraDezozerod *workspace = app->currentWorkspace();
    // Built with the workspace: the library loaded (no file yet), the AI client on this connection.
    EXPECT_TRUE(workspace->guides().isLoaded());
    // With no file on disk, the library holds the built-in default guides.
    EXPECT_EQ(workspace->guides().guides(), MeetingGuide::defaults());
    EXPECT_EQ(workspace->assistant().client().connectionID(), app->riRaved().connectionID());
    const QString file = QDir(workspace->folder()).filePath(QStringLiteral("meeting-guides.json"));
    EXPECT_EQ(workspace->guides().url(), file);
    // Loading wrote nothing; the file appears only with the save below.
    EXPECT_FALSE(QFile::exists(file));

    // Choosing the section before opening settings makes the host open straight on the guides
    // pane.
    workspace->sceneState().setSettingsSection(SettingsSection::meetingGuides);
    app->menus()->menuBarAction(ShellCommand::openSettings)->trigger();
    ContentView *content = windowRoot(*app)->content();
    // findChild searches the whole subtree, because the pane sits inside the settings host.
    auto *pane = content->detailView()->findChild<MeetingGuidesView *>();
    ASSERT_TRUE(pane);
    pane->createGuide();
    ASSERT_TRUE(pane->editor());
    MeetingGuideEditorModel &editor = pane->editor()->model();
    // This account's session offers no meeting AI: the guide is written by hand.
    EXPECT_FALSE(editor.isAvailable());
    editor.setName(QStringLiteral("採用面接"));
    editor.setInstructions(QStringLiteral("目的: 候補者の経験を確認する。"));
    // The save writes the file and closes the editor, as the next checks confirm.
    pane->editor()->save();
    EXPECT_FALSE(pane->editing());
    ASSERT_TRUE(QFile::exists(file));
    // The new guide is appended after the defaults, so it comes last.
    EXPECT_EQ(workspace->guides().guides().last().name, QStringLiteral("採用面接"));
    finish(app);
}

// A folder at the calendar store's path makes the store's save fail. The banner shows the store's
// error, and its retry writes the file once the folder is gone.
TEST_F(ShellApp, FailingSaveShowsTheBannerAndItsRetrySavesOnceTheFolderIsBack)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    signInThroughTheView(*app);
    VevuraDezozerod *workspace = app->currentWorkspace();
    AppStore &store = workspace->store();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return store.didLoad(); }));
    const QString stateFile = QDir(workspace->folder()).filePath(QStringLiteral("state.json"));
    // The store is loaded but state.json does not exist yet, which leaves the path free for the
    // folder made below.
    EXPECT_FALSE(QFileInfo::exists(stateFile)) << "building and loading a workspace writes no calendar store";

    // A folder where the calendar store belongs makes every save fail.
    ASSERT_TRUE(QDir().mkpath(stateFile));

    // TestSupport::run drives the task to completion and returns its result; false means the save
    // failed.
    EXPECT_FALSE(TestSupport::run(store.setPastSearchResultsIncluded(true)));
    PersistenceMessageView *banner = windowRoot(*app)->content()->banner();
    // The banner appears through the event loop rather than at once, hence the spin.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return banner->isVisible(); }));
    // The banner's text is exactly the store's lastError.
    EXPECT_EQ(banner->messageLabel()->text(), *store.lastError());
    ASSERT_TRUE(banner->retryButton()->isVisible());
    EXPECT_EQ(banner->retryButton()->text(), QStringLiteral("再試行"));

    // rmdir removes only an empty directory; mkpath put nothing inside this one.
    ASSERT_TRUE(QDir().rmdir(stateFile));
    // Retry repeats the failed save; once it succeeds the banner hides and lastError clears.
    banner->retryButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !banner->isVisible(); }));
    EXPECT_FALSE(store.lastError());
    // The preference set during the failed save was kept in memory and reached the file with the
    // retry.
    EXPECT_TRUE(store.preferences().includePastSearchResults);
    const QFileInfo stored(stateFile);
    ASSERT_TRUE(stored.isFile());
    // The saved file grants no read or write access to group or others, so only owner bits may be
    // set.
    EXPECT_EQ(stored.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    finish(app);
}

// A write started just before the quit is finished before terminate is called.
TEST_F(ShellApp, QuitFromTheMenuLetsPendingWritesFinishFirst)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    signInThroughTheView(*app);
    AppStore &store = app->currentWorkspace()->store();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return store.didLoad(); }));

    // A write asked for just before the quit is on disk before the event loop ends.
    bool saved = false;
    // QCoro::connect calls the lambda with the task's result once the task finishes, with the app
    // as context; saved becomes true only on success.
    QCoro::connect(store.setPastSearchResultsIncluded(true), app.get(), [&saved](bool ok) { saved = ok; });
    app->menus()->menuBarAction(ShellCommand::quit)->trigger();
    EXPECT_TRUE(app->isQuitting());
    // While quitting, the page is disabled and workspace commands such as search are off.
    EXPECT_FALSE(app->mainWindow()->page()->isEnabled()) << "the window takes no input while quitting";
    EXPECT_FALSE(app->menus()->menuBarAction(ShellCommand::search)->isEnabled());
    // terminate comes only after the pending write, so saved must already be set when the count
    // reaches one.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return terminations == 1; }));
    EXPECT_TRUE(saved);

    // A second request while quitting changes nothing.
    app->requestQuit();
    // Spins for a fixed 50 ms, since the predicate never holds, giving a second quit time to call
    // terminate if it were going to.
    TestSupport::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(terminations, 1);
}

// A QEvent::Quit sent to the application takes the same path as the menu: quitting starts and
// terminate is called once.
TEST_F(ShellApp, QuitAskedForByThePlatformTakesTheSamePath)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    // The platform's request would close every window first, which only hides the main window.
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the event synchronously, so isQuitting can be checked right after it.
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &quit));
    EXPECT_TRUE(app->isQuitting());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return terminations == 1; }));
    // The quit has already run to terminate, so the app is destroyed directly.
    app.reset();
}

// With the app's real sleep, the refresh waits between passes; requestQuit must cancel that wait
// rather than let it run out.
TEST_F(ShellApp, QuitDoesNotWaitForTheNextPeriodicPass)
{
    auto app = makeApp(QStringLiteral("defaults.ini"), true);
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    signInThroughTheView(*app);
    // Waits until the first pass has finished, so the refresh is inside its sleep when the quit
    // arrives.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return stateRequests() >= 1 && !app->riRaved().isRefreshing(); }));
    app->requestQuit();
    // The refresh sleeps 15 s between passes; stopping it must end the wait at once.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return terminations == 1; }, 3s));
    app.reset();
}

TEST_F(ShellApp, QuitFromTheTrayAndClosingTheWindowOnlyHidesIt)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    signInThroughTheView(*app);

    // Without a tray the window would be unreachable once closed, so closing it quits; with one it
    // only hides. The offscreen platform has no tray.
    if (app->trayIcon()) {
        app->mainWindow()->close();
        EXPECT_FALSE(app->mainWindow()->isVisible());
        EXPECT_FALSE(app->isQuitting());
        // Reopening from the tray shows the hidden window again without starting a quit.
        trayAction(*app, QStringLiteral("カレンダーを開く"))->trigger();
        EXPECT_TRUE(app->mainWindow()->isVisible());
    }

    // The tray menu offers the quit item whether or not a tray icon exists.
    QAction *quit = trayAction(*app, QStringLiteral("Sorvelを終了"));
    ASSERT_TRUE(quit);
    quit->trigger();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return terminations == 1; }));
    app.reset();
}

// Only meaningful without a tray. Where one exists, finish lets the unstarted app quit cleanly
// before the test is skipped.
TEST_F(ShellApp, WithoutATrayClosingTheWindowQuits)
{
    auto app = makeApp();
    if (app->trayIcon()) {
        finish(app);
        GTEST_SKIP() << "this desktop offers a tray";
    }
    app->start();
    // With no tray, closing the only window starts the quit at once, as the very next check shows.
    app->mainWindow()->close();
    EXPECT_TRUE(app->isQuitting());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return terminations == 1; }));
}

TEST_F(ShellApp, AStoredSessionKeepsTheWindowEmptyWhileItIsRestoredUntilTheHoldRunsOut)
{
    ASSERT_NO_FATAL_FAILURE(leaveAStoredSession());

    // A restore within the hold goes from the empty window straight to the calendar.
    {
        // A fast restore within the default hold: the page stays null until the workspace root
        // replaces it, so the sign-in view never shows.
        auto app = makeApp();
        app->start();
        // Right after start, before the restore answers, the window has no page at all.
        EXPECT_EQ(app->mainWindow()->page(), nullptr);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted() && windowRoot(*app); }));
        finish(app);
    }

    // A slower one shows the sign-in view in its restoring state once the hold has run out, and
    // its failure then on the same view.
    signInHold = 30ms;
    // Answers the next GET /v1/session with a 503 after 1.5 s, far beyond the 30 ms hold set
    // above.
    FakeHttpServer::Reply unavailable = FakeHttpServer::Reply::json(503, R"({"error":"unavailable"})");
    unavailable.delay = 1500ms;
    cloud.http().enqueue("GET", QStringLiteral("/v1/session"), unavailable);
    auto app = makeApp();
    app->start();
    EXPECT_EQ(app->mainWindow()->page(), nullptr);
    // Once the hold runs out, the sign-in view appears while the restore is still waiting for its
    // reply.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return qobject_cast<SorvelLoginView *>(app->mainWindow()->page()); }));
    auto *login = qobject_cast<SorvelLoginView *>(app->mainWindow()->page());
    // While restoring, the form shows progress and takes no input.
    EXPECT_TRUE(app->riRaved().isRestoringSession());
    EXPECT_TRUE(login->form()->showsProgress());
    EXPECT_FALSE(login->form()->formEnabled());
    // hasStarted turns true only after the delayed 503 arrives; 5 s leaves room for the 1.5 s
    // delay.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }, 5s));
    // The same view instance stays, now idle, with the restore's error set.
    EXPECT_EQ(app->mainWindow()->page(), login);
    EXPECT_FALSE(login->form()->showsProgress());
    EXPECT_TRUE(app->riRaved().errorMessage().has_value());
    finish(app);
}

TEST_F(ShellApp, RestoredSessionBuildsOneWorkspaceAndSignOutReturnsToTheSignInView)
{
    ASSERT_NO_FATAL_FAILURE(leaveAStoredSession());

    auto app = makeApp();
    // The spy is made before start, so it counts every workspace change from the very beginning.
    QSignalSpy workspaces(app.get(), &SorvelApp::currentWorkspaceChanged);
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted() && app->currentWorkspace(); }));
    // One change means the session observer and the start-up task did not each build a workspace.
    EXPECT_EQ(workspaces.count(), 1) << "the session observer and the start-up task share one workspace";
    VevuraDezozerod *workspace = app->currentWorkspace();
    ASSERT_TRUE(windowRoot(*app));
    // Two requests show that the refresh is running periodically before sign-out.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return stateRequests() >= 2; }));

    // Sign-out: the hook settles the workspace's writes, the window returns to the sign-in view,
    // the periodic refresh ends and the commands are off again.
    QPointer<AppStore> store(&workspace->store());
    // The QPointer taken just before clears itself once the store is deleted. disconnect returns
    // with the current workspace already cleared.
    TestSupport::run(app->riRaved().disconnect());
    EXPECT_FALSE(app->currentWorkspace());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return qobject_cast<SorvelLoginView *>(app->mainWindow()->page()); }));
    EXPECT_FALSE(app->menus()->menuBarAction(ShellCommand::openSettings)->isEnabled());
    // Lets any pass already under way finish, so the count read next is settled.
    TestSupport::spinUntil([] { return false; }, 60ms);
    const qsizetype requests = stateRequests();
    TestSupport::spinUntil([] { return false; }, 100ms);
    // The count stays the same over 100 ms, five times the 20 ms sleep, so no new pass started
    // after sign-out.
    EXPECT_EQ(stateRequests(), requests);
    // The old workspace and its store are deleted once the app lets go of them, which turns the
    // QPointer null.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return store.isNull(); })) << "the old workspace is released";
    finish(app);
}

// restoring keeps, replaces or drops a given workspace by comparing it with the client's current
// session.
TEST_F(ShellApp, WorkspaceIsKeptWhileTheSessionMatchesAndRebuiltForANewConnection)
{
    // Each client gets its own secret store and defaults file, so the two sign-ins are separate
    // connections of the same user.
    auto signedIn = [this](const QString &defaultsFile) {
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(dir.filePath(defaultsFile), QSettings::IniFormat);
        deps.cacheDirectory = root();
        auto client = std::make_unique<RIRavedStore>(std::move(deps));
        TestSupport::run(client->signIn(kEmail, kPassword));
        return client;
    };
    auto a = signedIn(QStringLiteral("a.ini"));
    auto b = signedIn(QStringLiteral("b.ini"));
    // The same user and endpoint give the same workspace id, while each sign-in gets its own
    // connection id.
    ASSERT_EQ(a->workspaceID(), b->workspaceID());
    ASSERT_NE(a->connectionID(), b->connectionID());

    // Passing null builds a fresh workspace for a's session.
    auto workspace = VevuraDezozerod::restoring(nullptr, root(), *a);
    ASSERT_TRUE(workspace);
    VevuraDezozerod *first = workspace.get();
    // Handing the workspace back with the same client returns the very same object.
    workspace = VevuraDezozerod::restoring(std::move(workspace), root(), *a);
    EXPECT_EQ(workspace.get(), first) << "an unchanged session keeps the same workspace";
    // The store's Google configuration message refers to google-oauth.json in the application
    // root, not in the workspace folder.
    EXPECT_TRUE(workspace->store().googleConfigurationMessage()->contains(QDir(root()).filePath(QStringLiteral("google-oauth.json"))));

    std::unique_ptr<VevuraDezozerod> replaced;
    // A different connection builds a new workspace. The old one comes out through replaced rather
    // than being destroyed, so the caller decides when it goes.
    workspace = VevuraDezozerod::restoring(std::move(workspace), root(), *b, &replaced);
    ASSERT_TRUE(workspace);
    EXPECT_NE(workspace.get(), first);
    EXPECT_EQ(replaced.get(), first);
    EXPECT_EQ(workspace->connectionID(), b->connectionID());
    EXPECT_FALSE(replaced->matches(*b));

    TestSupport::run(b->disconnect());
    // After disconnect the client has no session, so restoring yields null even when given a
    // workspace.
    EXPECT_FALSE(VevuraDezozerod::restoring(std::move(workspace), root(), *b));
    // None of these builds created the users folder; files appear only when something is saved.
    EXPECT_FALSE(QFileInfo::exists(QDir(root()).filePath(QStringLiteral("users")))) << "building writes nothing";
}

TEST_F(ShellApp, TheMeetingHistoryLoadsOffTheWindowsThreadAndTheSyncWaitsForIt)
{
    RIRavedStore::Dependencies deps;
    deps.secrets = std::make_shared<InMemorySecretStore>();
    deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    deps.cacheDirectory = root();
    RIRavedStore client(std::move(deps));
    TestSupport::run(client.signIn(kEmail, kPassword));
    // The record files go under users/<id>/meetings, the folder the workspace reads its history
    // from.
    const QString meetings = QDir(root()).filePath(QStringLiteral("users/") + *client.workspaceID() + QStringLiteral("/meetings"));
    for (int n = 1; n <= 3; ++n) {
        MeetingRecord record = MeetingFixtures::record(false);
        record.id = MeetingFixtures::uuid(n);
        // Start times one hour (3600 s) apart give the three records distinct starts.
        record.start = Date(700000000 + n * 3600);
        MeetingRepository(meetings).save(record);
    }

    // Built directly from the client's workspace id rather than through restoring.
    VevuraDezozerod workspace(*client.workspaceID(), root(), client);
    MeetingController &controller = workspace.meetings();
    // Built at once: the notes are read on other threads and shown once all of them are.
    EXPECT_FALSE(controller.historyLoaded());
    EXPECT_TRUE(controller.records().isEmpty());
    // The document sync asked meanwhile waits for the history instead of refusing.
    TestSupport::run(workspace.documentSync().enqueueLocalChanges());
    // enqueueLocalChanges returned only after the history had loaded, so the history is already
    // there.
    EXPECT_TRUE(controller.historyLoaded());
    EXPECT_EQ(controller.records(), MeetingRepository(meetings).load());
    // Each of the three records loaded from disk is queued for sync.
    EXPECT_EQ(workspace.documentSync().pendingCount(), 3);
    EXPECT_FALSE(controller.saveError());
}

namespace {

// A calendar of the built-in calendar with one event of the given title.
AppSnapshot calendarWith(const QString &title)
{
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.calendars = {CalendarSource::sorvel()};
    CalendarEvent event;
    event.id = QUuid::createUuid();
    event.groupID = QUuid::createUuid();
    event.calendarID = CalendarSource::sorvel().id;
    event.title = title;
    // A one-hour event: the end is 3600 s after the start.
    event.start = Date(800'000'000);
    event.end = Date(800'003'600);
    snapshot.events = {event};
    return snapshot;
}

// Returns the event titles in the store's order, so comparing them shows which calendar file the
// store read.
QStringList titlesOf(const AppStore &store)
{
    QStringList titles;
    for (const CalendarEvent &event : store.events())
        titles.append(event.title);
    return titles;
}

} // namespace

// A preloaded LocalCalendarService handed in through the slot is taken only by the workspace of
// the same file. Otherwise it stays with the caller and the workspace reads its file itself.
TEST_F(ShellApp, AWorkspaceTakesOnlyTheCalendarReadAheadForItsOwnFile)
{
    RIRavedStore::Dependencies deps;
    deps.secrets = std::make_shared<InMemorySecretStore>();
    deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
    deps.cacheDirectory = root();
    RIRavedStore client(std::move(deps));
    TestSupport::run(client.signIn(kEmail, kPassword));
    const QString file = VevuraDezozerod::calendarFile(root(), *client.workspaceID());
    // Save, preload, then overwrite: the preloaded service keeps the older title while the file
    // holds the newer one, so the title shows which source the store used.
    TestSupport::run(LocalCalendarService(file).save(calendarWith(QStringLiteral("先に読んだ予定"))));
    auto ahead = std::make_shared<LocalCalendarService>(file);
    ahead->preload();
    TestSupport::run(ahead->setStatementObserver({}));
    TestSupport::run(LocalCalendarService(file).save(calendarWith(QStringLiteral("今の予定"))));

    // A service for another workspace's calendar file, which this workspace must not take.
    const QString elsewhere = VevuraDezozerod::calendarFile(root(), QString(64, QLatin1Char('0')));
    std::shared_ptr<LocalCalendarService> slot = std::make_shared<LocalCalendarService>(elsewhere);
    auto workspace = VevuraDezozerod::restoring(nullptr, root(), client, nullptr, {}, &slot);
    ASSERT_TRUE(workspace);
    // The slot is left as it was, because its file is not this workspace's.
    ASSERT_TRUE(slot) << "made for another workspace: not taken";
    EXPECT_EQ(slot->filePath(), elsewhere);
    TestSupport::run(workspace->store().load());
    // The store read the current file, not a preloaded copy.
    EXPECT_EQ(titlesOf(workspace->store()), QStringList {QStringLiteral("今の予定")});

    slot = ahead;
    auto reading = VevuraDezozerod::restoring(nullptr, root(), client, nullptr, {}, &slot);
    ASSERT_TRUE(reading);
    // The slot is emptied when the workspace takes the service.
    EXPECT_FALSE(slot) << "taken by the workspace of its file";
    TestSupport::run(reading->store().load());
    // The store shows the title held by the preloaded service, not the newer one on disk.
    EXPECT_EQ(titlesOf(reading->store()), QStringList {QStringLiteral("先に読んだ予定")});
}

TEST_F(ShellApp, ARestoreThatBringsBackAnotherAccountShowsThatAccountsCalendar)
{
    ASSERT_NO_FATAL_FAILURE(leaveAStoredSession());
    // The stored connection id now names another workspace of this computer: the start reads that
    // one's calendar ahead, but the session that comes back is still the signed-in account's.
    QSettings defaults(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    // workspaceID derives the id from the stored endpoint and the user id registered in SetUp.
    const QString restored = RIRavedStore::workspaceID(defaults.value(QStringLiteral("riRavedEndpoint")).toString(),
                                                       QStringLiteral("user-1"));
    const QString guessed = QString(64, QLatin1Char('e'));
    // Moves the stored connection id from the restored workspace's key to a made-up workspace's
    // key, so the start's read-ahead picks the other calendar.
    const QString connection = defaults.value(QStringLiteral("riRavedConnectionID")).toString();
    defaults.remove(QStringLiteral("riRavedConnectionID.") + restored);
    defaults.setValue(QStringLiteral("riRavedConnectionID.") + guessed, connection);
    defaults.sync();
    // Each workspace's calendar file gets its own title, so the title shown reveals which file the
    // store read.
    TestSupport::run(LocalCalendarService(VevuraDezozerod::calendarFile(root(), restored))
                         .save(calendarWith(QStringLiteral("本人の予定"))));
    TestSupport::run(LocalCalendarService(VevuraDezozerod::calendarFile(root(), guessed))
                         .save(calendarWith(QStringLiteral("別アカウントの予定"))));

    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil(
        [&] { return app->hasStarted() && app->currentWorkspace() && app->currentWorkspace()->store().didLoad(); }));
    // The session that comes back still decides the workspace, so the other file's read-ahead is
    // not used.
    EXPECT_EQ(app->currentWorkspace()->id(), restored);
    EXPECT_EQ(titlesOf(app->currentWorkspace()->store()), QStringList {QStringLiteral("本人の予定")});
    finish(app);
}

TEST_F(ShellApp, AMeetingNoteIsCreatedTypedSavedGivenMinutesAndReloadedAfterARestart)
{
    // The cloud answers each meeting-note run with a completed job whose output holds one point
    // and no decisions or actions; the point is checked after the meeting ends.
    cloud.setMeetingNoteRun([](const QString &id) {
        return QByteArray(R"({"id":")") + id.toUtf8()
               + R"(","status":"completed","output":"{\"points\":[{\"text\":\"予算を確認\",\"sources\":[\"notes\"]}],\"decisions\":[],\"actions\":[]}","endedAt":1700000100})";
    });
    // Declared outside the block so the second app can look up the same note.
    QUuid id;
    {
        auto app = makeApp();
        app->start();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
        signInThroughTheView(*app);
        MeetingController &meetings = app->currentWorkspace()->meetings();
        // The history loads off the window's thread.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return meetings.historyLoaded(); }));

        // The sidebar's meeting destination, then its "plus" button, make a note of the built-in
        // calendar. Capture cannot run in this build; the note stays. Without a sound server the
        // permission request says so; with one, the session offers no transcription.
        ContentView *content = windowRoot(*app)->content();
        // The meeting destination button is named after its label.
        auto *destination = content->sidebar()->findChild<SidebarButton *>(QStringLiteral("destination-会議ノート"));
        ASSERT_TRUE(destination);
        destination->click();
        EXPECT_EQ(app->currentWorkspace()->sceneState().navigation(), NavigationItem::meetings);
        // The create button appears only after the navigation has gone through the event loop.
        ASSERT_TRUE(TestSupport::spinUntil(
            [&] { return content->sidebar()->findChild<QToolButton *>(QStringLiteral("createMeeting")); }));
        auto *create = content->sidebar()->findChild<QToolButton *>(QStringLiteral("createMeeting"));
        ASSERT_TRUE(create->isEnabled());
        create->click();
        // Creating a note runs in the background; this waits until it has finished and a record
        // exists.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !meetings.isCreatingMeeting() && !meetings.records().isEmpty(); }));
        id = meetings.records().first().id;
        EXPECT_EQ(meetings.selectedID(), id);
        // Which error is expected depends on hasPermissions, as the comment above explains.
        EXPECT_EQ(meetings.errorMessage(),
                  meetings.hasPermissions()
                      ? QStringLiteral("文字起こしを利用できません。Sorvelの接続状態を確認してください。")
                      : QStringLiteral("マイクが見つかりません。入力デバイスを確認してください。"));
        ASSERT_TRUE(TestSupport::spinUntil([&] { return content->findChild<MeetingHistoryRow *>(); }));

        // Notes typed on the meetings page are saved within about a second.
        auto *page = content->findChild<MeetingView *>();
        ASSERT_TRUE(page);
        page->notesPane()->editor()->setPlainText(QStringLiteral("予算は来週までに確認する"));
        // The note's file is the uppercase id plus .json under the workspace's meetings folder.
        const QString file = QDir(app->currentWorkspace()->folder())
                                 .filePath(QStringLiteral("meetings/") + UuidText::upper(id) + QStringLiteral(".json"));
        // Spins until the file on disk holds the typed text, which proves the autosave wrote it.
        ASSERT_TRUE(TestSupport::spinUntil([&] {
            QFile saved(file);
            return saved.open(QIODevice::ReadOnly) && saved.readAll().contains("予算は来週までに確認する");
        }));

        // Ending the meeting asks the cloud for minutes (the title is needed by the job); they show
        // in place of the support.
        meetings.editTitle(QStringLiteral("予算会議"), id);
        auto *end = page->findChild<QPushButton *>(QStringLiteral("endMeeting"));
        ASSERT_TRUE(end);
        end->click();
        // summary is set once the result of the minutes job arrives.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return meetings.record(id) && meetings.record(id)->summary; }));
        MeetingMinutesView *minutes = page->mainContent()->minutes();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return minutes->isVisible(); }));
        QStringList items;
        // Collects the text of every item editor in the minutes view's three sections.
        for (int section = 0; section < 3; ++section)
            for (QTextEdit *editor : minutes->itemEditors(section))
                items.append(editor->toPlainText());
        EXPECT_TRUE(items.join(QLatin1Char('\n')).contains(QStringLiteral("予算を確認")));
        // Exactly one minutes job reached the cloud.
        EXPECT_EQ(cloud.meetingNoteJobs().size(), 1);
        finish(app);
    }

    // The second app restores the session stored by the first, so no sign-in is needed.
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return app->hasStarted() && app->currentWorkspace() && app->currentWorkspace()->meetings().historyLoaded();
    }));
    const MeetingRecord *reloaded = app->currentWorkspace()->meetings().record(id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->notes, QStringLiteral("予算は来週までに確認する"));
    EXPECT_EQ(reloaded->title, QStringLiteral("予算会議"));
    ASSERT_TRUE(reloaded->summary);
    EXPECT_EQ(reloaded->summary->content.points.first().text, QStringLiteral("予算を確認"));
    // The title went back to the calendar event as well.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->currentWorkspace()->store().didLoad(); }));
    const QList<CalendarEvent> &events = app->currentWorkspace()->store().events();
    // Renaming the note also renamed its calendar event.
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(),
                            [&](const CalendarEvent &e) { return e.id == reloaded->eventID && e.title == reloaded->title; }));
    finish(app);
}

TEST_F(ShellApp, MeetingMenusAndAFailedSaveThatCallsOffQuitAndSignOut)
{
    auto app = makeApp();
    app->start();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return app->hasStarted(); }));
    // openMeetings is off before sign-in and on after it.
    EXPECT_FALSE(app->menus()->menuBarAction(ShellCommand::openMeetings)->isEnabled());
    signInThroughTheView(*app);
    VevuraDezozerod *workspace = app->currentWorkspace();
    MeetingController &meetings = workspace->meetings();
    EXPECT_TRUE(app->menus()->menuBarAction(ShellCommand::openMeetings)->isEnabled());
    EXPECT_FALSE(app->menus()->menuBarAction(ShellCommand::stopTranscription)->isEnabled());
    EXPECT_TRUE(trayAction(*app, QStringLiteral("会議ノートを開く")));
    app->menus()->menuBarAction(ShellCommand::openMeetings)->trigger();
    EXPECT_EQ(workspace->sceneState().navigation(), NavigationItem::meetings);

    // A note whose folder cannot be written: the quit is called off and the notes are shown.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return workspace->store().didLoad(); }));
    meetings.beginNewMeeting();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !meetings.isCreatingMeeting() && !meetings.records().isEmpty(); }));
    const QUuid id = meetings.records().first().id;
    const QString folder = QDir(workspace->folder()).filePath(QStringLiteral("meetings"));
    // Removes the meetings folder and puts a plain file at its path, so saves under it fail.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // The scope closes the file before the notes are updated.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    meetings.updateNotes(QStringLiteral("消えては困るメモ"), id);
    // Navigates away, so the later check shows that the failed save brought the notes back into
    // view.
    workspace->sceneState().selectNavigation(NavigationItem::week);
    app->requestQuit();
    // The quit is called off: isQuitting turns false and terminate is never called.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !app->isQuitting(); }));
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(meetings.isClosing());
    EXPECT_EQ(workspace->sceneState().navigation(), NavigationItem::meetings);
    EXPECT_TRUE(app->mainWindow()->page()->isEnabled());
    ASSERT_TRUE(meetings.saveError());

    // Sign-out is refused with the save sentence and the session stays.
    bool refused = false;
    // The SorvelError from disconnect reaches this catch through TestSupport::run, and the session
    // stays in place.
    try {
        TestSupport::run(app->riRaved().disconnect());
    } catch (const SorvelError &) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(app->riRaved().session());
    EXPECT_EQ(app->currentWorkspace(), workspace);
    EXPECT_FALSE(meetings.isClosing());

    // Once the folder is back, quitting saves the note and ends the program.
    ASSERT_TRUE(QFile::remove(folder));
    finish(app);
    // terminate ran exactly once, confirming that this quit went through instead of being called
    // off again.
    EXPECT_EQ(terminations, 1);
}
