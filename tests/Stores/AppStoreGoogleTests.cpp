/*
 * Exercises the store's Google paths: retrying partial Google writes, synchronising and refreshing
 * accounts, per-account statuses and failure texts, and browser sign-in attempts. Each test starts
 * a store over a fake service whose scripted steps make a named call throw (fail), block until
 * opened (hold), change the fake's stored data (effect) or do both (add), so a test can inspect
 * the store while an action is still running. Assertions read lastError, retryOperation, statuses
 * and the fake's call counts and log. The probe class reaches completeGoogleAuthentication
 * directly to settle an attempt whose generation the store never issued.
 */
#include "AppStoreTestHarness.h"

#include "Stores/AppStoreInternals.h"
#include "Support/UuidText.h"

using TestSupport::run;

namespace {

using Retry = StoreRetryOperation;

// Compared exactly against lastError and status texts, so each must match the store's string
// character for character.
const QString kCancelledText = QStringLiteral("操作はキャンセルされました。");
const QString kUnconfirmed = QStringLiteral("一部のカレンダーへの変更状態を確認できませんでした。予定を開き直してください。");
const QString kGeneric = QStringLiteral("予定の変更を完了できませんでした。接続を確認して、もう一度お試しください。");
const QString kReconnect = QStringLiteral("Googleアカウントを再接続してください。");
const QString kAuthCancelled = QStringLiteral("Google認証をキャンセルしました。もう一度お試しください。");
const QString kSyncFailed = QStringLiteral("Googleカレンダーを同期できませんでした。接続を確認して、もう一度お試しください。");
const QString kActionCancelled = QStringLiteral("Googleの操作をキャンセルしました。確認済みの同期結果は保持されています。");

// Wraps a partial-operation service error in an exception_ptr for script.fail; conflicting
// defaults to empty and cause to requestFailure, so partial(update, {d}) reports one destination
// still to write and none in conflict.
std::exception_ptr partial(GoogleMutationOperation operation, QList<GoogleMutationDestination> remaining,
    QList<GoogleMutationDestination> conflicting = {},
    GoogleMutationFailureCause cause = GoogleMutationFailureCause::requestFailure)
{
    return std::make_exception_ptr(
        GoogleCalendarServiceError::partialOperation(operation, std::move(remaining), std::move(conflicting), cause));
}

// The report for a partial write: %1 takes the remaining count and %2 the conflicting count. The
// counts are list sizes, so a destination listed twice counts twice, as the duplicate case below
// shows with partialText(2, 1).
QString partialText(int remaining, int conflicting)
{
    return QStringLiteral("一部のカレンダーへの変更が未完了です（残り%1件、競合%2件）。確認後に再試行してください。")
        .arg(remaining)
        .arg(conflicting);
}

} // namespace

// Reaches the one settlement that no public path can make stale.
class AppStoreTestProbe {
public:
    // Builds an attempt with a freshly created generation, which differs from that of any attempt
    // the store started, recording a reconnect of Fixtures::id(1) whose earlier status was failed,
    // and settles it with a null result. The tests expect false and check that only
    // ownsTransaction changes what the store does.
    static bool settleStaleAttempt(AppStore &store, bool ownsTransaction)
    {
        auto attempt = std::make_shared<AppStore::GoogleAuthenticationAttempt>();
        attempt->generation = QUuid::createUuid();
        attempt->request.reconnectAccountID = Fixtures::id(1);
        attempt->previousStatuses.insert(Fixtures::id(1), GoogleSyncStatus::failed);
        return TestSupport::run(store.completeGoogleAuthentication(attempt, nullptr, ownsTransaction));
    }
};

class AppStoreGoogleTest : public AppStoreTestBase {
protected:
    // Identifier of the local account that seedWithLocalAccount adds and that the status tests
    // expect to stay idle.
    static inline const QUuid L = Fixtures::id(3);

    // The seed plus a local account L between A and B.
    AppSnapshot seedWithLocalAccount() const
    {
        AppSnapshot s = seed();
        // Inserting at index 1 places L second; removeLast in the single-account case then drops
        // the last account and leaves one Google account plus L.
        s.accounts.insert(1, Fixtures::account(L, AccountKind::family));
        return s;
    }

    // Creates a group in CA and CB whose CB copy Google did not take: the service stores the CA copy.
    EventDraft createDraft() const
    {
        EventDraft draft;
        draft.title = QStringLiteral("共有");
        draft.start = at(10, 9);
        draft.end = at(10, 10);
        draft.calendarIDs = {CA, CB};
        return draft;
    }
};

// --- Partial Google writes ---

TEST_F(AppStoreGoogleTest, PartialCreateIsRetriedForTheRemainingDestinationOnly)
{
    // The second argument gives the store a Google account service; the tests that pass false
    // expect every Google action to do nothing.
    start(seed(), true);
    QList<CalendarEvent> desired;
    // Captures the events the store asked to write, stores only the first (the CA copy) and
    // reports the CB copy's destination as the only one left, so desired is filled while saveEvent
    // runs.
    service->script.add("createEvents", FakeCallScript::Step{nullptr, nullptr, [&] {
        desired = service->lastWrittenEvents;
        service->stored.events.append(desired[0]);
        throw GoogleCalendarServiceError::partialOperation(GoogleMutationOperation::create,
            {destination(B, CB, service->lastWrittenEvents[1].id)}, {}, GoogleMutationFailureCause::requestFailure);
    }});

    // The store reloads after the failure, so the group holds exactly what the fake stored, and
    // the retry keeps the complete desired list beside the single remaining destination.
    EXPECT_FALSE(run(store->saveEvent(createDraft(), std::nullopt)));
    ASSERT_EQ(desired.size(), 2);
    const QUuid groupID = desired[0].groupID;
    EXPECT_EQ(store->lastError(), partialText(1, 0));
    EXPECT_EQ(group(groupID), QList<CalendarEvent>{desired[0]}) << "shows what the service stored";
    const GoogleMutationDestination remaining = destination(B, CB, desired[1].id);
    EXPECT_EQ(store->retryOperation(),
        Retry::googleMutation(PendingGoogleMutation{GoogleMutationOperation::create, groupID, desired, {remaining}}));

    // The retry is shown as Google activity for its whole run, and writes only what was left.
    auto hold = service->script.hold("retryGoogleMutation", [&] { service->stored.events.append(desired[1]); });
    auto retry = store->retryLastOperation();
    waitFor(hold);
    // Checked while the retry is blocked: the Google activity flag covers the whole retry, not
    // only its start.
    EXPECT_TRUE(store->isSyncing());
    hold->open();
    // Opening the hold lets the retry finish; it then passes the recorded events unchanged and
    // only the remembered target.
    run(std::move(retry));
    EXPECT_FALSE(store->isSyncing());
    ASSERT_EQ(google->retryCalls.size(), 1);
    EXPECT_EQ(google->retryCalls[0].operation, GoogleMutationOperation::create);
    EXPECT_EQ(google->retryCalls[0].groupID, groupID);
    EXPECT_EQ(google->retryCalls[0].events, desired) << "the same desired events, not recomputed";
    EXPECT_EQ(google->retryCalls[0].targets, QList<GoogleMutationDestination>{remaining});
    EXPECT_EQ(group(groupID), desired);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(store->retryOperation().has_value());
}

TEST_F(AppStoreGoogleTest, ReportsWithoutSomethingToRetryRememberNothing)
{
    start(seed(), true);
    const GoogleMutationDestination d = destination(A, CA, E1);
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString text;
        bool retried;
    };
    // Cases run in order on one store: conflicts with nothing remaining, and a Google error that
    // is not a partial write, both give the unconfirmed text and keep no retry; duplicates keep a
    // retry whose counts include the duplicate. The last case's retry is the one inspected after
    // the loop.
    const Case cases[] = {
        {"only conflicts", partial(GoogleMutationOperation::update, {}, {d}), kUnconfirmed, false},
        {"a Google error that is no partial write",
            std::make_exception_ptr(GoogleCalendarServiceError::accountNotFound()), kUnconfirmed, false},
        {"the same destination reported twice", partial(GoogleMutationOperation::update, {d, d}, {d}),
            partialText(2, 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fails the same update of E1, so the fake never changes and each reload shows
        // the original title.
        service->script.fail("updateEvents", c.error);
        EventDraft draft = draftFor(E1);
        draft.title = QStringLiteral("更新");
        EXPECT_FALSE(run(store->saveEvent(draft, E1)));
        EXPECT_EQ(store->lastError(), c.text);
        EXPECT_EQ(store->retryOperation().has_value(), c.retried);
        EXPECT_EQ(event(E1)->title, QStringLiteral("定例")) << "reloaded from the back end";
    }
    // Left by the third case: the remaining list keeps both copies of d rather than merging them,
    // and the desired events are the group's two copies.
    const auto *pending = store->retryOperation()->as<Retry::GoogleMutation>();
    EXPECT_EQ(pending->pending.remainingDestinations, (QList<GoogleMutationDestination>{d, d}));
    EXPECT_EQ(pending->pending.completeDesiredEvents.size(), 2);

    // Any later successful write forgets the pending retry.
    EXPECT_TRUE(run(store->toggleTaskCompletion(TASK1)));
    EXPECT_FALSE(store->retryOperation().has_value());
}

TEST_F(AppStoreGoogleTest, RetryWaitsWhileAGoogleActionRuns)
{
    start(seed(), true);
    const GoogleMutationDestination d = destination(B, CB, E2);
    // A delete that leaves the CB copy; the remembered desired events are the group as loaded
    // before the delete.
    service->script.fail("deleteEvents", partial(GoogleMutationOperation::delete_, {d}));
    EXPECT_FALSE(run(store->deleteEvent(E1)));
    const auto remembered = store->retryOperation();
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->as<Retry::GoogleMutation>()->pending.completeDesiredEvents, group(G1))
        << "a delete reports the group as it was before";

    // Holding a sync keeps a Google action running, so the retry below must not start: it makes no
    // retry call, puts the same operation back and leaves the partial text in place.
    auto sync = service->script.hold("syncGoogleAccount");
    auto syncing = store->syncGoogleAccount(A);
    waitFor(sync);
    run(store->retryLastOperation());
    EXPECT_TRUE(google->retryCalls.isEmpty());
    EXPECT_EQ(store->retryOperation(), remembered) << "put back for later";
    EXPECT_EQ(store->lastError(), partialText(1, 0));
    sync->open();
    EXPECT_TRUE(run(std::move(syncing)));
    // Once the sync succeeds the remembered retry and its text are cleared.
    EXPECT_FALSE(store->retryOperation().has_value()) << "a successful sync clears the banner";
}

TEST_F(AppStoreGoogleTest, RetryOfADeleteTargetsTheRemainingCopyAndShowsTheReloadedList)
{
    start(seed(), true);
    const GoogleMutationDestination d = destination(B, CB, E2);
    // Deletes only E1 from the fake and reports the CB copy as remaining, so the reload shows E1
    // gone and E2 still present.
    service->script.add("deleteEvents", FakeCallScript::Step{nullptr, nullptr, [&] {
        service->stored.events.removeIf([&](const CalendarEvent &e) { return e.id == E1; });
        throw GoogleCalendarServiceError::partialOperation(
            GoogleMutationOperation::delete_, {d}, {}, GoogleMutationFailureCause::requestFailure);
    }});
    EXPECT_FALSE(run(store->deleteEvent(E1)));
    EXPECT_EQ(event(E1), nullptr);
    ASSERT_NE(event(E2), nullptr);

    // The retry removes every copy of G1 from the fake; the empty group after the reload shows
    // that the store displays the reloaded list, not a list of its own making.
    service->script.effect("retryGoogleMutation", [&] {
        service->stored.events.removeIf([&](const CalendarEvent &e) { return e.groupID == G1; });
    });
    run(store->retryLastOperation());
    ASSERT_EQ(google->retryCalls.size(), 1);
    EXPECT_EQ(google->retryCalls[0].operation, GoogleMutationOperation::delete_);
    EXPECT_EQ(google->retryCalls[0].targets, QList<GoogleMutationDestination>{d});
    EXPECT_TRUE(group(G1).isEmpty());
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreGoogleTest, FailedOrCancelledRetryKeepsSomethingToRetry)
{
    start(seed(), true);
    const GoogleMutationDestination d1 = destination(A, CA, E1), d2 = destination(B, CB, E2);
    // Both copies are reported as remaining, so the retry will target two destinations.
    service->script.fail("updateEvents", partial(GoogleMutationOperation::update, {d1, d2}));
    EventDraft draft = draftFor(E1);
    draft.title = QStringLiteral("更新");
    EXPECT_FALSE(run(store->saveEvent(draft, E1)));
    const auto remembered = store->retryOperation();

    // The writes went through but the reload after them failed: the same destinations stay.
    service->script.effect("retryGoogleMutation", [&] { service->stored.events[0].title = QStringLiteral("更新"); });
    service->script.fail("load", CalendarServiceError());
    run(store->retryLastOperation());
    EXPECT_EQ(store->lastError(), kGeneric);
    EXPECT_EQ(store->retryOperation(), remembered);
    EXPECT_EQ(event(E1)->title, QStringLiteral("定例")) << "restored to the state before the retry";

    // Cancelled inside the service: reported as all targets still to write, never as "cancelled".
    service->script.fail("retryGoogleMutation",
        partial(GoogleMutationOperation::update, {d1, d2}, {}, GoogleMutationFailureCause::cancellation));
    run(store->retryLastOperation());
    EXPECT_EQ(store->lastError(), partialText(2, 0));
    EXPECT_EQ(store->retryOperation(), remembered);
    EXPECT_NE(store->lastError(), kCancelledText);
    // One retry call per retryLastOperation, including the failed one and the cancelled one.
    EXPECT_EQ(google->retryCalls.size(), 2);
}

// --- Account actions and statuses ---

TEST_F(AppStoreGoogleTest, AutomaticRefreshRunsAtMostEveryFiveMinutes)
{
    // Built with makeStore rather than start, so nothing has loaded yet and the load count below
    // includes the first load.
    service->stored = seed();
    makeStore(true);
    const Date t(1000);
    struct Step {
        double offset;
        bool runs;
    };
    // The interval is measured from the last run: 0 runs; 299 is under 300 after it; 300 runs;
    // 599.5 is 299.5 after 300; -10 lies before the last run; 600 runs. That makes three
    // synchronisations.
    const Step steps[] = {{0, true}, {299, false}, {300, true}, {299.5 + 300, false}, {-10, false}, {600, true}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.offset);
        const int before = service->script.count("syncAllGoogleAccounts");
        EXPECT_EQ(run(store->refreshGoogleAccountsIfNeeded(t.addingTimeInterval(step.offset))), step.runs);
        EXPECT_EQ(service->script.count("syncAllGoogleAccounts") - before, step.runs ? 1 : 0);
    }
    // One first load plus one reload after each of the three synchronisations.
    EXPECT_EQ(service->script.count("load"), 1 + 3) << "loaded once, reloaded after each synchronisation";

    // The instant is recorded even when the refresh that follows cannot run.
    auto hold = service->script.hold("syncGoogleAccount");
    auto syncing = store->syncGoogleAccount(A);
    waitFor(hold);
    EXPECT_FALSE(run(store->refreshGoogleAccountsIfNeeded(t.addingTimeInterval(900))));
    hold->open();
    run(std::move(syncing));
    EXPECT_FALSE(run(store->refreshGoogleAccountsIfNeeded(t.addingTimeInterval(1000))));
}

TEST_F(AppStoreGoogleTest, RefreshWithOnlyLocalAccountsLoadsWithoutGoogle)
{
    AppSnapshot stored;
    // Only a local personal account: the refresh still loads and fetches, and the exact log shows
    // no Google call.
    stored.accounts = {Fixtures::account(L, AccountKind::personal)};
    service->stored = stored;
    makeStore(true);
    EXPECT_TRUE(run(store->refreshGoogleAccounts()));
    EXPECT_TRUE(store->didLoad());
    EXPECT_EQ(service->script.log, (QStringList{"load", "fetchAccounts", "fetchCalendars", "fetchEvents"}));

    // Without the Google account service the refresh returns false.
    makeStore(false);
    EXPECT_FALSE(run(store->refreshGoogleAccounts())) << "no Google account service";
}

TEST_F(AppStoreGoogleTest, SyncAllMarksGoogleAccountsAndReportsEachAccountsStatus)
{
    start(seedWithLocalAccount(), true);
    // Warnings the fake will report for B after the sync.
    google->warnings.insert(B, {GoogleSyncWarning::calendarFailed(CB)});
    // Blocks the sync-all, then throws a partial sync error that lists A.
    auto hold = service->script.holdThenFail("syncAllGoogleAccounts",
        std::make_exception_ptr(GoogleCalendarServiceError::partialSync(AppSnapshot(), {A}, {})));
    auto syncing = store->syncAllGoogleAccounts();
    waitFor(hold);
    EXPECT_TRUE(store->isSyncing());
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::syncing);
    EXPECT_EQ(store->googleSyncStatus(B), GoogleSyncStatus::syncing);
    EXPECT_EQ(store->googleStatusMessage(A), QStringLiteral("バックグラウンドで同期中"));
    EXPECT_EQ(store->googleSyncStatus(L), GoogleSyncStatus::idle) << "local accounts take no part";
    // No persistence transaction is held during a synchronisation, so the preference write below
    // completes while the sync is still blocked.
    EXPECT_FALSE(store->isPersistenceTransactionActive()) << "a synchronisation runs without the transaction";
    EXPECT_TRUE(run(store->setPastSearchResultsIncluded(true))) << "so other writes go meanwhile";

    // Statuses the fake reports after the sync: A failed, and B connected but with a calendar
    // warning, which gives B the message asking to check some items.
    google->statuses.insert(A, GoogleSyncStatus::failed);
    google->statuses.insert(B, GoogleSyncStatus::connected);
    hold->open();
    EXPECT_FALSE(run(std::move(syncing)));
    EXPECT_FALSE(store->isSyncing());
    EXPECT_EQ(store->lastError(), kSyncFailed);
    EXPECT_EQ(store->retryOperation(), Retry::syncAllGoogleAccounts());
    EXPECT_EQ(store->googleStatusMessage(A), QStringLiteral("同期に失敗しました。今すぐ同期をもう一度お試しください。"));
    EXPECT_EQ(store->googleStatusMessage(B), QStringLiteral("一部の項目を確認してください"));
    EXPECT_EQ(store->googleSyncWarnings(B), QList<GoogleSyncWarning>{GoogleSyncWarning::calendarFailed(CB)});
    EXPECT_EQ(store->googleStatusMessage(L), QStringLiteral("待機中"));
    // The reload after the failed sync-all still carries the preference written while it was
    // blocked.
    EXPECT_TRUE(store->preferences().includePastSearchResults) << "the reload kept the write made meanwhile";

    // With a single Google account the failed sync-all remembers that account's sync.
    AppSnapshot single = seedWithLocalAccount();
    // Drops B, leaving A as the only Google account, so the failed sync-all is remembered as a
    // sync of A.
    single.accounts.removeLast();
    start(single, true);
    service->script.fail("syncAllGoogleAccounts", GoogleCalendarServiceError::syncFailed(A));
    EXPECT_FALSE(run(store->syncAllGoogleAccounts()));
    EXPECT_EQ(store->retryOperation(), Retry::syncGoogleAccount(A));
}

TEST_F(AppStoreGoogleTest, FailureTextsFollowTheStatusesAfterTheAction)
{
    start(seed(), true);
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>()> action;
        QString operation;
        std::exception_ptr error;
        std::optional<GoogleSyncStatus> statusAfter;
        QString text;
        std::optional<StoreRetryOperation> retry;
    };
    // Each case names the scripted call, the error it throws, the status the fake reports for A
    // afterwards and the expected text and retry. A cancelled sync leaves A connected with the
    // action-cancelled text and no retry; the disconnect sets no status.
    const Case cases[] = {
        {"sync refused by Google", [&] { return store->syncGoogleAccount(A); }, "syncGoogleAccount",
            std::make_exception_ptr(GoogleCalendarServiceError::reconnectRequired(A)),
            GoogleSyncStatus::reconnectRequired, kReconnect, Retry::reconnectGoogleAccount(A)},
        {"sync failed", [&] { return store->syncGoogleAccount(A); }, "syncGoogleAccount",
            std::make_exception_ptr(GoogleCalendarServiceError::syncFailed(A)), GoogleSyncStatus::failed, kSyncFailed,
            Retry::syncGoogleAccount(A)},
        {"sync cancelled", [&] { return store->syncGoogleAccount(A); }, "syncGoogleAccount",
            std::make_exception_ptr(CancellationError()), GoogleSyncStatus::connected, kActionCancelled, std::nullopt},
        {"disconnect failed", [&] { return store->disconnectGoogleAccount(B); }, "disconnectGoogleAccount",
            std::make_exception_ptr(GoogleCalendarServiceError::authorizationFailed()), std::nullopt,
            QStringLiteral("Googleアカウントの接続を解除できませんでした。もう一度お試しください。"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier failure with a retry, which the action's own report replaces.
        service->script.fail("updateEvents", CalendarServiceError());
        EXPECT_FALSE(run(store->toggleTaskCompletion(TASK1)));
        ASSERT_TRUE(store->retryOperation().has_value());

        google->statuses.clear();
        // The step throws the case's error and runs the effect that sets A's status; c is captured
        // by reference, which holds because the action finishes inside this iteration.
        service->script.add(c.operation, FakeCallScript::Step{nullptr, c.error, [&] {
            if (c.statusAfter)
                google->statuses.insert(A, *c.statusAfter);
        }});
        EXPECT_FALSE(run(c.action()));
        EXPECT_EQ(store->lastError(), c.text);
        EXPECT_EQ(store->retryOperation(), c.retry);
        EXPECT_FALSE(store->isSyncing());
    }
}

TEST_F(AppStoreGoogleTest, ActionThatNeverGetsTheTransactionRestoresTheStatuses)
{
    start(seed(), true);
    // The fake now reports reconnectRequired, but loading an already loaded store does not refresh
    // statuses, so A stays connected.
    google->statuses.insert(A, GoogleSyncStatus::reconnectRequired);
    run(store->load()); // already loaded: statuses stay as they were
    // Holding the save keeps the preference write inside the persistence transaction, so the sync
    // below has to wait for it.
    auto hold = service->script.hold("save");
    auto blocker = store->setPastSearchResultsIncluded(true);
    waitFor(hold);
    std::stop_source stop;
    auto syncing = store->syncGoogleAccount(A, stop.get_token());
    // The status turns syncing as soon as the action is requested, before it has the transaction.
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::syncing);
    // Stopping before the transaction is granted restores A's earlier status, reports the
    // action-cancelled text and never calls the service's sync.
    stop.request_stop();
    EXPECT_FALSE(run(std::move(syncing)));
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::connected) << "its status before the action";
    EXPECT_EQ(store->lastError(), kActionCancelled);
    EXPECT_FALSE(store->isSyncing());
    EXPECT_EQ(service->script.count("syncGoogleAccount"), 0);
    hold->open();
    EXPECT_TRUE(run(std::move(blocker)));
}

TEST_F(AppStoreGoogleTest, DisconnectRemovesTheAccountAndItsStatus)
{
    start(seed(), true);
    // Syncing B reads the fake's statuses, so B shows failed before the disconnect.
    google->statuses.insert(B, GoogleSyncStatus::failed);
    EXPECT_TRUE(run(store->syncGoogleAccount(B)));
    EXPECT_EQ(store->googleSyncStatus(B), GoogleSyncStatus::failed);

    // The disconnect removes B's account, its calendars, the CB events and B's status from the
    // fake, so the reload drops all of them.
    auto hold = service->script.hold("disconnectGoogleAccount", [&] {
        service->stored.accounts.removeLast();
        service->stored.calendars.removeIf([&](const CalendarSource &c) { return c.accountID == B; });
        service->stored.events.removeIf([&](const CalendarEvent &e) { return e.calendarID == CB; });
        google->statuses.remove(B);
    });
    auto disconnecting = store->disconnectGoogleAccount(B);
    waitFor(hold);
    // Unlike a synchronisation, a disconnect holds the persistence transaction while it runs.
    EXPECT_TRUE(store->isPersistenceTransactionActive()) << "a disconnect holds the transaction";
    hold->open();
    EXPECT_TRUE(run(std::move(disconnecting)));
    EXPECT_EQ(store->accounts().size(), 1);
    EXPECT_EQ(event(E2), nullptr);
    // With B gone, its status falls back to idle with the waiting message.
    EXPECT_EQ(store->googleSyncStatus(B), GoogleSyncStatus::idle);
    EXPECT_EQ(store->googleStatusMessage(B), QStringLiteral("待機中"));
}

TEST_F(AppStoreGoogleTest, StatusLinesWithAndWithoutGoogle)
{
    AppSnapshot stored = seed();
    // Marks the second account, B, as not connected; with the fake's statuses cleared, the
    // messages come from the account data, so B asks to reconnect.
    stored.accounts[1].isConnected = false;
    start(stored, true);
    google->statuses.clear();
    EXPECT_EQ(store->googleStatusMessage(A), QStringLiteral("接続中"));
    EXPECT_EQ(store->googleStatusMessage(B), kReconnect);
    // An identifier no account has gets the idle message.
    EXPECT_EQ(store->googleStatusMessage(Fixtures::id(404)), QStringLiteral("待機中"));
    EXPECT_EQ(store->googleConfigurationMessage(), std::nullopt);

    // Without the Google service every account reads idle with the local-cache message, a
    // configuration message appears, sync-all fails and connect does nothing and reports no error.
    start(stored, false);
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::idle);
    EXPECT_EQ(store->googleStatusMessage(A), QStringLiteral("ローカルキャッシュ"));
    EXPECT_EQ(store->googleConfigurationMessage(),
        QStringLiteral("Google連携を利用するには /data/jp.sorvel.app/google-oauth.json "
                       "にOAuth設定を保存してください。ローカル機能は引き続き利用できます。"));
    EXPECT_FALSE(run(store->syncAllGoogleAccounts()));
    store->connectGoogleAccount();
    EXPECT_FALSE(store->isGoogleAuthenticationPending());
    EXPECT_EQ(store->lastError(), std::nullopt);
}

// --- Browser authorization ---

TEST_F(AppStoreGoogleTest, SuccessfulConnectShowsTheTextAndSynchronisesTheNewAccount)
{
    start(seed(), true);
    const QUuid newAccount = Fixtures::id(5);
    google->account = Fixtures::account(newAccount, AccountKind::work);
    google->account.googleSubject = QStringLiteral("subject-new");
    // Blocks the sign-in; when opened, the effect adds the new account to the fake so the reload
    // finds it.
    auto signIn
        = service->script.hold("connectGoogleAccount", [&] { service->stored.accounts.append(google->account); });
    auto sync = service->script.hold("syncGoogleAccount");

    // Not awaited: the attempt is pending and counted as syncing as soon as connect returns.
    store->connectGoogleAccount();
    EXPECT_TRUE(store->isGoogleAuthenticationPending());
    EXPECT_TRUE(store->isSyncing());
    waitFor(signIn);
    EXPECT_TRUE(store->isPersistenceTransactionActive()) << "held while the user signs in";
    // A second connect while one is pending makes no further service call.
    store->connectGoogleAccount();
    EXPECT_EQ(service->script.count("connectGoogleAccount"), 1) << "a second connect while pending does nothing";

    signIn->open();
    // After the sign-in the store reloads, sets the completion message and starts a background
    // sync of the new account, named in the log by its upper-case UUID text.
    waitFor(sync);
    EXPECT_FALSE(store->isGoogleAuthenticationPending());
    EXPECT_EQ(store->googleAuthenticationMessage(),
        QStringLiteral("Google認証が完了しました。予定はバックグラウンドで同期します。"));
    EXPECT_EQ(store->accounts().last().id, newAccount);
    EXPECT_TRUE(service->script.log.contains("syncGoogleAccount:" + UuidText::upper(newAccount)));
    EXPECT_TRUE(store->isSyncing()) << "now for the background synchronisation";
    sync->open();
    // The background sync is not awaited by anything, so the test polls until it ends.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isSyncing(); }));
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreGoogleTest, NothingStartsWhileAGoogleActionRuns)
{
    start(seed(), true);
    auto hold = service->script.hold("syncGoogleAccount");
    auto syncing = store->syncGoogleAccount(A);
    waitFor(hold);
    // Both requests are ignored while a sync runs, and neither sets an error.
    store->connectGoogleAccount();
    store->reconnectGoogleAccount(B);
    EXPECT_FALSE(store->isGoogleAuthenticationPending());
    EXPECT_EQ(store->lastError(), std::nullopt);
    hold->open();
    EXPECT_TRUE(run(std::move(syncing)));
    EXPECT_EQ(service->script.count("connectGoogleAccount") + service->script.count("reconnectGoogleAccount"), 0);
}

TEST_F(AppStoreGoogleTest, CancelledReconnectRestoresTheStatusAndOffersTheSameRequest)
{
    start(seed(), true);
    // The sync of B reads every status from the fake, which is how A comes to show failed.
    google->statuses.insert(A, GoogleSyncStatus::failed);
    EXPECT_TRUE(run(store->syncGoogleAccount(B)));
    ASSERT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::failed);

    auto signIn = service->script.hold("reconnectGoogleAccount");
    store->reconnectGoogleAccount(A);
    // A reconnect marks its account syncing as soon as it starts.
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::syncing);
    waitFor(signIn);
    const int loads = service->script.count("load");
    // Cancelling restores A's failed status, reports the sign-in-cancelled text, keeps the same
    // reconnect as the retry and reloads nothing.
    store->cancelGoogleAuthentication();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));

    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::failed);
    EXPECT_EQ(store->lastError(), kAuthCancelled);
    EXPECT_EQ(store->retryOperation(), Retry::reconnectGoogleAccount(A));
    EXPECT_EQ(service->script.count("load"), loads) << "a cancellation reloads nothing";
    EXPECT_FALSE(store->isSyncing());
    EXPECT_FALSE(store->isPersistenceTransactionActive());

    // The banner's retry starts the same request again and waits for its outcome.
    google->account = store->accounts().first();
    run(store->retryLastOperation());
    EXPECT_EQ(service->script.count("reconnectGoogleAccount:" + UuidText::upper(A)), 2);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(store->isGoogleAuthenticationPending());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isSyncing(); })) << "the background synchronisation";
}

TEST_F(AppStoreGoogleTest, FailedSignInsReportByActionAndStatus)
{
    start(seed(), true);
    // Reconnect refused, and the service now says the account must reconnect: that status stays.
    service->script.add("reconnectGoogleAccount",
        FakeCallScript::Step{nullptr, std::make_exception_ptr(GoogleCalendarServiceError::authorizationFailed()),
            [&] { google->statuses.insert(A, GoogleSyncStatus::reconnectRequired); }});
    store->reconnectGoogleAccount(A);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));
    EXPECT_EQ(store->lastError(), kReconnect);
    EXPECT_EQ(store->retryOperation(), Retry::reconnectGoogleAccount(A));
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::reconnectRequired);

    // Connect fails: its own sentence, no status marked.
    service->script.fail("connectGoogleAccount", GoogleCalendarServiceError::authorizationFailed());
    store->connectGoogleAccount();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));
    EXPECT_EQ(store->lastError(),
        QStringLiteral("Googleアカウントを接続できませんでした。ブラウザで認証をやり直してください。"));
    EXPECT_EQ(store->retryOperation(), Retry::connectGoogleAccount());

    // Signed in, but the reload fails: no completion text and no synchronisation.
    google->account = Fixtures::account(A, AccountKind::work);
    google->statuses.clear();
    service->script.fail("load", CalendarServiceError());
    store->reconnectGoogleAccount(B);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));
    EXPECT_EQ(store->lastError(),
        QStringLiteral("Googleアカウントを再接続できませんでした。ブラウザで認証をやり直してください。"));
    EXPECT_EQ(store->retryOperation(), Retry::reconnectGoogleAccount(B));
    EXPECT_EQ(store->googleSyncStatus(B), GoogleSyncStatus::connected) << "the refreshed status is kept";
    EXPECT_EQ(store->googleAuthenticationMessage(), std::nullopt);
    EXPECT_EQ(service->script.count("syncGoogleAccount"), 0);
}

TEST_F(AppStoreGoogleTest, LateResultAfterCancelConnectsButStartsNothing)
{
    start(seed(), true);
    google->account = Fixtures::account(Fixtures::id(6), AccountKind::personal);
    google->account.googleSubject = QStringLiteral("subject-late");
    // The fake stores the new account as the sign-in answers; holding the load places the cancel
    // after the answer but before the store has finished.
    service->script.effect("connectGoogleAccount", [&] { service->stored.accounts.append(google->account); });
    // The service has answered; the cancel arrives while the store reloads.
    auto reload = service->script.hold("load");
    store->connectGoogleAccount();
    waitFor(reload);
    store->cancelGoogleAuthentication();
    reload->open();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));

    // The account stays connected, but the cancelled attempt sets no completion message, starts no
    // sync and reports no error.
    EXPECT_EQ(store->accounts().last().id, Fixtures::id(6)) << "the connection is not undone";
    EXPECT_EQ(store->googleAuthenticationMessage(), std::nullopt);
    EXPECT_EQ(service->script.count("syncGoogleAccount"), 0);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(store->isSyncing());
}

TEST_F(AppStoreGoogleTest, StaleSettlementOnlyReleasesItsTransaction)
{
    start(seed(), true);
    // A is connected before the reconnect, which is the status the cancellation later restores.
    google->statuses.insert(A, GoogleSyncStatus::connected);
    auto signIn = service->script.hold("reconnectGoogleAccount");
    store->reconnectGoogleAccount(A);
    waitFor(signIn);

    // A settlement for another generation: the current attempt keeps everything it set.
    EXPECT_FALSE(AppStoreTestProbe::settleStaleAttempt(*store, false));
    EXPECT_TRUE(store->isGoogleAuthenticationPending());
    EXPECT_TRUE(store->isSyncing());
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::syncing);
    EXPECT_EQ(store->lastError(), std::nullopt);

    // Stale and owning a transaction: it releases that one and nothing else.
    store->cancelGoogleAuthentication();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !store->isGoogleAuthenticationPending(); }));
    ASSERT_TRUE(run(store->acquirePersistenceTransaction(false)));
    // Owning a transaction, the stale settlement releases it and leaves the cancellation's text
    // and restored status in place.
    EXPECT_FALSE(AppStoreTestProbe::settleStaleAttempt(*store, true));
    EXPECT_FALSE(store->isPersistenceTransactionActive());
    EXPECT_EQ(store->lastError(), kAuthCancelled);
    EXPECT_EQ(store->googleSyncStatus(A), GoogleSyncStatus::connected);
}

TEST_F(AppStoreGoogleTest, PrepareForLogoutCancelsTheSignInAndWaitsForIt)
{
    start(seed(), true);
    auto signIn = service->script.hold("connectGoogleAccount");
    store->connectGoogleAccount();
    waitFor(signIn);
    // Logout preparation cancels the pending sign-in and waits for it to settle, so afterwards
    // nothing is pending, no transaction is held and the connect retry is offered.
    run(store->prepareForLogout());
    EXPECT_FALSE(store->isGoogleAuthenticationPending());
    EXPECT_FALSE(store->isPersistenceTransactionActive());
    EXPECT_EQ(store->lastError(), kAuthCancelled);
    EXPECT_EQ(store->retryOperation(), Retry::connectGoogleAccount());
}

TEST_F(AppStoreGoogleTest, DiscardedStoreEndsItsSignInQuietly)
{
    start(seed(), true);
    auto signIn = service->script.hold("connectGoogleAccount");
    store->connectGoogleAccount();
    waitFor(signIn);
    // Destroying the store tells the held sign-in to stop; polling until the hold stops waiting
    // and then processing queued events lets its end run, which must start no reload.
    store.reset();
    // The sign-in was told to stop; its end touches no store.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !signIn->isWaiting(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(service->script.count("load"), 0);
}
