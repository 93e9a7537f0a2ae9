/*
 * Tests the account settings pane at two levels. The pure model functions (warning totals, monthly
 * counts per calendar, status labels, cards, the add button, preference edits and layout) are
 * called directly on plain inputs. The view and its preferences section are driven through a real
 * AppStore backed by fake calendar and Google services. View tests click widgets found by object
 * name, wait with TestSupport::spinUntil or settle for the store's asynchronous work, and then
 * read the fake service's script log or saves to see what reached the backend. Fixed dates in the
 * Tokyo context keep date-dependent text stable.
 */
#include "FakeCalendarService.h"
#include "FakeGoogleAccountService.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Support/UuidText.h"
#include "TestSupport.h"
#include "Views/Settings/AccountSettingsModel.h"
#include "Views/Settings/AccountSettingsView.h"
#include "Views/Settings/CalendarPreferencesModel.h"
#include "Views/Settings/CalendarPreferencesSection.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using Fixtures::id;
using namespace AccountSettingsModel;

namespace {

Account googleAccount(int n, QString name)
{
    Account a = Fixtures::account(id(n), AccountKind::work);
    a.name = std::move(name);
    a.email = QStringLiteral("user%1@example.com").arg(n);
    a.googleSubject = QString::number(n);
    return a;
}

// An account number n maps to the owner id(n), and nullopt leaves the calendar with no account.
// Passing false for receivesBusyBlocks keeps the calendar out of the custom busy-block targets in
// the layout checks.
CalendarSource calendar(int n, std::optional<int> account, QString name, bool receivesBusyBlocks = true)
{
    CalendarSource c = Fixtures::calendar(id(n), account ? std::optional<QUuid>(id(*account)) : std::nullopt,
                                          receivesBusyBlocks);
    c.name = std::move(name);
    return c;
}

} // namespace

TEST(AccountSettingsModelTest, WarningsAndMonthlyCounts)
{
    // The expected 6 equals 2 skipped calendars plus 3 skipped events plus 1 failed calendar; an
    // empty list totals 0.
    EXPECT_EQ(warningCount({GoogleSyncWarning::skippedCalendars(id(1), 2), GoogleSyncWarning::skippedEvents(id(2), 3),
                            GoogleSyncWarning::calendarFailed(id(3))}),
              6);
    EXPECT_EQ(warningCount({}), 0);

    // Noon on 15 May in Tokyo, so month boundaries are taken in that context, not UTC.
    const CalendarContext tokyo = Fixtures::tokyo();
    const Date now = Fixtures::at(tokyo, 2024, 5, 15, 12);
    const auto event = [&](int n, int calendarNumber, Date start) {
        return Fixtures::event(id(n), id(n), id(calendarNumber), start, start.addingTimeInterval(1800));
    };
    // Events 1 and 2 sit on May's inclusive edges and 3 and 4 fall just outside, so calendar 10
    // counts 2. Event 5 belongs only to calendar 11.
    const QList<CalendarEvent> events = {
        event(1, 10, Fixtures::at(tokyo, 2024, 5, 1)),          // first instant of the month
        event(2, 10, Fixtures::at(tokyo, 2024, 5, 31, 23, 59)), // last minute
        event(3, 10, Fixtures::at(tokyo, 2024, 6, 1)),          // first instant of the next month
        event(4, 10, Fixtures::at(tokyo, 2024, 4, 30, 23, 59)), // the month before
        event(5, 11, Fixtures::at(tokyo, 2024, 5, 20)),         // another calendar
    };
    const QHash<QUuid, qint64> counts = monthlyEventCounts(events, now, tokyo);
    EXPECT_EQ(counts.value(id(10)), 2);
    EXPECT_EQ(counts.value(id(11)), 1);
    // Calendar 12 has no events; QHash::value returns 0 for a missing key, so it reads as zero.
    EXPECT_EQ(counts.value(id(12)), 0);
    // With now moved to 2 June, only event 3 lands in June for calendar 10.
    EXPECT_EQ(monthlyEventCounts(events, Fixtures::at(tokyo, 2024, 6, 2), tokyo).value(id(10)), 1)
        << "the next month counts the event at its first instant";
}

TEST(AccountSettingsModelTest, StatusLabels)
{
    // Each case sets whether the account is Google, its sync status, and whether authentication is
    // pending. The literal "line" is passed as the status text, so the expected labels show where
    // that text is used and where a fixed label replaces it.
    struct Case {
        const char *name;
        bool google;
        GoogleSyncStatus status;
        bool pending;
        StatusLabel expected;
    };
    // Pending authentication changes the label only in the syncing case shown. A connected account
    // with pending set still shows the passed text with a green check, and a local account reads
    // "ローカル" whatever the status.
    const Case cases[] = {
        {"local", false, GoogleSyncStatus::connected, true, {"ローカル", "internaldrive", Tone::secondary}},
        {"reconnect waiting for the browser", true, GoogleSyncStatus::syncing, true,
         {"Google認証中", "arrow.triangle.2.circlepath", Tone::secondary}},
        {"idle", true, GoogleSyncStatus::idle, false, {"line", "circle", Tone::secondary}},
        {"syncing", true, GoogleSyncStatus::syncing, false, {"line", "arrow.triangle.2.circlepath", Tone::secondary}},
        {"connected", true, GoogleSyncStatus::connected, true, {"line", "checkmark.circle.fill", Tone::green}},
        {"reconnect required", true, GoogleSyncStatus::reconnectRequired, false,
         {"line", "exclamationmark.circle.fill", Tone::orange}},
        {"failed", true, GoogleSyncStatus::failed, false, {"line", "exclamationmark.circle.fill", Tone::orange}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The account is rebuilt for each case, so resetting googleSubject in one case cannot
        // carry into the next.
        Account account = googleAccount(1, "A");
        if (!c.google)
            account.googleSubject.reset();
        EXPECT_EQ(statusLabel(account, c.status, QStringLiteral("line"), c.pending), c.expected);
    }
}

TEST(AccountSettingsModelTest, CardsAndAddButton)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    Inputs inputs;
    Account local = Fixtures::account(id(1), AccountKind::personal);
    // An empty name leaves the local card's avatar text empty.
    local.name = QString();
    inputs.accounts = {googleAccount(2, "仕事"), local};
    // A last sync one day before now renders as "最終同期 昨日".
    inputs.accounts[0].lastSync = Fixtures::at(tokyo, 2024, 5, 14, 12);
    // Calendar 10 has no account and shows on neither card. Calendars 11 and 13 go to the Google
    // card and 12 goes to the local card.
    inputs.calendars = {calendar(10, std::nullopt, "Sorvel"), calendar(11, 2, "B"), calendar(12, 1, "L"),
                        calendar(13, 2, "A")};
    inputs.statuses = {{id(2), GoogleSyncStatus::reconnectRequired}};
    inputs.statusMessages = {{id(2), "再接続してください"}};
    inputs.warnings = {{id(2), {GoogleSyncWarning::calendarFailed(id(11))}}};
    inputs.hasGoogleAccountService = true;
    // Cards follow the order of inputs.accounts, so the Google account comes first.
    const QList<Card> result = cards(inputs, Fixtures::at(tokyo, 2024, 5, 15, 12), tokyo);
    ASSERT_EQ(result.size(), 2);
    const Card &google = result[0];
    EXPECT_TRUE(google.isGoogle);
    EXPECT_TRUE(google.actionsEnabled);
    EXPECT_EQ(google.avatarText, QStringLiteral("仕"));
    EXPECT_EQ(google.lastSyncText, QStringLiteral("最終同期 昨日"));
    EXPECT_EQ(google.primaryAction, PrimaryAction::reconnect);
    EXPECT_EQ(google.primaryTitle, QStringLiteral("再接続"));
    EXPECT_EQ(google.primaryAccessibleName, QStringLiteral("仕事を再接続"));
    EXPECT_EQ(google.disconnectAccessibleName, QStringLiteral("仕事の接続を解除"));
    EXPECT_EQ(google.warningText, QStringLiteral("確認が必要な項目 1件"));
    ASSERT_EQ(google.calendars.size(), 2);
    // Calendars keep store order, so B (11) comes before A (13) rather than being sorted by name.
    EXPECT_EQ(google.calendars[0].name, QStringLiteral("B")) << "store order";
    // inputs holds no events, so every monthly count is zero.
    EXPECT_EQ(google.calendars[0].countText, QStringLiteral("今月 0件"));
    const Card &other = result[1];
    EXPECT_FALSE(other.isGoogle);
    EXPECT_TRUE(other.avatarText.isEmpty());
    EXPECT_FALSE(other.lastSyncText);
    EXPECT_EQ(other.status.text, QStringLiteral("ローカル"));
    EXPECT_EQ(other.calendars.size(), 1);

    // With authentication pending, a sync running and the status moved to syncing, the card
    // disables its actions and calendars, shows progress, and its primary action returns to sync
    // now. A default Date() still builds the card.
    inputs.isAuthenticationPending = true;
    inputs.isSyncing = true;
    inputs.statuses[id(2)] = GoogleSyncStatus::syncing;
    const Card busy = cards(inputs, Date(), tokyo)[0];
    EXPECT_FALSE(busy.actionsEnabled);
    EXPECT_FALSE(busy.calendarsEnabled);
    EXPECT_TRUE(busy.showsProgress);
    EXPECT_EQ(busy.progressAccessibleName, QStringLiteral("仕事を同期中"));
    EXPECT_EQ(busy.primaryTitle, QStringLiteral("今すぐ同期"));

    // The two strings in each expected value are the same ones the view tests later read from the
    // add button: the OAuth-file message and the waiting-for-authentication name.
    EXPECT_EQ(addButton(true, false, false), (AddButton{false, true, "Googleアカウントを接続", "Googleアカウントを追加"}));
    EXPECT_EQ(addButton(true, true, true), (AddButton{true, false, "Googleアカウントを接続", "Google認証を待っています"}));
    EXPECT_EQ(addButton(false, false, false),
              (AddButton{false, false, "OAuth設定ファイルが必要です", "Googleアカウントを追加"}));
    // The title uses the email, not the account name "x".
    EXPECT_EQ(disconnectConfirmationTitle(googleAccount(2, "x")), QStringLiteral("user2@example.com の接続を解除"));
}

TEST(CalendarPreferencesModelTest, ChangesAndLayout)
{
    using namespace CalendarPreferencesModel;
    // setting and settingCustomTarget return updated copies, so each result is assigned back to p.
    AppPreferences p = AppPreferences::defaults();
    p = setting(p, Toggle::mergeDuplicates, false);
    EXPECT_FALSE(p.mergeDuplicates);
    EXPECT_FALSE(value(p, Toggle::mergeDuplicates));
    EXPECT_TRUE(value(p, Toggle::crossAccountAvailability));
    p = settingCustomTarget(p, id(11), true);
    // Adding id(11) twice leaves a single entry in the set.
    p = settingCustomTarget(p, id(11), true);
    EXPECT_EQ(p.customBusyBlockCalendarIDs, QSet<QUuid>{id(11)});
    p = settingScope(p, BusyBlockScope::workOnly);
    // Switching away from custom keeps the chosen ids, so going back to custom restores them.
    EXPECT_EQ(p.customBusyBlockCalendarIDs, QSet<QUuid>{id(11)}) << "leaving custom keeps the set";

    const QList<CalendarSource> calendars = {calendar(10, 1, "A"), calendar(11, 1, "B", false), calendar(12, 1, "C")};
    Layout layout = CalendarPreferencesModel::layout(p, calendars);
    // With automatic busy blocks on, the scope picker shows, but custom targets show only under
    // the custom scope.
    EXPECT_TRUE(layout.showsScopePicker);
    EXPECT_FALSE(layout.showsCustomTargets);
    p = settingScope(p, BusyBlockScope::custom);
    p = settingCustomTarget(p, id(12), true);
    layout = CalendarPreferencesModel::layout(p, calendars);
    // Calendar 11 is in the set but is still dropped because it receives no busy blocks. Calendar
    // 10 is listed unchecked and calendar 12, added just above, is listed checked.
    ASSERT_EQ(layout.customTargets.size(), 2) << "a calendar that receives no busy blocks is not listed";
    EXPECT_EQ(layout.customTargets[0].first.id, id(10));
    EXPECT_FALSE(layout.customTargets[0].second);
    EXPECT_TRUE(layout.customTargets[1].second);
    // Turning automatic busy blocks off hides both controls and empties the target list.
    p = setting(p, Toggle::automaticBusyBlocks, false);
    layout = CalendarPreferencesModel::layout(p, calendars);
    EXPECT_FALSE(layout.showsScopePicker);
    EXPECT_FALSE(layout.showsCustomTargets);
    EXPECT_TRUE(layout.customTargets.isEmpty());
}

namespace {

// Two Google accounts and a local one over the fakes, and the accounts pane on them.
struct AccountPaneFixture {
    CalendarContext tokyo = Fixtures::tokyo();
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::shared_ptr<FakeGoogleAccountService> google;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<AccountSettingsView> view;

    // Passing false leaves google null, so the store has no Google service; the configuration-hint
    // test relies on this.
    explicit AccountPaneFixture(bool withGoogle = true)
    {
        AppSnapshot s = AppSnapshot::empty();
        Account local = Fixtures::account(id(3), AccountKind::personal);
        local.name = QStringLiteral("ローカル");
        s.accounts = {googleAccount(1, "仕事"), googleAccount(2, "個人"), local};
        // The Sorvel calendar sits at index 0, which puts calendar 11 at index 2, the index the
        // visibility test reads back from the store.
        s.calendars = {CalendarSource::sorvel(), calendar(10, 1, "仕事カレンダー"), calendar(11, 2, "個人カレンダー", false),
                       calendar(12, 3, "手元")};
        // Calendar 11 starts hidden, so its checkbox begins unchecked.
        s.calendars[2].isVisible = false;
        service->stored = s;
        if (withGoogle) {
            google = std::make_shared<FakeGoogleAccountService>(service);
            // Account 1 is connected, so its primary button offers sync now. Account 2 needs
            // reconnecting.
            google->statuses = {{id(1), GoogleSyncStatus::connected}, {id(2), GoogleSyncStatus::reconnectRequired}};
        }
        store = std::make_unique<AppStore>(service, google, QStringLiteral("/data/jp.sorvel.app/google-oauth.json"),
                                           tokyo);
        // The load finishes before the log is cleared, so tests see only the calls their own
        // clicks cause.
        TestSupport::run(store->load());
        service->script.log.clear();
        // The view's clock is fixed at noon on 15 May, matching the model tests.
        view = std::make_unique<AccountSettingsView>(*store, nullptr, tokyo,
                                                     [this] { return Fixtures::at(tokyo, 2024, 5, 15, 12); });
        view->resize(776, 900);
        view->show();
    }

    QWidget *card(int account) const
    {
        // Cards are found by "accountCard-" plus the UUID without braces; findChild returns null
        // when no such card exists.
        return view->accountsSection()->findChild<QWidget *>(QStringLiteral("accountCard-")
                                                             + id(account).toString(QUuid::WithoutBraces));
    }

    template <typename T>
    T *inCard(int account, const QString &name) const
    {
        // Returns null when either the card or the child is missing, so tests can assert that a
        // widget is absent.
        QWidget *c = card(account);
        return c ? c->findChild<T *>(name) : nullptr;
    }

    bool settle()
    {
        // The store is idle once no persistence transaction is active and no sync is running;
        // tests assert on the returned result.
        return TestSupport::spinUntil([&] { return !store->isPersistenceTransactionActive() && !store->isSyncing(); });
    }
};

} // namespace

TEST(AccountSettingsViewTest, CardsShowStatusesAndRunTheirActions)
{
    AccountPaneFixture f;
    EXPECT_TRUE(f.view->configurationHint()->isHidden());
    EXPECT_TRUE(f.view->authenticationRow()->isHidden());
    // The two Google accounts and the local account each get a card.
    ASSERT_TRUE(f.card(1) && f.card(2) && f.card(3));
    EXPECT_EQ(f.inCard<QLabel>(1, "accountStatus")->text(), QStringLiteral("接続中"));
    EXPECT_EQ(f.inCard<QPushButton>(1, "accountPrimaryAction")->text(), QStringLiteral("今すぐ同期"));
    EXPECT_EQ(f.inCard<QPushButton>(2, "accountPrimaryAction")->text(), QStringLiteral("再接続"));
    // A local card has no actions widget at all, rather than a disabled one.
    EXPECT_FALSE(f.inCard<QWidget>(3, "accountActions")) << "a local account has no actions";
    EXPECT_EQ(f.inCard<QLabel>(3, "accountStatus")->text(), QStringLiteral("ローカル"));
    auto *visibility = f.inCard<QCheckBox>(2, QStringLiteral("calendarVisibility-") + id(11).toString(QUuid::WithoutBraces));
    ASSERT_TRUE(visibility);
    EXPECT_FALSE(visibility->isChecked());

    // Sync now reaches the Google service for that account.
    f.inCard<QPushButton>(1, "accountPrimaryAction")->click();
    ASSERT_TRUE(f.settle());
    // Log entries join the method name and the upper-case UUID with a colon.
    EXPECT_TRUE(f.service->script.log.contains(QStringLiteral("syncGoogleAccount:") + UuidText::upper(id(1))));

    // A calendar checkbox flips visibility through the store.
    visibility = f.inCard<QCheckBox>(2, QStringLiteral("calendarVisibility-") + id(11).toString(QUuid::WithoutBraces));
    visibility->click();
    // Index 2 is calendar 11 in the fixture's order.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.store->calendars()[2].isVisible; }));
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        auto *box = f.inCard<QCheckBox>(2, QStringLiteral("calendarVisibility-") + id(11).toString(QUuid::WithoutBraces));
        return box && box->isChecked();
    }));

    // Warnings appear on the card once the store reports them.
    f.google->warnings[id(1)] = {GoogleSyncWarning::skippedEvents(id(10), 3)};
    f.inCard<QPushButton>(1, "accountPrimaryAction")->click();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.inCard<QLabel>(1, "accountWarnings") != nullptr; }));
    EXPECT_EQ(f.inCard<QLabel>(1, "accountWarnings")->text(), QStringLiteral("確認が必要な項目 3件"));
}

TEST(AccountSettingsViewTest, DisconnectWaitsForConfirmation)
{
    AccountPaneFixture f;
    f.inCard<QPushButton>(1, "accountDisconnect")->click();
    // Clicking disconnect only records the account and opens a confirmation; nothing is sent yet.
    ASSERT_TRUE(f.view->accountToDisconnect());
    QMessageBox *box = f.view->disconnectConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Googleアカウントの接続を解除しますか？"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("このアカウントのキャッシュ済みカレンダーと予定をSorvelから削除します。他のアカウントとローカルデータは残ります。"));
    QStringList buttons;
    for (QAbstractButton *button : box->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("user1@example.com の接続を解除")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル")));

    // Rejecting closes the box, clears the pending account and makes no disconnect call.
    box->reject();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->disconnectConfirmation(); }));
    EXPECT_FALSE(f.view->accountToDisconnect());
    EXPECT_EQ(f.service->script.count(QStringLiteral("disconnectGoogleAccount")), 0);

    f.inCard<QPushButton>(1, "accountDisconnect")->click();
    f.view->disconnectConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmDisconnect"))->click();
    // The pending account is cleared as soon as confirm is clicked, before the store's
    // asynchronous disconnect finishes.
    EXPECT_FALSE(f.view->accountToDisconnect()) << "cleared before the store's disconnect runs";
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.service->script.log.contains(QStringLiteral("disconnectGoogleAccount:") + UuidText::upper(id(1))));
}

TEST(AccountSettingsViewTest, PendingAuthorizationDisablesGoogleControlsUntilCancelled)
{
    AccountPaneFixture f;
    // Holding connectGoogleAccount keeps sign-in from finishing, so the pending state lasts for
    // the checks below.
    auto signIn = f.service->script.hold(QStringLiteral("connectGoogleAccount"));
    EXPECT_EQ(f.view->addAccountButton()->text(), QStringLiteral("Googleアカウントを追加"));
    f.view->addAccountButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->authenticationRow()->isHidden(); }));
    EXPECT_FALSE(f.view->addAccountButton()->isEnabled());
    EXPECT_EQ(f.view->addAccountButton()->accessibleName(), QStringLiteral("Google認証を待っています"));
    // While authentication is pending, each Google card's whole actions widget is disabled, and so
    // are its calendar checkboxes.
    EXPECT_FALSE(f.inCard<QWidget>(1, "accountActions")->isEnabled());
    EXPECT_FALSE(f.inCard<QCheckBox>(1, QStringLiteral("calendarVisibility-") + id(10).toString(QUuid::WithoutBraces))
                     ->isEnabled());
    EXPECT_EQ(f.view->cancelAuthenticationButton()->accessibleName(), QStringLiteral("Google認証をキャンセル"));

    f.view->cancelAuthenticationButton()->click();
    // Cancelling clears the pending flag first. The add button is re-enabled only after the store
    // settles, hence the separate waits.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.store->isGoogleAuthenticationPending(); }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.view->authenticationRow()->isHidden(); }));
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.view->addAccountButton()->isEnabled(); }));
    EXPECT_TRUE(f.inCard<QWidget>(1, "accountActions")->isEnabled());
}

TEST(AccountSettingsViewTest, WithoutGoogleConfigurationOnlyLocalControlsWork)
{
    // With no Google service, the hint shows the store's configuration message, the add button's
    // tool tip names the missing OAuth file, and Google card actions stay disabled.
    AccountPaneFixture f(false);
    EXPECT_FALSE(f.view->configurationHint()->isHidden());
    EXPECT_EQ(f.view->configurationHint()->accessibleName(), *f.store->googleConfigurationMessage());
    EXPECT_FALSE(f.view->addAccountButton()->isEnabled());
    EXPECT_EQ(f.view->addAccountButton()->toolTip(), QStringLiteral("OAuth設定ファイルが必要です"));
    EXPECT_FALSE(f.inCard<QWidget>(1, "accountActions")->isEnabled());
    // Local calendars stay usable without Google configuration.
    EXPECT_TRUE(f.inCard<QCheckBox>(3, QStringLiteral("calendarVisibility-") + id(12).toString(QUuid::WithoutBraces))
                    ->isEnabled());
}

TEST(AccountSettingsViewTest, NoAccountsShowThePlaceholder)
{
    CalendarContext tokyo = Fixtures::tokyo();
    auto service = std::make_shared<FakeCalendarService>();
    service->stored = AppSnapshot::empty();
    // An empty snapshot and no Google service give an empty account list.
    AppStore store(service, nullptr, QStringLiteral("/tmp/google-oauth.json"), tokyo);
    TestSupport::run(store.load());
    AccountSettingsView view(store, nullptr, tokyo);
    auto *title = view.accountsSection()->findChild<QLabel *>(QStringLiteral("contentUnavailableTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("接続中のアカウントがありません"));
    // The preferences section still shows when the placeholder replaces the cards.
    EXPECT_FALSE(view.preferences()->isHidden());
}

TEST(CalendarPreferencesSectionTest, QueuedChangesApplyToTheCurrentPreferences)
{
    AccountPaneFixture f;
    CalendarPreferencesSection *section = f.view->preferences();
    using CalendarPreferencesModel::Toggle;
    EXPECT_FALSE(section->scopePicker()->isHidden());
    EXPECT_TRUE(section->customTargets()->isHidden());

    // A write that holds the transaction: both clicks wait for it and then both apply.
    auto held = f.service->script.hold(QStringLiteral("save"));
    TestSupport::run([](AppStore &store) -> QCoro::Task<void> {
        co_await store.acquirePersistenceTransaction(false);
    }(*f.store));
    section->toggle(Toggle::mergeDuplicates)->click();
    section->toggle(Toggle::crossAccountAvailability)->click();
    // The checkbox keeps showing the store's value while the change is only queued.
    EXPECT_TRUE(section->toggle(Toggle::mergeDuplicates)->isChecked()) << "the store's value until the write runs";
    f.store->releasePersistenceTransaction();
    // isWaiting means the first write has reached the held save.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return held->isWaiting(); }));
    // The store applies the new value before the save completes, and the checkbox follows it right
    // away.
    EXPECT_FALSE(section->toggle(Toggle::mergeDuplicates)->isChecked()) << "shown as soon as the store applies it";
    held->open();
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.store->preferences().mergeDuplicates);
    EXPECT_FALSE(f.store->preferences().crossAccountAvailability);
    // Two toggles give two saves, and both values stick because each queued change is applied to
    // the preferences current at that time.
    EXPECT_EQ(f.service->saves.size(), 2);

    // Choosing the selected segment writes nothing; custom shows the calendars that take blocks.
    section->scopeButton(BusyBlockScope::all)->click();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.service->saves.size(), 2);
    section->scopeButton(BusyBlockScope::custom)->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !section->customTargets()->isHidden(); }));
    ASSERT_TRUE(f.settle());
    // Calendar 11 receives no busy blocks and is left out, so the boxes are calendars 10 and 12,
    // labelled with calendar names.
    ASSERT_EQ(section->customTargetBoxes().size(), 2);
    EXPECT_EQ(section->customTargetBoxes()[0]->text(), QStringLiteral("仕事カレンダー"));
    section->customTargetBoxes()[1]->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.store->preferences().customBusyBlockCalendarIDs.contains(id(12)); }));
    ASSERT_TRUE(f.settle());

    // A failed save rolls the control back.
    f.service->script.fail(QStringLiteral("save"), CalendarServiceError());
    section->toggle(Toggle::automaticBusyBlocks)->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.store->lastError().has_value(); }));
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.store->preferences().automaticBusyBlocks);
    EXPECT_TRUE(section->toggle(Toggle::automaticBusyBlocks)->isChecked());
    EXPECT_FALSE(section->customTargets()->isHidden());
}
