/*
 * Checks the plain-value models behind the window shell (sidebar, toolbar, persistence banner,
 * settings pages and menus) by calling their static builders with fixed inputs and comparing the
 * text, flags and symbols they return. Helpers in the anonymous namespace build predictable ids, a
 * Tokyo calendar context, accounts and calendar sources, so each case differs only in the field
 * under test. Most tests are tables of cases run in a loop under SCOPED_TRACE, so a failure names
 * its case. The shell-menu command test drives a SceneState through ShellMenuModel::apply and
 * counts the reveal and open callbacks to see which commands bring the main window forward.
 */
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/UuidText.h"
#include "Views/Parts/PersistenceBannerModel.h"
#include "Views/Settings/SettingsPages.h"
#include "Views/Shell/ShellMenuModel.h"
#include "Views/Shell/SidebarModel.h"
#include "Views/Shell/ToolbarModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds a UUID whose last group is n in decimal, zero-padded to twelve digits, so id(5) ends in
// 000000000005 and the same n always yields the same id. The parse result is dereferenced
// unchecked; the tests only pass small non-negative numbers, which keep the text a well-formed
// UUID.
QUuid id(int n)
{
    return *UuidText::parse(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Fixes both zone and locale, so formatted dates and the AI schedule's nine o'clock are computed
// in Tokyo time whatever zone the test machine uses.
CalendarContext tokyo()
{
    return CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
}

// Account with id(n). lastSync and googleSubject stay empty unless given, which the calendar-list
// and sync tests use to tell a synced account from an unsynced one and a Google-linked account
// from a local one.
Account account(int n, QString name, std::optional<Date> lastSync = std::nullopt,
                std::optional<QString> googleSubject = std::nullopt)
{
    Account a;
    a.id = id(n);
    a.name = std::move(name);
    a.lastSync = lastSync;
    a.googleSubject = std::move(googleSubject);
    return a;
}

// Calendar source with id(n), linked to account id(accountNumber). Passing std::nullopt leaves
// accountID unset, so the calendar is unassigned; a number with no matching account makes it
// belong to an unknown account. The colour is fixed because no test checks it.
CalendarSource calendar(int n, std::optional<int> accountNumber, QString name, bool visible = true)
{
    CalendarSource c;
    c.id = id(n);
    if (accountNumber)
        c.accountID = id(*accountNumber);
    c.name = std::move(name);
    c.colorHex = QStringLiteral("#336699");
    c.isVisible = visible;
    return c;
}

// Flattens destinations to their titles and appends an asterisk to each highlighted one, so a
// single list comparison checks both the order and which entry is highlighted.
QStringList titles(const QList<SidebarModel::Destination> &destinations)
{
    QStringList out;
    for (const auto &d : destinations)
        out << d.title + (d.isHighlighted ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

TEST(SidebarModelTest, CalendarDestinationOpensTheLastCalendarViewAndIsHighlightedForBoth)
{
    struct Case {
        const char *name;
        NavigationItem navigation;
        NavigationItem calendarNavigation;
        QStringList expected;
        SidebarModel::SectionContent content;
    };
    // The calendar destination is highlighted only while week or month is showing. Search, report
    // and meetings highlight their own entry, and settings highlights none of the four, since it
    // has its own destination checked through settingsDestination.
    const Case cases[] = {
        {"week", NavigationItem::week, NavigationItem::week, {"カレンダー*", "会議ノート", "検索", "時間レポート"},
         SidebarModel::SectionContent::calendars},
        {"month", NavigationItem::month, NavigationItem::month, {"カレンダー*", "会議ノート", "検索", "時間レポート"},
         SidebarModel::SectionContent::calendars},
        {"search keeps the mini month", NavigationItem::search, NavigationItem::month,
         {"カレンダー", "会議ノート", "検索*", "時間レポート"}, SidebarModel::SectionContent::calendars},
        {"report", NavigationItem::report, NavigationItem::week, {"カレンダー", "会議ノート", "検索", "時間レポート*"},
         SidebarModel::SectionContent::calendars},
        {"meetings", NavigationItem::meetings, NavigationItem::week,
         {"カレンダー", "会議ノート*", "検索", "時間レポート"}, SidebarModel::SectionContent::meetingHistory},
        {"settings", NavigationItem::settings, NavigationItem::week, {"カレンダー", "会議ノート", "検索", "時間レポート"},
         SidebarModel::SectionContent::settingsList},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto destinations = SidebarModel::destinations(c.navigation, c.calendarNavigation);
        EXPECT_EQ(titles(destinations), c.expected);
        // The first destination always targets the calendar view used last, so leaving search
        // after month leads back to month rather than to week.
        EXPECT_EQ(destinations.front().item, c.calendarNavigation);
        EXPECT_EQ(SidebarModel::settingsDestination(c.navigation).isHighlighted,
                  c.navigation == NavigationItem::settings);
        EXPECT_EQ(SidebarModel::sectionContent(c.navigation), c.content);
    }
    // The third argument marks a running recording; the dot appears on the second destination, the
    // meeting notes, and not on the calendar entry.
    EXPECT_TRUE(SidebarModel::destinations(NavigationItem::week, NavigationItem::week, true)[1].showsRecordingDot);
    EXPECT_FALSE(SidebarModel::destinations(NavigationItem::week, NavigationItem::week, true)[0].showsRecordingDot);
}

TEST(SidebarModelTest, SettingsRowsAreAlwaysAllFiveWithTheCurrentSelected)
{
    // Each row is rendered as title, space, symbol and an asterisk when selected; all five
    // sections are listed whatever is selected, and only meetingGuides carries the mark here.
    const auto rows = SidebarModel::settingsRows(SettingsSection::meetingGuides);
    QStringList got;
    for (const auto &row : rows)
        got << row.title + QLatin1Char(' ') + row.symbol + (row.isSelected ? QStringLiteral("*") : QString());
    EXPECT_EQ(got, (QStringList {"アカウント person.crop.circle", "タグと分類 tag", "会議と音声 waveform",
                                 "会議ガイド book.closed*", "RI Raved sparkles"}));
}

TEST(SidebarModelTest, MeetingHistoryListsEveryRecordAndGatesTheCreateButton)
{
    const CalendarContext tokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    MeetingRecord blank;
    blank.id = QUuid(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    // A title of only whitespace, to check that it is treated as untitled and shown with the
    // placeholder title.
    blank.title = QStringLiteral(" \n");
    blank.start = Date(700000000);  // 9 March 2023, 5:26 in Tokyo
    MeetingRecord named = blank;
    named.id = QUuid(QStringLiteral("00000000-0000-4000-8000-000000000002"));
    named.title = QStringLiteral("週次定例");
    // One million seconds before blank, so named starts earlier; rows[0] is still blank, which is
    // both first in the input and the later start.
    named.start = Date(699000000);

    // Arguments are records, selected id, active id, loaded, creating, capture state and context.
    // Named is selected and blank is active, so each flag is expected on a different row.
    const auto history = SidebarModel::meetingHistory({blank, named}, named.id, blank.id, true, false,
                                                      MeetingCaptureState::idle, tokyo);
    EXPECT_TRUE(history.canCreate);
    EXPECT_FALSE(history.showsEmptyText);
    ASSERT_EQ(history.rows.size(), 2);
    EXPECT_EQ(history.rows[0].title, QStringLiteral("無題の会議"));
    // The detail is month, day and time without a year. Tokyo is UTC+9, which puts this moment at
    // 5:26 on 9 March.
    EXPECT_EQ(history.rows[0].detail, QStringLiteral("3月9日 5:26"));
    EXPECT_TRUE(history.rows[0].isActive);
    EXPECT_FALSE(history.rows[0].isSelected);
    EXPECT_EQ(history.rows[1].title, QStringLiteral("週次定例"));
    EXPECT_TRUE(history.rows[1].isSelected);
    // The same moment in another zone reads as that zone's time, however often it was shown before.
    const CalendarContext london = CalendarContext::make("Europe/London", QStringLiteral("ja_JP"));
    const auto elsewhere = SidebarModel::meetingHistory({blank}, std::nullopt, std::nullopt, true, false,
                                                        MeetingCaptureState::idle, london);
    // London is on UTC+0 in early March, nine hours behind Tokyo, so the same moment falls at
    // 20:26 on the previous day.
    EXPECT_EQ(elsewhere.rows[0].detail, QStringLiteral("3月8日 20:26"));
    const auto again = SidebarModel::meetingHistory({blank}, std::nullopt, std::nullopt, true, false,
                                                    MeetingCaptureState::idle, tokyo);
    EXPECT_EQ(again.rows[0].detail, QStringLiteral("3月9日 5:26"));

    struct Case {
        const char *name;
        bool loaded;
        bool creating;
        MeetingCaptureState capture;
    };
    // Creation is refused before the history has loaded, while a create is already in flight, and
    // in every capture state other than idle. With no records, each case also shows the empty text
    // and no rows.
    const Case refused[] = {
        {"not loaded", false, false, MeetingCaptureState::idle},
        {"creating", true, true, MeetingCaptureState::idle},
        {"starting", true, false, MeetingCaptureState::starting},
        {"recording", true, false, MeetingCaptureState::recording},
        {"stopping", true, false, MeetingCaptureState::stopping},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        const auto gated = SidebarModel::meetingHistory({}, std::nullopt, std::nullopt, c.loaded, c.creating, c.capture, tokyo);
        EXPECT_FALSE(gated.canCreate);
        EXPECT_TRUE(gated.showsEmptyText);
        EXPECT_TRUE(gated.rows.isEmpty());
    }
    EXPECT_TRUE(SidebarModel::destinations(NavigationItem::week, NavigationItem::week, true)[1].showsRecordingDot);
}

TEST(SidebarModelTest, CalendarsAreGroupedByAccountInStoreOrder)
{
    const CalendarContext calendarContext = tokyo();
    const Date now = calendarContext.date(QDate(2025, 5, 10), QTime(12, 0));
    const QList<Account> accounts {
        account(1, QStringLiteral("仕事"), calendarContext.date(QDate(2025, 5, 9), QTime(12, 0))),
        account(2, QStringLiteral("空のアカウント")),
    };
    const QList<CalendarSource> calendars {
        calendar(10, 1, QStringLiteral("会議室")),
        calendar(11, std::nullopt, QStringLiteral("Sorvel")),
        calendar(12, 99, QStringLiteral("持ち主のいないカレンダー")),
        calendar(13, 1, QStringLiteral("休暇"), false),
        calendar(14, std::nullopt, QStringLiteral("<b>ローカル</b>"), false),
    };

    // Expected: unassigned calendars keep store order, the calendar of account 99 is dropped, and
    // each known account forms a group with its own calendars in store order, hidden ones
    // included.
    const auto list = SidebarModel::calendarList(accounts, calendars, now, calendarContext);
    ASSERT_EQ(list.unassigned.size(), 2);
    EXPECT_EQ(list.unassigned[0].name, QStringLiteral("Sorvel"));
    // The markup in the name is kept as literal text, neither stripped nor interpreted.
    EXPECT_EQ(list.unassigned[1].name, QStringLiteral("<b>ローカル</b>"));
    // A hidden calendar gets the empty square symbol and the hidden accessible value; a visible
    // one gets the filled checkmark square, as row 0 of the first group shows.
    EXPECT_EQ(list.unassigned[1].symbol, QStringLiteral("square"));
    EXPECT_EQ(list.unassigned[1].accessibleValue, QStringLiteral("非表示"));

    ASSERT_EQ(list.groups.size(), 2);
    EXPECT_EQ(list.groups[0].name, QStringLiteral("仕事"));
    // Only the prefix is pinned; the length check requires that a formatted sync time actually
    // follows it.
    EXPECT_TRUE(list.groups[0].help.startsWith(QStringLiteral("最終同期 "))) << list.groups[0].help.toStdString();
    EXPECT_GT(list.groups[0].help.size(), QStringLiteral("最終同期 ").size());
    ASSERT_EQ(list.groups[0].rows.size(), 2);
    EXPECT_EQ(list.groups[0].rows[0].name, QStringLiteral("会議室"));
    EXPECT_EQ(list.groups[0].rows[0].symbol, QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(list.groups[0].rows[0].accessibleValue, QStringLiteral("表示"));
    EXPECT_EQ(list.groups[0].rows[1].name, QStringLiteral("休暇"));

    // An account without calendars keeps its header; a calendar of an unknown account is not listed.
    EXPECT_EQ(list.groups[1].help, QStringLiteral("未同期"));
    EXPECT_TRUE(list.groups[1].rows.isEmpty());
}

TEST(ToolbarModelTest, PartsFollowTheSection)
{
    struct Case {
        const char *name;
        NavigationItem navigation;
        bool dates;
        bool picker;
        bool actions;
        const char *previousHelp;
    };
    // Date navigation and the view picker appear only for week and month, and actions also for
    // search and report. The previous-button help reads as week for every section except month.
    const Case cases[] = {
        {"week", NavigationItem::week, true, true, true, "前の週"},
        {"month", NavigationItem::month, true, true, true, "前の月"},
        {"search", NavigationItem::search, false, false, true, "前の週"},
        {"report", NavigationItem::report, false, false, true, "前の週"},
        {"meetings", NavigationItem::meetings, false, false, false, "前の週"},
        {"settings", NavigationItem::settings, false, false, false, "前の週"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sync off, no service and no accounts, so only the section-driven parts vary between
        // cases.
        const ToolbarModel model = ToolbarModel::make(c.navigation, false, false, {});
        EXPECT_EQ(model.showsDateNavigation, c.dates);
        EXPECT_EQ(model.showsViewPicker, c.picker);
        EXPECT_EQ(model.showsActions, c.actions);
        EXPECT_EQ(model.previousHelp, QString::fromUtf8(c.previousHelp));
    }
    // The next-button help follows the same rule: month names the next month, every other section
    // the next week.
    EXPECT_EQ(ToolbarModel::make(NavigationItem::month, false, false, {}).nextHelp, QStringLiteral("次の月"));
    EXPECT_EQ(ToolbarModel::make(NavigationItem::week, false, false, {}).nextHelp, QStringLiteral("次の週"));
}

TEST(ToolbarModelTest, SyncNeedsTheGoogleServiceAGoogleAccountAndNoRunningSync)
{
    // Only the second account has a Google subject; the first, like the single account in local,
    // counts as not linked.
    const QList<Account> google {account(1, QStringLiteral("a")), account(2, QStringLiteral("g"), {}, QStringLiteral("sub"))};
    const QList<Account> local {account(1, QStringLiteral("a"))};
    struct Case {
        const char *name;
        bool syncing;
        bool service;
        QList<Account> accounts;
        bool enabled;
    };
    // Sync is enabled only when all three hold: no sync already running, the Google service
    // present and at least one account with a subject. The progress indicator and both help texts
    // follow the syncing flag alone.
    const Case cases[] = {
        {"ready", false, true, google, true},
        {"no Google service", false, false, google, false},
        {"no account with a subject", false, true, local, false},
        {"no accounts", false, true, {}, false},
        {"already syncing", true, true, google, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolbarModel model = ToolbarModel::make(NavigationItem::week, c.syncing, c.service, c.accounts);
        EXPECT_EQ(model.isSyncEnabled, c.enabled);
        EXPECT_EQ(model.showsProgress, c.syncing);
        EXPECT_EQ(model.syncHelp, c.syncing ? QStringLiteral("同期中") : QStringLiteral("Googleカレンダーを今すぐ同期"));
        EXPECT_EQ(model.syncAccessibleName,
                  c.syncing ? QStringLiteral("Googleカレンダーを同期中") : QStringLiteral("Googleカレンダーを更新"));
    }
}

TEST(PersistenceBannerModelTest, RetryIsOfferedOnlyWhileRememberedAndEnabledOnlyWhileNotSyncing)
{
    // Arguments are the message, whether a retry is remembered and whether a sync is running;
    // without a message nothing shows whatever the other two are.
    EXPECT_FALSE(PersistenceBannerModel::make(std::nullopt, true, false).isVisible);

    const auto plain = PersistenceBannerModel::make(QStringLiteral("保存できませんでした。"), false, false);
    EXPECT_TRUE(plain.isVisible);
    EXPECT_EQ(plain.message, QStringLiteral("保存できませんでした。"));
    EXPECT_FALSE(plain.showsRetry);

    // Retry is offered whenever one is remembered, but stays disabled while a sync runs.
    const auto syncing = PersistenceBannerModel::make(QStringLiteral("x"), true, true);
    EXPECT_TRUE(syncing.showsRetry);
    EXPECT_FALSE(syncing.isRetryEnabled);
    EXPECT_TRUE(PersistenceBannerModel::make(QStringLiteral("x"), true, false).isRetryEnabled);
}

TEST(SettingsPagesTest, OnlyTheTagsPaneTakesTheFullWidth)
{
    // Walks every section, so a newly added one also has to have a non-empty title and the 880 cap
    // unless it is tags.
    for (SettingsSection section : allCases<SettingsSection>()) {
        const SettingsPage page = SettingsPage::of(section);
        EXPECT_EQ(page.section, section);
        EXPECT_FALSE(page.title.isEmpty());
        EXPECT_EQ(page.maximumWidth, section == SettingsSection::tags ? std::nullopt : std::optional<int>(880));
    }
    EXPECT_EQ(SettingsPage::of(SettingsSection::riRaved).title, QStringLiteral("RI Raved"));
}

TEST(ShellMenuModelTest, CommandsNeedAWorkspaceButQuitNeverDoes)
{
    using State = MeetingCaptureState;
    struct Case {
        const char *name;
        bool commandsEnabled;
        bool hasWorkspace;
        State capture;
        bool canStop;
    };
    // commandsEnabled controls settings, new event and the navigation items; hasWorkspace alone
    // controls opening meeting notes; canStop is expected only while starting or recording with a
    // workspace. The closing case keeps meetings and stop usable although the other commands are
    // off.
    const Case cases[] = {
        {"signed out", false, false, State::idle, false},
        {"closing", false, true, State::recording, true},
        {"idle", true, true, State::idle, false},
        {"starting", true, true, State::starting, true},
        {"recording", true, true, State::recording, true},
        {"stopping", true, true, State::stopping, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const ShellMenu &menu : ShellMenuModel::menuBar(c.commandsEnabled, c.hasWorkspace, c.capture)) {
            for (const ShellMenuItem &item : menu.items) {
                // Separators and text lines are skipped so only choosable items are compared.
                if (item.kind != ShellMenuItem::Kind::action)
                    continue;
                // Each item becomes menu/title, a space, the portable shortcut text and " (off)"
                // when disabled; the stop item has no shortcut, so its expected text ends right
                // after the space.
                got << menu.title + QLatin1Char('/') + item.title + QLatin1Char(' ')
                        + item.shortcut.toString(QKeySequence::PortableText)
                        + (item.isEnabled ? QString() : QStringLiteral(" (off)"));
            }
        }
        const QString off = c.commandsEnabled ? QString() : QStringLiteral(" (off)");
        // The meeting menu needs a workspace only, also while it closes.
        const QString meetingsOff = c.hasWorkspace ? QString() : QStringLiteral(" (off)");
        const QString stopOff = c.canStop ? QString() : QStringLiteral(" (off)");
        // Quit never carries the suffix, so it stays enabled in every case, signed out included.
        EXPECT_EQ(got, (QStringList {"Sorvel/設定… Ctrl+," + off, "Sorvel/Sorvelを終了 Ctrl+Q",
                                     "ファイル/新しい予定 Ctrl+N" + off, "移動/カレンダー Ctrl+1" + off,
                                     "移動/今日 Ctrl+T" + off, "移動/検索 Ctrl+F" + off,
                                     "会議/会議ノートを開く Ctrl+Shift+M" + meetingsOff,
                                     "会議/文字起こしを停止 " + stopOff}));
    }
}

TEST(ShellMenuModelTest, TrayMenuAsksToSignInWithoutAWorkspaceAndIsDisabledWhileClosing)
{
    // First argument is whether there is a workspace, second whether the window is closing;
    // without a workspace the tray holds a single disabled prompt line.
    const auto signedOut = ShellMenuModel::trayMenu(false, false);
    ASSERT_EQ(signedOut.size(), 1);
    EXPECT_EQ(signedOut[0].kind, ShellMenuItem::Kind::text);
    EXPECT_EQ(signedOut[0].title, QStringLiteral("Sorvelにログインしてください"));
    EXPECT_FALSE(signedOut[0].isEnabled);

    using State = MeetingCaptureState;
    struct Case {
        const char *name;
        State capture;
        QStringList items;  // "-" a separator, "(text)" a line that cannot be chosen, "(off)" disabled
        QString title;
        QString symbol;
    };
    // While capturing, a non-choosable status line and a stop item follow the two open items, and
    // stop is disabled while stopping. Title and symbol change for every non-idle state; idle has
    // an empty symbol.
    const Case cases[] = {
        {"idle", State::idle, {"カレンダーを開く", "会議ノートを開く", "-", "設定…", "Sorvelを終了"}, "Sorvel", ""},
        {"starting", State::starting,
         {"カレンダーを開く", "会議ノートを開く", "音声を準備中 (text)", "文字起こしを停止", "-", "設定…", "Sorvelを終了"},
         "Sorvel 文字起こし中", "record.circle.fill"},
        {"recording", State::recording,
         {"カレンダーを開く", "会議ノートを開く", "文字起こし中 (text)", "文字起こしを停止", "-", "設定…", "Sorvelを終了"},
         "Sorvel 文字起こし中", "record.circle.fill"},
        {"stopping", State::stopping,
         {"カレンダーを開く", "会議ノートを開く", "停止・保存中 (text)", "文字起こしを停止 (off)", "-", "設定…",
          "Sorvelを終了"},
         "Sorvel 文字起こし中", "record.circle.fill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const auto &item : ShellMenuModel::trayMenu(true, false, c.capture)) {
            if (item.kind == ShellMenuItem::Kind::separator)
                got << QStringLiteral("-");
            else if (item.kind == ShellMenuItem::Kind::text)
                got << item.title + QStringLiteral(" (text)");
            else
                got << item.title + (item.isEnabled ? QString() : QStringLiteral(" (off)"));
        }
        EXPECT_EQ(got, c.items);
        EXPECT_EQ(ShellMenuModel::trayTitle(c.capture), c.title);
        EXPECT_EQ(ShellMenuModel::traySymbol(c.capture), c.symbol);
        // With closing set, every action item is disabled in every capture state.
        for (const auto &item : ShellMenuModel::trayMenu(true, true, c.capture)) {
            if (item.kind == ShellMenuItem::Kind::action) {
                EXPECT_FALSE(item.isEnabled) << item.title.toStdString();
            }
        }
    }
    // Called without an argument, the title is the plain idle one.
    EXPECT_EQ(ShellMenuModel::trayTitle(), QStringLiteral("Sorvel"));
}

TEST(ShellMenuModelTest, CommandsActOnTheNavigationState)
{
    // The scene starts with Date(10) selected; each apply call passes Date(20) as the current
    // time, which the today command has to copy into the selection.
    SceneState state(Date(10));
    int reveals = 0;
    int opens = 0;
    // Counts reveal calls installed on the scene state, to see which commands bring the main
    // window forward.
    state.setRevealMainWindow([&reveals] { ++reveals; });
    const auto open = [&opens] { ++opens; };

    state.selectNavigation(NavigationItem::month);
    ShellMenuModel::apply(ShellCommand::openSettings, state, Date(20), open);
    EXPECT_EQ(state.navigation(), NavigationItem::settings);
    EXPECT_EQ(reveals, 1);

    // Leaving settings through showCalendar returns to month, the calendar view used before
    // settings.
    ShellMenuModel::apply(ShellCommand::showCalendar, state, Date(20), open);
    EXPECT_EQ(state.navigation(), NavigationItem::month);
    EXPECT_EQ(reveals, 2);

    // "今日", "検索" and "新しい予定" change the state without bringing the window forward.
    EventDraft pending;
    pending.title = QStringLiteral("drag");
    state.setPendingEventDraft(pending);
    // The pending draft is dropped and the editor is presented in create mode.
    ShellMenuModel::apply(ShellCommand::newEvent, state, Date(20), open);
    EXPECT_FALSE(state.pendingEventDraft());
    EXPECT_EQ(state.editorPresentation(), EditorPresentation::create());
    ShellMenuModel::apply(ShellCommand::today, state, Date(20), open);
    EXPECT_EQ(state.selectedDate(), Date(20));
    ShellMenuModel::apply(ShellCommand::search, state, Date(20), open);
    EXPECT_EQ(state.navigation(), NavigationItem::search);
    EXPECT_EQ(reveals, 2);

    // Opens a separate calendar window through the callback, and navigation returns to month.
    ShellMenuModel::apply(ShellCommand::openCalendarWindow, state, Date(20), open);
    EXPECT_EQ(state.navigation(), NavigationItem::month);
    EXPECT_EQ(opens, 1);
}

TEST(ToolbarModelTest, ProposedAIScheduleRunsAtNineOnTheSelectedDayButNotBeforeFiveMinutesFromNow)
{
    const CalendarContext calendar = tokyo();
    // Nine o'clock today is only three minutes after now, so the five-minute floor, now plus 300
    // seconds (9:02), wins.
    const Date now = calendar.date(QDate(2025, 5, 10), QTime(8, 57));
    struct Case {
        const char *name;
        Date selected;
        Date expected;
    };
    // For today and any past day the first run is now plus five minutes; for a later day it is
    // 9:00 on that day, whatever time of day was selected.
    const Case cases[] = {
        {"today before 08:55", calendar.date(QDate(2025, 5, 10), QTime(20, 0)), now.addingTimeInterval(300)},
        {"a past day", calendar.date(QDate(2025, 4, 1), QTime(9, 0)), now.addingTimeInterval(300)},
        {"a later day", calendar.date(QDate(2025, 5, 12), QTime(23, 30)), calendar.date(QDate(2025, 5, 12), QTime(9, 0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AISchedule schedule = ToolbarModel::proposedAISchedule(id(5), c.selected, now, calendar);
        EXPECT_EQ(schedule.firstRun, c.expected);
        EXPECT_EQ(schedule.id, id(5));
        // Besides the start, the proposal is daily, active, has empty title and prompt, and
        // carries the context's zone id.
        EXPECT_EQ(schedule.recurrence, EventRecurrence::daily);
        EXPECT_FALSE(schedule.isPaused);
        EXPECT_TRUE(schedule.title.isEmpty());
        EXPECT_TRUE(schedule.prompt.isEmpty());
        EXPECT_EQ(schedule.timeZoneID, QStringLiteral("Asia/Tokyo"));
    }
    const Date early = calendar.date(QDate(2025, 5, 10), QTime(7, 0));
    // At 7:00, nine o'clock the same day is two hours ahead, past the five-minute floor, so it is
    // kept.
    EXPECT_EQ(ToolbarModel::proposedAISchedule(id(5), early, early, calendar).firstRun,
              calendar.date(QDate(2025, 5, 10), QTime(9, 0)));
}
