/*
 * Exercises the shell's widgets on top of an AppStore backed by FakeCalendarService, checking that
 * user actions reach the store or the SceneState and that the widgets redraw from them. The
 * Workspace helper seeds the fake service, loads the store to completion and owns a scene state;
 * each test then finds widgets by object name. Store work is asynchronous, so tests either run a
 * task to its end with TestSupport::run or poll with spinUntil, and call
 * QApplication::processEvents where widgets are rebuilt on a later turn of the event loop.
 * Failures are scripted on the fake service, and a load can be held on a latch to observe the
 * not-yet-read state.
 */
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Support/UuidText.h"
#include "TestSupport.h"
#include "Views/Shell/ContentView.h"
#include "Views/Parts/PersistenceMessageView.h"
#include "Views/Shell/SidebarButton.h"
#include "Views/Calendar/MiniMonthView.h"
#include "Views/Shell/SidebarView.h"
#include "Views/Shell/SorvelWindowRoot.h"
#include "Views/Settings/WorkspaceSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Same scheme as the model tests: n zero-padded into the last UUID group, so object names built
// from these ids can be predicted.
QUuid id(int n)
{
    return *UuidText::parse(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Calendar with id(n) belonging to account id(account), or to no account when account is
// std::nullopt.
CalendarSource calendar(int n, std::optional<int> account, QString name, bool visible = true)
{
    CalendarSource c;
    c.id = id(n);
    if (account)
        c.accountID = id(*account);
    c.name = std::move(name);
    c.colorHex = QStringLiteral("#3366CC");
    c.isVisible = visible;
    return c;
}

// A store over an in-memory back end, loaded with the given calendars and accounts.
struct Workspace {
    // The in-memory back end; tests script failures on it and inspect its recorded saves.
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    // Every workspace starts its scene at the same fixed date.
    SceneState sceneState {Date(700000000)};

    explicit Workspace(QList<CalendarSource> calendars = {}, QList<Account> accounts = {})
    {
        // Starts from an empty snapshot and replaces only calendars and accounts, so everything
        // else a load reads is empty.
        service->stored = AppSnapshot::empty();
        service->stored.calendars = std::move(calendars);
        service->stored.accounts = std::move(accounts);
        // The null second argument leaves the store without the Google service, so sync stays
        // disabled in these workspaces.
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/tmp/google-oauth.json"));
        // Runs the load to completion, so every test begins with the seeded calendars and accounts
        // already in the store.
        TestSupport::run(store->load());
    }
};

template <typename T>
T *child(QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

// Uses isHidden rather than isVisible, so a widget counts as shown once it is not explicitly
// hidden even if an ancestor is off screen; a null pointer counts as not shown.
bool isShown(QWidget *widget)
{
    return widget && !widget->isHidden();
}

} // namespace

TEST(PersistenceMessageViewTest, FailedSaveShowsTheSentenceWithRetryUntilItSucceeds)
{
    Workspace workspace({calendar(1, std::nullopt, QStringLiteral("Sorvel"))});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *banner_ = new PersistenceMessageView(*workspace.store, &window);
    PersistenceMessageView &banner = *banner_;
    layout->addWidget(banner_);
    window.resize(800, 200);
    window.show();
    EXPECT_TRUE(banner.isHidden()) << "without a message the banner takes no space";

    // The next save fails, so toggling calendar 1 reports failure and leaves an error message and
    // a remembered retry in the store.
    workspace.service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(TestSupport::run(workspace.store->toggleCalendarVisibility(id(1))));
    ASSERT_TRUE(workspace.store->lastError());
    // The banner follows the store asynchronously, so the test polls instead of checking at once.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return isShown(&banner); }));
    EXPECT_EQ(banner.messageLabel()->text(), *workspace.store->lastError());
    // Plain text keeps an error message from ever being read as markup.
    EXPECT_EQ(banner.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(banner.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(isShown(banner.retryButton()));
    EXPECT_EQ(banner.retryButton()->text(), QStringLiteral("再試行"));
    EXPECT_TRUE(banner.retryButton()->isEnabled());
    EXPECT_EQ(banner.closeButton()->toolTip(), QStringLiteral("通知を閉じる"));

    // Retry replays the failed toggle; once that save goes through, the error clears and the
    // banner hides again.
    banner.retryButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !workspace.store->lastError(); }));
    EXPECT_TRUE(TestSupport::spinUntil([&] { return banner.isHidden(); }));
    // Calendar 1 started visible, so the single replayed toggle leaves it hidden.
    EXPECT_FALSE(workspace.store->calendars().front().isVisible) << "the retried change was saved";
}

TEST(PersistenceMessageViewTest, CloseForgetsTheMessageAndTheRetry)
{
    Workspace workspace({calendar(1, std::nullopt, QStringLiteral("Sorvel"))});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *banner = new PersistenceMessageView(*workspace.store, &window);
    layout->addWidget(banner);
    window.show();
    workspace.service->script.fail("save", CalendarServiceError());
    TestSupport::run(workspace.store->toggleCalendarVisibility(id(1)));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return isShown(banner); }));

    // Closing clears both the stored error and the remembered retry, not only the banner.
    banner->closeButton()->click();
    EXPECT_TRUE(TestSupport::spinUntil([&] { return banner->isHidden(); }));
    EXPECT_FALSE(workspace.store->lastError());
    EXPECT_FALSE(workspace.store->retryOperation());
}

TEST(SidebarViewTest, CalendarRowsToggleVisibilityThroughTheStore)
{
    Account work;
    work.id = id(100);
    work.name = QStringLiteral("仕事");
    // Calendar 3 names account 999, which is not among the accounts, so no row is expected for it.
    Workspace workspace({calendar(1, std::nullopt, QStringLiteral("Sorvel")), calendar(2, 100, QStringLiteral("会議室")),
                         calendar(3, 999, QStringLiteral("行方不明"))},
                        {work});
    SidebarView sidebar(*workspace.store, workspace.sceneState);
    sidebar.resize(224, 700);
    sidebar.show();

    const auto row = [&](int n) {
        // Each calendar row is named calendar- followed by its id without braces; the lambda looks
        // it up afresh on every call.
        return sidebar.findChild<SidebarButton *>(QStringLiteral("calendar-") + id(n).toString(QUuid::WithoutBraces));
    };
    ASSERT_TRUE(row(1));
    ASSERT_TRUE(row(2));
    EXPECT_FALSE(row(3)) << "a calendar whose account is unknown is not listed";
    EXPECT_EQ(row(2)->accessibleDescription(), QStringLiteral("表示"));
    EXPECT_TRUE(sidebar.miniMonth()->isVisibleTo(&sidebar));

    // The click goes through the store: calendars()[1] is calendar 2, which becomes hidden, and
    // the row's accessible description follows once the sidebar updates.
    row(2)->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !workspace.store->calendars()[1].isVisible; }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return row(2) && row(2)->accessibleDescription() == QStringLiteral("非表示"); }));
    // Let the store's save finish before the workspace goes away.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return workspace.service->saves.size() == 1; }));
    // Spins 50 ms on a predicate that never holds, only to let pending events run.
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(50));
}

TEST(SidebarViewTest, DestinationsAndSettingsRowsDriveTheNavigationState)
{
    Workspace workspace;
    SidebarView sidebar(*workspace.store, workspace.sceneState);
    sidebar.show();
    const auto destination = [&](const QString &title) {
        // Destination buttons are named destination- followed by their title.
        return sidebar.findChild<SidebarButton *>(QStringLiteral("destination-") + title);
    };

    workspace.sceneState.selectNavigation(NavigationItem::month);
    destination(QStringLiteral("検索"))->click();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::search);
    EXPECT_FALSE(destination(QStringLiteral("カレンダー"))->isHighlighted());
    EXPECT_TRUE(destination(QStringLiteral("検索"))->isHighlighted());

    destination(QStringLiteral("カレンダー"))->click();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::month) << "back to the calendar view used last";
    EXPECT_TRUE(destination(QStringLiteral("カレンダー"))->isHighlighted());

    destination(QStringLiteral("設定"))->click();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::settings);
    // The settings rows appear only after the sidebar rebuilds on the event loop.
    QApplication::processEvents();
    auto *tags = sidebar.findChild<SidebarButton *>(QStringLiteral("settings-tags"));
    ASSERT_TRUE(tags);
    // The mini month is hidden while settings are showing.
    EXPECT_FALSE(sidebar.miniMonth()->isVisibleTo(&sidebar));
    tags->click();
    EXPECT_EQ(workspace.sceneState.settingsSection(), SettingsSection::tags);
    QApplication::processEvents();
    // Looked up again after the rebuild, since the earlier pointer may refer to a button that was
    // replaced.
    tags = sidebar.findChild<SidebarButton *>(QStringLiteral("settings-tags"));
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->isHighlighted());
    // A second click on the current row keeps it selected.
    tags->click();
    EXPECT_TRUE(tags->isChecked());
}

TEST(SidebarViewTest, ACalendarNameWithAStringTerminatorShowsItsOwnStart)
{
    // Qt's text drawing reads U+009C as a separator between alternative texts and draws the first
    // that fits; a calendar's name comes from outside and is drawn like any other character.
    const QString name = QString(60, u'W') + QStringLiteral("\u009Cshort");
    // Checks both the single-line and the wrapped drawing paths.
    for (const bool wraps : {false, true}) {
        SCOPED_TRACE(wraps ? "wrapped" : "one line");
        SidebarButton::Style style;
        style.wrapsTitle = wraps;
        SidebarButton withTerminator(QIcon(), name, style);
        SidebarButton withReplacement(
            QIcon(), QString(name).replace(QChar(0x009C), QChar::ReplacementCharacter), style);
        for (SidebarButton *button : {&withTerminator, &withReplacement})
            button->resize(200, button->heightForWidth(200));
        EXPECT_EQ(withTerminator.height(), withReplacement.height());
        EXPECT_EQ(withTerminator.grab().toImage(), withReplacement.grab().toImage());
    }
}

TEST(ContentViewTest, EmptyCalendarStateLeadsToTheAccountsPane)
{
    Workspace workspace;
    // Starts on the tags section, so the add-account button has to switch to accounts rather than
    // keep the current section.
    workspace.sceneState.setSettingsSection(SettingsSection::tags);
    ContentView content(*workspace.store, workspace.sceneState);
    content.resize(1280, 800);
    content.show();

    for (NavigationItem item : {NavigationItem::week, NavigationItem::month}) {
        workspace.sceneState.selectNavigation(item);
        // With no calendars, both week and month show the empty state.
        ASSERT_EQ(content.detailView()->objectName(), QStringLiteral("emptyCalendarState"));
    }
    auto *title = content.detailView()->findChild<QLabel *>(QStringLiteral("emptyStateTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("カレンダーがありません"));

    auto *add = content.detailView()->findChild<QPushButton *>(QStringLiteral("addGoogleAccount"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("Googleアカウントを追加"));
    // Switches to settings on the accounts section, and the detail view becomes the settings view.
    add->click();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::settings);
    EXPECT_EQ(workspace.sceneState.settingsSection(), SettingsSection::accounts);
    auto *settings = qobject_cast<WorkspaceSettingsView *>(content.detailView());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->titleLabel()->text(), QStringLiteral("アカウント"));

    // Search, report and meetings show their own sections, not the empty state.
    for (NavigationItem item : {NavigationItem::search, NavigationItem::report, NavigationItem::meetings}) {
        workspace.sceneState.selectNavigation(item);
        EXPECT_NE(content.detailView()->objectName(), QStringLiteral("emptyCalendarState"));
    }
}

TEST(ContentViewTest, CalendarSectionsStayBlankUntilTheCalendarHasBeenRead)
{
    struct Case {
        const char *name;
        QList<CalendarSource> calendars;
        bool loadFails;
        const char *shownAfterwards;
    };
    const Case cases[] = {
        {"read_with_a_calendar", {calendar(1, std::nullopt, QStringLiteral("Sorvel"))}, false, "weekView"},
        {"read_without_calendars", {}, false, "emptyCalendarState"},
        {"read_failed", {calendar(1, std::nullopt, QStringLiteral("Sorvel"))}, true, "emptyCalendarState"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_shared<FakeCalendarService>();
        service->stored = AppSnapshot::empty();
        service->stored.calendars = c.calendars;
        // The latch holds the load request open; in the failing case the request fails once the
        // latch is released.
        const std::shared_ptr<FakeLatch> reading = c.loadFails
            ? service->script.holdThenFail(QStringLiteral("load"),
                  std::make_exception_ptr(CalendarServiceError()))
            : service->script.hold(QStringLiteral("load"));
        AppStore store(service, nullptr, QStringLiteral("/tmp/google-oauth.json"));
        SceneState sceneState {Date(700000000)};
        ContentView content(store, sceneState);
        content.resize(1280, 800);
        content.show();
        QCoro::Task<void> loading = store.load();
        // Waits until the load has reached the fake service and is blocked there.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return reading->isWaiting(); }));

        for (NavigationItem item : {NavigationItem::month, NavigationItem::week}) {
            sceneState.selectNavigation(item);
            // While the calendars are being read, both calendar sections show a neutral
            // placeholder and no label claims there are no calendars.
            EXPECT_EQ(content.detailView()->objectName(), QStringLiteral("calendarNotRead"));
            for (const QLabel *label : content.findChildren<QLabel *>())
                EXPECT_NE(label->text(), QStringLiteral("カレンダーがありません"));
        }

        // Releases the load and runs it to its end; week was selected last, so with a calendar
        // read the week view appears.
        reading->open();
        TestSupport::run(std::move(loading));
        EXPECT_EQ(content.detailView()->objectName(), QString::fromLatin1(c.shownAfterwards));
        EXPECT_EQ(store.lastError().has_value(), c.loadFails) << "a failure is told in the banner";
    }
}

TEST(ContentViewTest, ToolbarPartsFollowTheSection)
{
    Workspace workspace({calendar(1, std::nullopt, QStringLiteral("Sorvel"))});
    ContentView content(*workspace.store, workspace.sceneState);
    content.show();
    QToolBar *toolbar = content.toolbar();
    // Toolbar actions and buttons are found by object name under the toolbar.
    const auto action = [&](const char *name) { return toolbar->findChild<QAction *>(QString::fromLatin1(name)); };
    const auto visible = [&](const char *name) { return action(name)->isVisible(); };
    auto *create = toolbar->findChild<QToolButton *>(QStringLiteral("create"));
    ASSERT_TRUE(create);

    EXPECT_NE(content.detailView()->objectName(), QStringLiteral("emptyCalendarState"));
    EXPECT_TRUE(visible("today"));
    EXPECT_EQ(action("previous")->toolTip(), QStringLiteral("前の週"));
    EXPECT_TRUE(visible("sync"));
    EXPECT_FALSE(action("sync")->isEnabled()) << "no Google service in this workspace";

    // The month segment switches navigation, and the next tooltip follows the section.
    toolbar->findChild<QToolButton *>(QStringLiteral("monthSegment"))->click();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::month);
    EXPECT_EQ(action("next")->toolTip(), QStringLiteral("次の月"));

    // The search action switches navigation; today hides while search and create stay visible.
    action("search")->trigger();
    EXPECT_EQ(workspace.sceneState.navigation(), NavigationItem::search);
    EXPECT_FALSE(visible("today"));
    EXPECT_TRUE(visible("search"));
    EXPECT_TRUE(create->isVisibleTo(toolbar));

    // Settings hides search and sync.
    workspace.sceneState.selectNavigation(NavigationItem::settings);
    EXPECT_FALSE(visible("search"));
    EXPECT_FALSE(visible("sync"));
    // The create button's visibility is checked only after pending events have run.
    QApplication::processEvents();
    EXPECT_FALSE(create->isVisibleTo(toolbar));

    // "予定・タスク" drops a pending draft before it opens the editor.
    workspace.sceneState.selectNavigation(NavigationItem::week);
    EventDraft pending;
    pending.title = QStringLiteral("drag");
    workspace.sceneState.setPendingEventDraft(pending);
    // The create button's menu carries the new-event item under the name newEvent.
    create->menu()->findChild<QAction *>(QStringLiteral("newEvent"))->trigger();
    EXPECT_FALSE(workspace.sceneState.pendingEventDraft());
    EXPECT_EQ(workspace.sceneState.editorPresentation(), EditorPresentation::create());
}

TEST(WorkspaceSettingsViewTest, PaneStopsAt880PointsExceptForTags)
{
    Workspace workspace;
    // No section was set on the scene state, so the pane opens on accounts.
    WorkspaceSettingsView settings(*workspace.store, workspace.sceneState);
    settings.resize(1200, 700);
    settings.show();
    QApplication::processEvents();
    EXPECT_EQ(settings.titleLabel()->text(), QStringLiteral("アカウント"));
    EXPECT_EQ(settings.paneFrame()->width(), 880);
    // The 880-wide pane sits at the left edge of the 1200-wide view.
    EXPECT_EQ(settings.paneFrame()->x(), 0);

    workspace.sceneState.setSettingsSection(SettingsSection::tags);
    QApplication::processEvents();
    EXPECT_EQ(settings.titleLabel()->text(), QStringLiteral("タグと分類"));
    // Tags fill the whole 1200-wide view.
    EXPECT_EQ(settings.paneFrame()->width(), 1200);
}

TEST(SorvelWindowRootTest, InstallsTheRevealActionAndLoadsTheStoreWhenShown)
{
    auto service = std::make_shared<FakeCalendarService>();
    service->stored = AppSnapshot::empty();
    service->stored.calendars = {calendar(1, std::nullopt, QStringLiteral("Sorvel"))};
    AppStore store(service, nullptr, QStringLiteral("/tmp/google-oauth.json"));
    SceneState sceneState(Date(0));
    int reveals = 0;
    // The last argument is the reveal callback, which the root installs on the scene state only
    // once it is shown.
    SorvelWindowRoot root(store, sceneState, nullptr, nullptr, [&reveals] { ++reveals; });
    // Minimum size, base font and accent highlight are all in place at construction, before the
    // window is shown.
    EXPECT_EQ(root.minimumSize(), QSize(1000, 640));
    EXPECT_EQ(root.font().family(), SorvelTypography::baseFont().family());
    EXPECT_EQ(root.palette().color(QPalette::Highlight), ZodaduZodov::accent());
    EXPECT_FALSE(sceneState.revealMainWindow());

    root.show();
    ASSERT_TRUE(sceneState.revealMainWindow());
    // Revealing through the scene state calls the root's callback once.
    sceneState.reveal();
    EXPECT_EQ(reveals, 1);
    // Loading starts when the window is shown; the fake already holds one calendar for it to read.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return store.calendars().size() == 1; }))
        << "the appearance refresh loads the stored calendars";
}
