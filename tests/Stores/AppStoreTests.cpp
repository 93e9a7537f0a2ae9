/*
 * Drives AppStore against a scripted fake service. Each test builds a store with makeStore or
 * start, scripts failures, holds or side effects on named service calls, and runs coroutine writes
 * with run. It then checks the snapshot, the error line, the remembered retry and the service's
 * call log. Holding a call (hold, holdThenFail, waitFor, open) freezes a write mid-flight, so a
 * test can see optimistic state and the writes queued behind the single persistence transaction.
 * Two plain TEST cases check EventAvailabilityAssessment and EventAccessPolicy directly, without a
 * store.
 */
#include "AppStoreTestHarness.h"

#include "Stores/AppStore.h"
#include "Stores/EventAccessPolicy.h"

using TestSupport::run;

namespace {

// Error text the tests expect after a plain service failure: a failed load, and failed local, tag,
// visibility, preference and standalone-meeting saves. Failures of Google group writes expect
// other texts, listed in the parameterised cases.
const QString kSaveFailed = QStringLiteral("データを保存できませんでした。");

using Retry = StoreRetryOperation;

} // namespace

// The fixture adds nothing of its own; every TEST_F uses the base's store, service, seed(),
// start(), makeStore(), event(), group() and draftFor().
class AppStoreTest : public AppStoreTestBase {};

// --- Loading and observation ---

TEST_F(AppStoreTest, FreshStoreIsEmptyAndLoadsOnlyOnce)
{
    // The assertions below show that construction alone leaves the store empty and unloaded, with
    // no service call logged.
    makeStore(false);
    EXPECT_EQ(store->snapshot(), AppSnapshot::empty());
    EXPECT_FALSE(store->didLoad());
    EXPECT_TRUE(service->script.log.isEmpty()) << "creating the store loads nothing";

    // The service data is set after the store exists, so the values that appear must come from
    // load() itself.
    service->stored = seed();
    run(store->load());
    // The expected log fixes the order: the service's load first, then accounts, calendars and
    // events.
    EXPECT_EQ(service->script.log, (QStringList{"load", "fetchAccounts", "fetchCalendars", "fetchEvents"}));
    EXPECT_EQ(store->snapshot(), seed());
    EXPECT_EQ(store->lastError(), std::nullopt);

    // If the second load asked the service again, events() would now be empty. It still equals the
    // seed, and the log stays at 4 entries, so load is a no-op once didLoad is true.
    service->stored.events.clear();
    run(store->load());
    EXPECT_EQ(service->script.log.size(), 4) << "a second load does not ask the service";
    EXPECT_EQ(store->events(), seed().events);
}

TEST_F(AppStoreTest, LoadWarningIsShownWithoutRetryAndTheDataIsUsed)
{
    // A warning differs from a failed load: its own text becomes lastError, no retry is
    // remembered, and the loaded data is still applied.
    service->loadWarning = CalendarServiceWarning::corruptData(QStringLiteral("/tmp/state.json.backup"));
    start(seed());
    EXPECT_EQ(store->lastError(), service->loadWarning->localizedDescription());
    EXPECT_FALSE(store->retryOperation().has_value());
    EXPECT_EQ(store->tags(), seed().tags);
}

TEST_F(AppStoreTest, FailedLoadAppliesNothingAndItsRetryLoads)
{
    service->stored = seed();
    // fetchEvents fails after fetchAccounts succeeded. This checks that load applies all or
    // nothing: the fetched accounts must not appear on their own.
    service->script.fail("fetchEvents", CalendarServiceError());
    makeStore(false);
    // The spy exists before load, so any emission during the failed load would be counted.
    QSignalSpy accounts(store.get(), &AppStore::accountsChanged);
    run(store->load());

    EXPECT_FALSE(store->didLoad());
    EXPECT_TRUE(store->accounts().isEmpty()) << "accounts were fetched but must not be applied alone";
    EXPECT_EQ(accounts.count(), 0);
    EXPECT_EQ(store->lastError(), kSaveFailed);
    // A failed load is remembered as Retry::load(). Each script.fail entry fails one call, so the
    // retry below succeeds.
    EXPECT_EQ(store->retryOperation(), Retry::load());

    // A successful retry clears both the error line and the remembered operation.
    run(store->retryLastOperation());
    EXPECT_TRUE(store->didLoad());
    EXPECT_EQ(store->events(), seed().events);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(store->retryOperation().has_value());
}

TEST_F(AppStoreTest, LoadFromACancelledCallerDoesNothing)
{
    makeStore(false);
    std::stop_source stop;
    // The stop is requested before the call, so load must return before it touches the service or
    // takes the persistence transaction.
    stop.request_stop();
    run(store->load(stop.get_token()));
    EXPECT_TRUE(service->script.log.isEmpty());
    EXPECT_FALSE(store->isPersistenceTransactionActive());
    EXPECT_FALSE(store->didLoad());
}

TEST_F(AppStoreTest, SnapshotKeepsOneSyncCursorPerCalendar)
{
    AppSnapshot stored = seed();
    // CA appears twice. The expected result keeps one entry per calendar: the later values ("new",
    // Date(5)) in CA's first position, with CB second.
    stored.googleSyncStates = {GoogleCalendarSyncState{CA, QStringLiteral("old"), std::nullopt},
        GoogleCalendarSyncState{CB, QStringLiteral("b"), std::nullopt},
        GoogleCalendarSyncState{CA, QStringLiteral("new"), Date(5)}};
    // start loads this snapshot through the fake service, so the deduplication happens on load.
    start(stored);
    const QList<GoogleCalendarSyncState> states = store->snapshot().googleSyncStates;
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0], (GoogleCalendarSyncState{CA, QStringLiteral("new"), Date(5)}));
    EXPECT_EQ(states[1].calendarID, CB);
}

TEST_F(AppStoreTest, OnlyRealChangesNotifyAndOnlyTheirReaders)
{
    start(seed());
    QSignalSpy accounts(store.get(), &AppStore::accountsChanged);
    QSignalSpy calendars(store.get(), &AppStore::calendarsChanged);
    QSignalSpy events(store.get(), &AppStore::eventsChanged);
    QSignalSpy tags(store.get(), &AppStore::tagsChanged);
    QSignalSpy preferences(store.get(), &AppStore::preferencesChanged);
    QSignalSpy lastError(store.get(), &AppStore::lastErrorChanged);
    // The per-part signals and snapshotChanged are spied separately, so the test can check that
    // each level fires only for real changes.
    QSignalSpy snapshot(store.get(), &AppStore::snapshotChanged);

    // Equal assignments: nothing to save, nobody told.
    EXPECT_TRUE(run(store->setPastSearchResultsIncluded(false)));
    // updatePreferencesNow runs inside a transaction the caller acquires and releases itself, the
    // same pattern the settings-pane test uses.
    EXPECT_TRUE(run(store->acquirePersistenceTransaction(false)));
    EXPECT_TRUE(run(store->updatePreferencesNow(AppPreferences::defaults())));
    store->releasePersistenceTransaction();
    EXPECT_EQ(snapshot.count() + preferences.count() + lastError.count(), 0);
    EXPECT_EQ(service->script.count("save"), 0);

    // A tag write that fails and rolls back touches only the tag readers.
    service->script.fail("save", CalendarServiceError());
    // Worked count: the new tag is shown at once (tagsChanged 1), then the failed save rolls it
    // back (tagsChanged 2). snapshotChanged follows both, lastErrorChanged fires once for the
    // failure, and the other parts stay silent.
    EXPECT_FALSE(run(store->addTag(Fixtures::tag(Fixtures::id(99), QStringLiteral("新規"), 2))));
    EXPECT_EQ(tags.count(), 2) << "shown, then rolled back";
    EXPECT_EQ(accounts.count() + calendars.count() + events.count() + preferences.count(), 0);
    EXPECT_EQ(snapshot.count(), 2);
    EXPECT_EQ(lastError.count(), 1);
    EXPECT_EQ(store->tags(), seed().tags);

    // A group write whose answer equals the optimistic list notifies its readers once.
    events.clear();
    // The service's answer equals the optimistic list, so replacing the list with the answer must
    // not emit a second eventsChanged.
    EXPECT_TRUE(run(store->toggleTaskCompletion(TASK1)));
    EXPECT_EQ(events.count(), 1);
}

// --- Persistence transaction ---

TEST_F(AppStoreTest, WritesReachTheServiceInTheOrderTheyWereAskedFor)
{
    start(seed());
    // hold makes the next save wait until open(). waitFor returns once the store is inside that
    // call and holds the transaction.
    auto first = service->script.hold("save");
    auto running = store->toggleCalendarVisibility(CA);
    waitFor(first);

    // These three writes start while the first save holds the transaction, so they queue in call
    // order.
    auto second = store->addTag(Fixtures::tag(Fixtures::id(90), QStringLiteral("三番"), 0));
    auto third = store->setPastSearchResultsIncluded(true);
    auto fourth = store->deleteTag(X);
    EXPECT_TRUE(store->isPersistenceTransactionActive());
    EXPECT_EQ(service->script.count("save"), 1) << "the queued writes wait for the running one";
    // A queued write applies no optimistic change before it is granted, so the tags still equal
    // the seed.
    EXPECT_EQ(store->tags(), seed().tags) << "a queued write changes nothing before its turn";

    first->open();
    EXPECT_TRUE(run(std::move(running)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_TRUE(run(std::move(third)));
    EXPECT_TRUE(run(std::move(fourth)));

    // The recorded saves show each write building on the one before. Save 0 hides CA with 2 tags.
    // Save 1 adds a third tag while the preference is still false. Save 2 flips the preference.
    // Save 3 removes X and leaves Y first.
    ASSERT_EQ(service->saves.size(), 4);
    EXPECT_FALSE(service->saves[0].calendars[0].isVisible);
    EXPECT_EQ(service->saves[0].tags.size(), 2);
    EXPECT_EQ(service->saves[1].tags.size(), 3);
    EXPECT_FALSE(service->saves[1].preferences.includePastSearchResults);
    EXPECT_TRUE(service->saves[2].preferences.includePastSearchResults);
    EXPECT_EQ(service->saves[3].tags.size(), 2);
    EXPECT_EQ(service->saves[3].tags[0].id, Y);
    EXPECT_FALSE(store->isPersistenceTransactionActive());
}

TEST_F(AppStoreTest, CancelledWaiterLeavesTheQueueWithoutTrace)
{
    makeStore(false);
    std::stop_source early;
    early.request_stop();
    // A cancelled caller is refused even though no one holds the transaction.
    EXPECT_FALSE(run(store->acquirePersistenceTransaction(true, early.get_token())))
        << "a caller cancelled before asking never gets even a free transaction";
    EXPECT_FALSE(store->isPersistenceTransactionActive());

    // The test holds the transaction itself, so every request below has to wait.
    ASSERT_TRUE(run(store->acquirePersistenceTransaction(false)));
    QStringList order;
    std::stop_source cancelB;
    // Each waiter records its name, with ":refused" added when acquire returns false. It releases
    // only when granted, so the queue can move on to the next waiter.
    auto waiter = [&](QString name, bool aware, std::stop_token stop) -> QCoro::Task<void> {
        const bool granted = co_await store->acquirePersistenceTransaction(aware, stop);
        if (!granted)
            name += ":refused";
        order << name;
        if (granted)
            store->releasePersistenceTransaction();
    };
    std::stop_source cancelLoad;
    // The load also waits for the transaction. Its token is cancelled before the holder releases.
    auto loading = store->load(cancelLoad.get_token());
    auto b = waiter("b", true, cancelB.get_token());
    auto c = waiter("c", false, {});
    cancelB.request_stop();
    cancelLoad.request_stop();
    // spinUntil pumps events until b's refusal is recorded. This shows a cancelled waiter is
    // answered at once, before the holder releases.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return order.contains("b:refused"); }));
    run(std::move(loading));
    EXPECT_TRUE(store->isPersistenceTransactionActive()) << "the holder is unaffected";

    // After the release only c is granted. The cancelled load never reaches the service and sets
    // no error.
    store->releasePersistenceTransaction();
    run(std::move(b));
    run(std::move(c));
    EXPECT_EQ(order, (QStringList{"b:refused", "c"}));
    EXPECT_FALSE(store->isPersistenceTransactionActive());
    EXPECT_TRUE(service->script.log.isEmpty()) << "the cancelled load never reached the service";
    EXPECT_FALSE(store->didLoad());
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, WaiterCancelledAfterTheHandOverStillHoldsTheTransaction)
{
    makeStore(false);
    ASSERT_TRUE(run(store->acquirePersistenceTransaction(false)));
    std::stop_source stop;
    // The waiter queues behind the test's transaction. The release hands the transaction to it
    // before the stop is requested.
    auto waiter = store->acquirePersistenceTransaction(true, stop.get_token());
    store->releasePersistenceTransaction();
    stop.request_stop();
    // Once handed over, a later cancellation does not take the transaction back: acquire returns
    // true, and the transaction stays active until released.
    EXPECT_TRUE(run(std::move(waiter)));
    EXPECT_TRUE(store->isPersistenceTransactionActive());
    store->releasePersistenceTransaction();
    EXPECT_FALSE(store->isPersistenceTransactionActive());
}

TEST_F(AppStoreTest, FailedVisibilityChangeRollsBackAndItsRetryRepeatsTheTarget)
{
    start(seed());
    // A failure is scripted first and a hold second. The toggle's own save fails at once, and the
    // retry's save is the one held.
    service->script.fail("save", CalendarServiceError());
    auto hold = service->script.hold("save");
    auto toggle = store->toggleCalendarVisibility(CB);
    // The first save fails at once; the change was shown before it.
    EXPECT_FALSE(run(std::move(toggle)));
    EXPECT_TRUE(store->calendars()[1].isVisible) << "rolled back";
    EXPECT_EQ(store->lastError(), kSaveFailed);
    // The remembered retry stores the target value (CB hidden), not a toggle, so re-running it
    // sets the same state again.
    EXPECT_EQ(store->retryOperation(), Retry::setCalendarVisibility(CB, false));

    // The retry shows the change while it saves and clears the line on success.
    auto retry = store->retryLastOperation();
    waitFor(hold);
    EXPECT_FALSE(store->calendars()[1].isVisible);
    EXPECT_EQ(store->lastError(), kSaveFailed) << "the line stays until the re-run reports";
    EXPECT_FALSE(store->retryOperation().has_value());
    hold->open();
    run(std::move(retry));
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(service->stored.calendars[1].isVisible);
}

TEST_F(AppStoreTest, RetryThatFailsAgainIsRememberedAgain)
{
    start(seed());
    service->script.fail("save", CalendarServiceError());
    // Two failures are queued: the first write and the first retry both fail. After the failed
    // retry the preference is rolled back and the operation is remembered again. The second retry
    // then succeeds.
    service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(run(store->setPastSearchResultsIncluded(true)));
    run(store->retryLastOperation());
    EXPECT_EQ(store->retryOperation(), Retry::includePastSearchResults(true));
    EXPECT_FALSE(store->preferences().includePastSearchResults);
    run(store->retryLastOperation());
    EXPECT_TRUE(store->preferences().includePastSearchResults);
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, RetryWithNothingRememberedKeepsTheLine)
{
    start(seed());
    service->script.fail("save", CalendarServiceError());
    // A tag write sets the error line but no retry. retryLastOperation then does nothing: still
    // one save, and the line stays. clearPersistenceMessage is what dismisses it.
    EXPECT_FALSE(run(store->deleteTag(Y)));
    EXPECT_FALSE(store->retryOperation().has_value()) << "tag writes remember no retry";
    run(store->retryLastOperation());
    EXPECT_EQ(store->lastError(), kSaveFailed);
    EXPECT_EQ(service->script.count("save"), 1);

    store->clearPersistenceMessage();
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, PrepareForLogoutReturnsAfterQueuedWrites)
{
    start(seed());
    // The held save keeps the first write running while a second write queues behind it.
    auto hold = service->script.hold("save");
    auto write = store->toggleCalendarVisibility(CA);
    waitFor(hold);
    auto queued = store->setPastSearchResultsIncluded(true);
    bool prepared = false;
    // The flag is set only after prepareForLogout has returned.
    auto prepare = [&]() -> QCoro::Task<void> {
        co_await store->prepareForLogout();
        prepared = true;
    };
    auto logout = prepare();
    // Pumping events while the save is held must not let the preparation finish.
    QCoreApplication::processEvents();
    EXPECT_FALSE(prepared);
    hold->open();
    run(std::move(logout));
    // Two saves are recorded by the time the preparation returns, so it waited for the running
    // write and the queued one.
    EXPECT_EQ(service->saves.size(), 2) << "both writes finished before the preparation returned";
    EXPECT_TRUE(run(std::move(write)));
    EXPECT_TRUE(run(std::move(queued)));
}

// --- Editor validation and availability ---

TEST_F(AppStoreTest, ValidationNamesTheFirstProblemOfTheDraft)
{
    start(seed());
    // The built-in calendar's id. The cases show it is exempt from the title and guest checks when
    // it is the only destination.
    const QUuid builtIn = CalendarSource::sorvel().id;
    Guest badGuest;
    badGuest.email = QStringLiteral("someone@localhost");
    struct Case {
        const char *name;
        QString title;
        bool allDay;
        Date start;
        Date end;
        QList<QUuid> calendars;
        QList<Guest> guests;
        std::optional<QString> message;
    };
    // An empty optional means the draft passes validation.
    const std::optional<QString> ok;
    const QString title = QStringLiteral("タイトルを入力してください");
    const QString times = QStringLiteral("終了時刻は開始時刻より後にしてください");
    const QString guests = QStringLiteral("Googleカレンダーの参加者には有効なメールアドレスを入力してください");
    // Order of checks, as the cases show. A blank title is allowed only when the built-in calendar
    // is the sole destination. The title is reported before times that are also wrong. A one-day
    // all-day draft with start equal to end passes, but a timed one does not. A bad guest address
    // is refused only when a Google calendar such as CA is a destination.
    const Case cases[] = {
        {"blank title in the built-in calendar alone", " ", false, at(1, 9), at(1, 10), {builtIn}, {}, ok},
        {"blank title with a second destination", " \n", false, at(1, 9), at(1, 10), {builtIn, CA}, {}, title},
        {"blank title without destination", "", false, at(1, 9), at(1, 10), {}, {}, title},
        {"only the title is reported", "", false, at(1, 10), at(1, 9), {}, {}, title},
        {"all-day on one day ends at the next midnight", "休暇", true, at(1, 0), at(1, 0), {CA}, {}, ok},
        {"timed end equal to start", "会議", false, at(1, 9), at(1, 9), {CA}, {}, times},
        {"no destination", "会議", false, at(1, 9), at(1, 10), {}, {}, QStringLiteral("作成先カレンダーを選択してください")},
        {"bad guest address for a Google calendar", "会議", false, at(1, 9), at(1, 10), {builtIn, CA}, {badGuest}, guests},
        {"bad guest address only for the built-in calendar", "会議", false, at(1, 9), at(1, 10), {builtIn}, {badGuest}, ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventDraft draft;
        draft.title = c.title;
        draft.isAllDay = c.allDay;
        draft.start = c.start;
        draft.end = c.end;
        draft.calendarIDs = c.calendars;
        draft.guests = c.guests;
        // eventValidationMessage returns only the first problem found, or nullopt when the draft
        // passes.
        EXPECT_EQ(store->eventValidationMessage(draft), c.message);
    }
}

// Summary counts free accounts against the total, and its wording depends on the scope. For
// example, one busy account out of three gives "2 / 3". An empty account list asks the user to
// pick a destination.
TEST(EventAvailabilityAssessment, SummaryCountsFreeAccounts)
{
    using Scope = EventAvailabilityScope;
    const QUuid a = Fixtures::id(1), b = Fixtures::id(2), c = Fixtures::id(3);
    struct Case {
        const char *name;
        Scope scope;
        QList<AccountAvailability> accounts;
        QString summary;
    };
    const Case cases[] = {
        {"nothing asked", Scope::allConnectedAccounts, {}, "作成先カレンダーを選択してください"},
        {"all three free", Scope::allConnectedAccounts, {{a, true}, {b, true}, {c, true}},
            "3つのアカウントすべてで空き時間です"},
        {"one of three busy", Scope::allConnectedAccounts, {{a, true}, {b, false}, {c, true}},
            "2 / 3つのアカウントで空き時間です"},
        {"the one destination free", Scope::selectedDestinations, {{a, true}}, "選択した1つのアカウントで空き時間です"},
        {"destinations all busy", Scope::selectedDestinations, {{a, false}, {b, false}},
            "選択した0 / 2つのアカウントで空き時間です"},
    };
    for (const Case &x : cases) {
        SCOPED_TRACE(x.name);
        const EventAvailabilityAssessment assessment{x.scope, x.accounts};
        EXPECT_EQ(assessment.summary(), x.summary);
    }
    // isAccountAvailable answers false for a listed busy account and nullopt for an account that
    // is not in the list.
    const EventAvailabilityAssessment one{Scope::selectedDestinations, {{a, false}}};
    EXPECT_EQ(one.isAccountAvailable(a), false);
    EXPECT_EQ(one.isAccountAvailable(b), std::nullopt);
}

TEST_F(AppStoreTest, AvailabilityAsksTheAccountsCalendarsWithoutTheEditedGroup)
{
    AppSnapshot stored = seed();
    // Another meeting in CB overlaps the 10:00 slot.
    stored.events.append(Fixtures::event(Fixtures::id(50), Fixtures::id(51), CB, at(1, 10, 30), at(1, 12)));
    start(stored);

    // Editing G1 at its own time: its copies do not count, the other meeting in CB does.
    EventDraft draft = draftFor(E1);
    const EventAvailabilityState state = run(store->eventAvailability(draft, calendar));
    // The edited group G1 is passed as excluded, so its own copies don't count as busy. Free/busy
    // is asked for every calendar of the accounts (CA, CB, CC), not only the destinations.
    EXPECT_EQ(service->lastExcludedGroupID, G1);
    EXPECT_EQ(service->lastFreeBusyCalendars, (QSet<QUuid>{CA, CB, CC}));
    ASSERT_EQ(state.kind(), EventAvailabilityState::Kind::success);
    // Account A has nothing in the way, and B is busy from the CB meeting, giving "1 / 2".
    EXPECT_EQ(state.assessment()->accounts, (QList<AccountAvailability>{{A, true}, {B, false}}));
    EXPECT_EQ(state.assessment()->summary(), "1 / 2つのアカウントで空き時間です");

    // An empty time answers without asking: every account counts as free.
    service->script.log.clear();
    // A zero-length interval is answered without calling freeBusy, with every account counted as
    // free.
    draft.end = draft.start;
    const EventAvailabilityState empty = run(store->eventAvailability(draft, calendar));
    EXPECT_EQ(service->script.count("freeBusy"), 0);
    EXPECT_EQ(empty.assessment()->accounts, (QList<AccountAvailability>{{A, true}, {B, true}}));
}

TEST_F(AppStoreTest, AvailabilityFailureAndCancellationLeaveTheBannerAlone)
{
    start(seed());
    // A remembered failure is set up first, to show that availability results never replace the
    // banner or the retry.
    service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(run(store->setPastSearchResultsIncluded(true)));
    const EventDraft draft = draftFor(E1);

    service->script.fail("freeBusy", CalendarServiceError());
    // A service failure gives the failure state.
    EXPECT_EQ(run(store->eventAvailability(draft, calendar)), EventAvailabilityState::failure());

    std::stop_source stop;
    auto hold = service->script.hold("freeBusy");
    auto running = store->eventAvailability(draft, calendar, stop.get_token());
    waitFor(hold);
    stop.request_stop();
    // Cancelling during the held call gives back the loading state instead of an error.
    EXPECT_EQ(run(std::move(running)), EventAvailabilityState::loading());

    EXPECT_EQ(store->lastError(), kSaveFailed);
    EXPECT_EQ(store->retryOperation(), Retry::includePastSearchResults(true));
}

// --- Event group writes ---

struct WriteFailureCase {
    // Case name, used as the test-name suffix.
    const char *name;
    // Whether start sets the store up in the Google case.
    bool google;
    // The exception createEvents throws after the hold opens.
    std::exception_ptr error;
    // The error text the store is expected to show.
    QString text;
};

// Parameterised fixture: each WriteFailureCase drives one failed group create.
class AppStoreWriteFailure : public AppStoreTestBase, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(AppStoreWriteFailure, NewGroupIsShownWhileSavingAndRemovedOnFailure)
{
    // start receives the case's google flag.
    start(seed(), GetParam().google);
    EventDraft draft;
    draft.title = QStringLiteral("打ち合わせ");
    draft.start = at(3, 15);
    draft.end = at(3, 16);
    draft.calendarIDs = {CA};

    // holdThenFail pauses createEvents and throws the case's error once the hold opens.
    auto hold = service->script.holdThenFail("createEvents", GetParam().error);
    auto save = store->saveEvent(draft, std::nullopt);
    waitFor(hold);
    const QList<CalendarEvent> shown = store->events();
    // The optimistic list adds the copy in CA and a generated busy block in CB, and these are
    // exactly the events the store sent to the service.
    ASSERT_EQ(shown.size(), seed().events.size() + 2) << "the copy in CA and its busy block in CB";
    EXPECT_EQ(shown.mid(seed().events.size()), service->lastWrittenEvents);
    EXPECT_TRUE(shown.last().isGeneratedBusyBlock);
    EXPECT_EQ(shown.last().calendarID, CB);

    hold->open();
    EXPECT_FALSE(run(std::move(save)));
    EXPECT_EQ(store->events(), seed().events);
    EXPECT_EQ(store->lastError(), GetParam().text);
    // A failed group write rolls back and remembers no retry. Its text depends on the Google flag
    // and the kind of error.
    EXPECT_FALSE(store->retryOperation().has_value());
}

INSTANTIATE_TEST_SUITE_P(AppStore, AppStoreWriteFailure,
    ::testing::Values(WriteFailureCase{"LocalShowsTheBackEndText", false,
                          std::make_exception_ptr(CalendarServiceError()), kSaveFailed},
        WriteFailureCase{"GoogleCancelled", true, std::make_exception_ptr(CancellationError()),
            QStringLiteral("変更をキャンセルしました。確認済みのデータは保持されています。")},
        WriteFailureCase{"GoogleOtherError", true, std::make_exception_ptr(CalendarServiceError()),
            QStringLiteral("予定の変更を完了できませんでした。接続を確認して、もう一度お試しください。")}),
    [](const auto &info) { return std::string(info.param.name); });

// Saving a group replaces the shown events with the service's answer.
TEST_F(AppStoreTest, SavedGroupShowsTheBackEndAnswerAndClearsAnEarlierFailure)
{
    start(seed());
    service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(run(store->setPastSearchResultsIncluded(true)));

    EventDraft draft = draftFor(E1);
    draft.title = QStringLiteral("定例（変更）");
    // The back end answers with something of its own; the store shows exactly that.
    CalendarEvent extra = Fixtures::event(Fixtures::id(60), Fixtures::id(61), CC, at(9, 9), at(9, 10));
    // The side effect appends an event of the service's own during updateEvents. The store must
    // show the service's list, extra event included, rather than only its own edit.
    service->script.effect("updateEvents", [&] { service->stored.events.append(extra); });
    // Editing id E2 is a copy of G1, so the write targets group G1 and writes both copies.
    EXPECT_TRUE(run(store->saveEvent(draft, E2)));

    EXPECT_EQ(*service->lastGroupID, G1);
    EXPECT_EQ(service->lastWrittenEvents.size(), 2);
    EXPECT_EQ(store->events(), service->stored.events);
    EXPECT_EQ(event(E1)->title, QStringLiteral("定例（変更）"));
    EXPECT_EQ(event(E2)->title, QStringLiteral("定例（変更）"));
    EXPECT_NE(event(extra.id), nullptr);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_FALSE(store->retryOperation().has_value());
}

TEST_F(AppStoreTest, EditsOfUnknownOrGeneratedEventsAreRefusedWithoutWriting)
{
    AppSnapshot stored = seed();
    const QUuid block = Fixtures::id(70);
    // A busy block mirroring the first seed event, placed in CC.
    stored.events.append(Fixtures::busyBlockOf(stored.events[0], block, CC));
    start(stored);
    const QString invalid = QStringLiteral("編集対象を確認できませんでした。予定を開き直してください。");
    // Text for refused edits of a generated busy block.
    const QString managed = QStringLiteral("自動生成された「予定あり」は元の予定から管理してください。");

    struct Case {
        const char *name;
        std::optional<QUuid> editing;
        QString text;
    };
    const Case cases[] = {
        {"no editing id", std::nullopt, invalid},
        {"a deleted copy", Fixtures::id(99), invalid},
        {"a copy of another group", TASK1, invalid},
        {"a generated busy block", block, managed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first leaves a remembered retry, so the check that a refusal clears it means
        // something.
        service->script.fail("save", CalendarServiceError());
        EXPECT_FALSE(run(store->setPastSearchResultsIncluded(true)));
        ASSERT_TRUE(store->retryOperation().has_value());

        EventDraft draft = draftFor(E1);
        draft.title = QStringLiteral("変更");
        EXPECT_FALSE(run(store->saveEvent(draft, c.editing)));
        EXPECT_EQ(store->lastError(), c.text);
        EXPECT_FALSE(store->retryOperation().has_value()) << "a refusal clears the remembered retry";
    }
    // Deleting the busy block is refused with the same text as editing it.
    EXPECT_FALSE(run(store->deleteEvent(block)));
    EXPECT_EQ(store->lastError(), managed);

    EXPECT_EQ(service->script.count("updateEvents") + service->script.count("deleteEvents"), 0);
    EXPECT_EQ(store->events(), stored.events);

    // A draft without a group creates one even when an editing id is given.
    EventDraft fresh = draftFor(E1);
    // A draft without a group id takes the create path even when an editing id is given.
    fresh.groupID.reset();
    EXPECT_TRUE(run(store->saveEvent(fresh, E1)));
    EXPECT_EQ(service->script.count("createEvents"), 1);
}

TEST_F(AppStoreTest, MovingAnyCopyOrItsBusyBlockMovesTheWholeGroup)
{
    start(seed());
    // A group created in CA gets its busy block in CB.
    EventDraft draft;
    draft.title = QStringLiteral("面談");
    draft.start = at(6, 13);
    draft.end = at(6, 14);
    draft.calendarIDs = {CA};
    ASSERT_TRUE(run(store->saveEvent(draft, std::nullopt)));
    const CalendarEvent block = store->events().last();
    ASSERT_TRUE(block.isGeneratedBusyBlock);

    // Moving the busy block moves the whole group it mirrors: the CA copy and the block share the
    // new times.
    EXPECT_TRUE(run(store->moveEvent(block.id, DateInterval{at(7, 15), at(7, 16)})));
    for (const CalendarEvent &copy : group(block.groupID)) {
        SCOPED_TRACE(copy.calendarID.toString().toStdString());
        EXPECT_EQ(copy.start, at(7, 15));
        EXPECT_EQ(copy.end, at(7, 16));
    }
    EXPECT_EQ(group(block.groupID).size(), 2);

    EXPECT_TRUE(run(store->moveEvent(E2, DateInterval{at(8, 8), at(8, 9)})));
    const QList<CalendarEvent> moved = group(G1);
    // Moving E2 moves group G1. The copies stay one per destination, CA then CB, and keep their
    // title and tag.
    ASSERT_EQ(moved.size(), 2) << "both destinations kept, listed once each";
    EXPECT_EQ(moved[0].calendarID, CA);
    EXPECT_EQ(moved[1].calendarID, CB);
    EXPECT_EQ(moved[0].start, at(8, 8));
    EXPECT_EQ(moved[0].title, QStringLiteral("定例"));
    EXPECT_EQ(moved[0].tagID, X);

    // A block whose group has no copy of the user's left is not movable; nothing is reported.
    AppSnapshot orphan = store->snapshot();
    // Drops every non-block member of the new group and reloads, so only the busy block remains.
    orphan.events.removeIf([&](const CalendarEvent &e) { return e.groupID == block.groupID && !e.isGeneratedBusyBlock; });
    service->stored = orphan;
    start(orphan);
    service->script.log.clear();
    // The orphan block and an unknown id both return false without calling the service or setting
    // an error.
    EXPECT_FALSE(run(store->moveEvent(block.id, DateInterval{at(9, 1), at(9, 2)})));
    EXPECT_FALSE(run(store->moveEvent(Fixtures::id(98), DateInterval{at(9, 1), at(9, 2)})));
    EXPECT_TRUE(service->script.log.isEmpty());
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, DeleteRemovesTheGroupInOneCallOrRestoresIt)
{
    start(seed());
    // An unknown id returns false quietly, with no error line.
    EXPECT_FALSE(run(store->deleteEvent(Fixtures::id(97))));
    EXPECT_EQ(store->lastError(), std::nullopt);

    // A failure then a hold: the first delete fails and restores the seed, and the second is held
    // mid-call.
    service->script.fail("deleteEvents", CalendarServiceError());
    auto hold = service->script.hold("deleteEvents");
    EXPECT_FALSE(run(store->deleteEvent(E2)));
    EXPECT_EQ(store->events(), seed().events);
    EXPECT_EQ(store->lastError(), kSaveFailed);

    auto deleting = store->deleteEvent(E2);
    waitFor(hold);
    // The group disappears before the service answers.
    EXPECT_TRUE(group(G1).isEmpty()) << "gone at once";
    hold->open();
    EXPECT_TRUE(run(std::move(deleting)));
    // Each attempt makes one deleteEvents call for the whole group G1.
    EXPECT_EQ(service->script.count("deleteEvents"), 2);
    EXPECT_EQ(*service->lastGroupID, G1);
    EXPECT_TRUE(group(G1).isEmpty());
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, TaskCompletionMarksEveryCopyAndItsRetryKeepsTheTarget)
{
    start(seed());
    // E1 is not a task, so the toggle is refused before any service call.
    EXPECT_FALSE(run(store->toggleTaskCompletion(E1))) << "an ordinary event is not a task";
    EXPECT_TRUE(service->script.log.isEmpty());

    service->script.fail("updateEvents", CalendarServiceError());
    EXPECT_FALSE(run(store->toggleTaskCompletion(TASK2)));
    EXPECT_FALSE(event(TASK1)->isCompleted);
    // The remembered retry stores TASK2 with the target value true. The retry marks both copies,
    // so two events are written.
    EXPECT_EQ(store->retryOperation(), Retry::setTaskCompletion(TASK2, true));

    run(store->retryLastOperation());
    EXPECT_TRUE(event(TASK1)->isCompleted);
    EXPECT_TRUE(event(TASK2)->isCompleted);
    EXPECT_EQ(service->lastWrittenEvents.size(), 2);
    EXPECT_EQ(store->lastError(), std::nullopt);

    // Two toggles asked while a write holds the transaction fix their targets at the call.
    auto hold = service->script.hold("save");
    auto blocker = store->setPastSearchResultsIncluded(true);
    waitFor(hold);
    // Both toggles are called while TASK1 is completed, so both fix their target as incomplete at
    // call time. If they read the state when granted, the second would set it back to completed.
    auto first = store->toggleTaskCompletion(TASK1);
    auto second = store->toggleTaskCompletion(TASK1);
    hold->open();
    run(std::move(blocker));
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_FALSE(event(TASK1)->isCompleted) << "both asked for the opposite of the state they saw";
}

// --- Standalone meetings ---

TEST_F(AppStoreTest, StandaloneMeetingLivesInTheBuiltInCalendar)
{
    makeStore(false);
    // Before load, creation returns nullopt.
    EXPECT_EQ(run(store->createStandaloneMeeting(QString(), at(1, 9), at(1, 10))), std::nullopt)
        << "nothing is created before the store has loaded";

    start(seed());
    // An empty title with a one-minute span is accepted. The meeting is busy, not all-day, has no
    // busy blocks, and lands in the built-in calendar.
    const std::optional<CalendarEvent> meeting = run(store->createStandaloneMeeting(QString(), at(4, 9), at(4, 9, 1)));
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->calendarID, CalendarSource::sorvel().id);
    EXPECT_TRUE(meeting->title.isEmpty());
    EXPECT_EQ(meeting->availability, Availability::busy);
    EXPECT_FALSE(meeting->isAllDay);
    EXPECT_EQ(group(meeting->groupID).size(), 1) << "no busy blocks";
    // One save carries both the appended built-in calendar and the new event.
    ASSERT_EQ(service->saves.size(), 1) << "the calendar and the event are saved together";
    EXPECT_EQ(service->saves[0].calendars.last(), CalendarSource::sorvel());
    EXPECT_EQ(service->saves[0].events.last(), *meeting);

    // Equal start and end are refused, and the time message becomes lastError.
    EXPECT_EQ(run(store->createStandaloneMeeting(QStringLiteral("x"), at(4, 9), at(4, 9))), std::nullopt);
    EXPECT_EQ(store->lastError(), QStringLiteral("終了時刻は開始時刻より後にしてください"));

    // Updates: unchanged values save nothing; other calendars are never touched.
    EXPECT_TRUE(run(store->updateStandaloneMeeting(meeting->id, QString(), at(4, 9), at(4, 9, 1))));
    EXPECT_FALSE(run(store->updateStandaloneMeeting(E1, QStringLiteral("x"), at(4, 9), at(4, 10))));
    EXPECT_FALSE(run(store->updateStandaloneMeeting(meeting->id, QStringLiteral("x"), at(4, 10), at(4, 9))));
    EXPECT_EQ(service->saves.size(), 1);

    service->script.fail("save", CalendarServiceError());
    // A failed update puts the meeting back as it was and remembers no retry.
    EXPECT_FALSE(run(store->updateStandaloneMeeting(meeting->id, QStringLiteral("週次"), at(4, 11), at(4, 12))));
    EXPECT_EQ(*event(meeting->id), *meeting);
    EXPECT_EQ(store->lastError(), kSaveFailed);
    EXPECT_FALSE(store->retryOperation().has_value());

    EXPECT_TRUE(run(store->updateStandaloneMeeting(meeting->id, QStringLiteral(" 週次 "), at(4, 11), at(4, 12))));
    // Unlike tag names, the meeting title is stored without trimming.
    EXPECT_EQ(event(meeting->id)->title, QStringLiteral(" 週次 ")) << "stored as passed";
    EXPECT_EQ(event(meeting->id)->start, at(4, 11));
}

TEST_F(AppStoreTest, FailedStandaloneMeetingLeavesNoEventAndNoCalendar)
{
    start(seed());
    service->script.fail("save", CalendarServiceError());
    EXPECT_EQ(run(store->createStandaloneMeeting(QStringLiteral("会議"), at(4, 9), at(4, 10))), std::nullopt);
    // A failed create leaves neither the event nor the built-in calendar behind.
    EXPECT_EQ(store->snapshot(), seed());
    EXPECT_EQ(store->lastError(), kSaveFailed);
}

// --- Visibility and preferences ---

TEST_F(AppStoreTest, UnknownCalendarOrUnchangedValuesSaveNothing)
{
    start(seed());
    service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(run(store->setPastSearchResultsIncluded(true)));
    // The retry remembered here must survive the calls below.
    const auto remembered = store->retryOperation();

    // An unknown calendar returns false without even taking the transaction.
    EXPECT_FALSE(run(store->toggleCalendarVisibility(Fixtures::id(96))));
    EXPECT_FALSE(store->isPersistenceTransactionActive());
    // An equal preference returns true with no save, and the error line and remembered retry are
    // left as they were.
    EXPECT_TRUE(run(store->setPastSearchResultsIncluded(false)));
    EXPECT_EQ(service->script.count("save"), 1);
    EXPECT_EQ(store->lastError(), kSaveFailed);
    EXPECT_EQ(store->retryOperation(), remembered);
}

TEST_F(AppStoreTest, SettingsPaneChangesPreferencesUnderItsOwnTransaction)
{
    start(seed());
    // Two switches flipped while a write runs: each reads the preferences after its grant.
    auto hold = service->script.hold("save");
    auto blocker = store->toggleCalendarVisibility(CA);
    waitFor(hold);
    // Each flip takes the transaction itself and reads the preferences only after its grant. So
    // the second flip starts from the first one's result, and neither change is lost.
    auto flip = [&](std::function<void(AppPreferences &)> change) -> QCoro::Task<bool> {
        co_await store->acquirePersistenceTransaction(false);
        AppPreferences preferences = store->preferences();
        change(preferences);
        const bool saved = co_await store->updatePreferencesNow(preferences);
        store->releasePersistenceTransaction();
        co_return saved;
    };
    auto merge = flip([](AppPreferences &p) { p.mergeDuplicates = false; });
    auto scope = flip([&](AppPreferences &p) {
        p.busyBlockScope = BusyBlockScope::custom;
        p.customBusyBlockCalendarIDs.insert(CB);
    });
    hold->open();
    EXPECT_TRUE(run(std::move(blocker)));
    EXPECT_TRUE(run(std::move(merge)));
    EXPECT_TRUE(run(std::move(scope)));
    EXPECT_FALSE(store->preferences().mergeDuplicates) << "the first change was not lost";
    EXPECT_EQ(store->preferences().busyBlockScope, BusyBlockScope::custom);

    // A failed write remembers the whole value, and its retry writes it whole.
    service->script.fail("save", CalendarServiceError());
    AppPreferences wanted = store->preferences();
    wanted.crossAccountAvailability = false;
    wanted.automaticBusyBlocks = false;
    // A failed update remembers the whole wanted value as Retry::updatePreferences. The retry
    // saves it whole and releases the transaction it took.
    ASSERT_TRUE(run(store->acquirePersistenceTransaction(false)));
    EXPECT_FALSE(run(store->updatePreferencesNow(wanted)));
    store->releasePersistenceTransaction();
    EXPECT_TRUE(store->preferences().crossAccountAvailability);
    EXPECT_EQ(store->retryOperation(), Retry::updatePreferences(wanted));
    run(store->retryLastOperation());
    EXPECT_EQ(store->preferences(), wanted);
    EXPECT_EQ(service->stored.preferences, wanted);
    EXPECT_FALSE(store->isPersistenceTransactionActive());
}

// --- Tags ---

TEST_F(AppStoreTest, TagNamesAreTrimmedAndComparedWithoutCaseOrAccents)
{
    AppSnapshot stored = seed();
    stored.tags.append(Fixtures::tag(Fixtures::id(43), QStringLiteral("Café"), 7));
    start(stored);
    struct Case {
        const char *name;
        QString tagName;
        std::optional<QString> refusal;
    };
    const QString taken = QStringLiteral("同じ名前のタグがあります");
    // Names are trimmed of spaces, tabs and line breaks, and compared without case or accents.
    // Full-width letters still count as different.
    const Case cases[] = {
        {"only spaces and line breaks", " \n\t ", QStringLiteral("タグ名を入力してください")},
        {"another case", "CAFÉ", taken},
        {"without the accent", "cafe", taken},
        {"same Japanese name with spaces around", " 仕事 ", taken},
        {"full-width letters differ", "ｃａｆｅ", std::nullopt},
    };
    // Each attempt gets a fresh id, so refusals come from the name check alone.
    int id = 80;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->clearPersistenceMessage();
        EXPECT_EQ(run(store->addTag(Fixtures::tag(Fixtures::id(id++), c.tagName, 0))), !c.refusal.has_value());
        EXPECT_EQ(store->lastError(), c.refusal);
    }
    // Two seed tags, the loaded Café, and the full-width one give 4.
    EXPECT_EQ(store->tags().size(), 4);

    EXPECT_TRUE(run(store->addTag(Fixtures::tag(Fixtures::id(90), QStringLiteral("  読書\n"), 42))));
    const Tag added = store->tags().last();
    EXPECT_EQ(added.name, QStringLiteral("読書"));
    // The given sortOrder of 42 is ignored, and the tag gets its position, 4.
    EXPECT_EQ(added.sortOrder, 4) << "at the end, numbered by position";
    // Café was loaded with order 7 and is renumbered to its index, 2.
    EXPECT_EQ(store->tags()[2].sortOrder, 2) << "loaded order numbers are renumbered";
    // An id already present is refused even with a new name.
    EXPECT_FALSE(run(store->addTag(Fixtures::tag(Fixtures::id(90), QStringLiteral("別名"), 0))))
        << "an identifier already present";
}

TEST_F(AppStoreTest, UpdatingATagKeepsItsPlaceAndMayChangeItsOwnCase)
{
    AppSnapshot stored = seed();
    stored.tags[1].name = QStringLiteral("Home");
    start(stored);
    Tag changed = store->tags()[1];
    changed.name = QStringLiteral("HOME");
    // The sortOrder of 0 passed in is ignored, and the tag keeps its place at 1.
    changed.sortOrder = 0;
    changed.weeklyTargetMinutes = 120;
    // Changing only the case of its own name passes, since the duplicate check skips the tag being
    // updated.
    EXPECT_TRUE(run(store->updateTag(changed)));
    EXPECT_EQ(store->tags()[1].name, QStringLiteral("HOME"));
    EXPECT_EQ(store->tags()[1].sortOrder, 1);
    EXPECT_EQ(store->tags()[1].weeklyTargetMinutes, 120);

    changed.name = QStringLiteral("仕事");
    // Taking another tag's name is refused.
    EXPECT_FALSE(run(store->updateTag(changed)));
    EXPECT_EQ(store->lastError(), QStringLiteral("同じ名前のタグがあります"));
    changed.id = Fixtures::id(95);
    store->clearPersistenceMessage();
    // An unknown id is refused without setting an error.
    EXPECT_FALSE(run(store->updateTag(changed)));
    EXPECT_EQ(store->lastError(), std::nullopt);
}

TEST_F(AppStoreTest, DeletingATagClearsItFromEventsOrRestoresEverything)
{
    AppSnapshot stored = seed();
    stored.tags.append(Fixtures::tag(Fixtures::id(43), QStringLiteral("趣味"), 2));
    start(stored);

    service->script.fail("save", CalendarServiceError());
    EXPECT_FALSE(run(store->deleteTag(X)));
    // A failed delete restores the whole snapshot, including the tag ids on events.
    EXPECT_EQ(store->snapshot(), stored);

    // A successful delete clears the tag from E1 and E2 and renumbers the rest from 0. The single
    // snapshot save carries everything, with no event calls.
    EXPECT_TRUE(run(store->deleteTag(X)));
    EXPECT_EQ(event(E1)->tagID, std::nullopt);
    EXPECT_EQ(event(E2)->tagID, std::nullopt);
    EXPECT_EQ(store->tags().size(), 2);
    EXPECT_EQ(store->tags()[0].sortOrder, 0);
    EXPECT_EQ(store->tags()[1].sortOrder, 1);
    EXPECT_EQ(service->stored.events, store->events());
    EXPECT_EQ(service->script.count("updateEvents") + service->script.count("deleteEvents"), 0)
        << "only the snapshot save carries the cleared tags";
    // Deleting X again is refused, since it no longer exists.
    EXPECT_FALSE(run(store->deleteTag(X)));
}

TEST_F(AppStoreTest, MovingTagsReordersOnlyWhatStillExists)
{
    AppSnapshot stored = seed();
    stored.tags.append(Fixtures::tag(Fixtures::id(43), QStringLiteral("趣味"), 2));
    start(stored);
    const auto names = [&] {
        QStringList list;
        for (const Tag &t : store->tags())
            list << t.name;
        return list;
    };

    // Moving the first tag before position -1 changes nothing and saves nothing. Any out-of-range
    // index, such as 5 or -2, refuses the move.
    EXPECT_TRUE(run(store->moveTags({0}, -1)));
    EXPECT_EQ(service->script.count("save"), 0) << "already in order and numbered";
    EXPECT_FALSE(run(store->moveTags({5, -2}, 0)));

    // The seed order is X, Y, then the added tag. Moving index 0 before position 2 gives Y, X,
    // added tag.
    EXPECT_TRUE(run(store->moveTags({0}, 2)));
    EXPECT_EQ(names(), (QStringList{"個人", "仕事", "趣味"}));
    // Moving indices 0 and 1 past the end puts them last, in their current order.
    EXPECT_TRUE(run(store->moveTags({0, 1}, 10)));
    EXPECT_EQ(names(), (QStringList{"趣味", "個人", "仕事"}));
    EXPECT_EQ(store->tags()[2].sortOrder, 2);

    // A tag deleted while the move waited: the move is refused.
    auto hold = service->script.hold("save");
    auto deleting = store->deleteTag(Y);
    waitFor(hold);
    // The move is called while Y's delete is held. When its turn comes, index 2 no longer exists
    // in the two remaining tags, so it is refused.
    auto move = store->moveTags({2}, 0);
    hold->open();
    EXPECT_TRUE(run(std::move(deleting)));
    EXPECT_FALSE(run(std::move(move)));
    EXPECT_EQ(names(), (QStringList{"趣味", "仕事"}));
}

TEST(EventAccessPolicy, BusyBlockStandsForTheEventItMirrors)
{
    const QUuid group = Fixtures::id(1), other = Fixtures::id(2);
    const CalendarEvent source = Fixtures::event(Fixtures::id(10), group, Fixtures::id(20), Date(0), Date(60));
    CalendarEvent sibling = source;
    sibling.id = Fixtures::id(11);
    const CalendarEvent block = Fixtures::busyBlockOf(source, Fixtures::id(12), Fixtures::id(21));
    CalendarEvent lonely = Fixtures::busyBlockOf(source, Fixtures::id(13), Fixtures::id(22));
    lonely.groupID = other;
    lonely.sourceEventID = Fixtures::id(99);

    // detailEvent maps a busy block to the event it mirrors.
    EXPECT_EQ(EventAccessPolicy::detailEvent(source.id, {block, sibling, source}), source);
    EXPECT_EQ(EventAccessPolicy::detailEvent(block.id, {block, sibling, source}), source);
    // If that source is gone, the block stands for the first non-block event of its group, in list
    // order.
    EXPECT_EQ(EventAccessPolicy::detailEvent(block.id, {block, sibling}), sibling) << "source gone: first of the group";
    // A block with no group members and no source in the list stands for itself, and an unknown id
    // gives nullopt.
    EXPECT_EQ(EventAccessPolicy::detailEvent(lonely.id, {lonely, source}), lonely);
    EXPECT_EQ(EventAccessPolicy::detailEvent(Fixtures::id(77), {source}), std::nullopt);
}
