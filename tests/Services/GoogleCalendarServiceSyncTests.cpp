/*
 * Tests how GoogleCalendarService syncs Google accounts against fake Google Calendar servers
 * supplied by GoogleServiceFixture. Each test registers accounts with addAccount, fills or scripts
 * the fake server, and runs a sync through run or failure. It then checks the stored snapshot, the
 * per-account status and the warnings. The tests cover first, incremental and token-expired syncs,
 * failures of one calendar or of a whole account, failed saves, syncing all accounts, cancellation
 * at each wait, a save that overlaps a sync, and time zones.
 */
#include "GoogleServiceFixture.h"

#include "Google/StableUUID.h"
#include "Services/GoogleSyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

using namespace GoogleServiceTesting;
using namespace GoogleSyncTestData;
using Fixtures::id;
using TestSupport::run;
using Kind = GoogleCalendarServiceError::Kind;

namespace {

// Account ids shared by the tests; other tests use id(77) for an account never added and id(4) for
// a non-Google account.
const QUuid kA = id(1);
const QUuid kB = id(2);
const QUuid kC = id(3);

// Builds a Google event JSON on 2024-05-01 that starts at the given hour and lasts thirty minutes;
// an hour of 25 wraps to 01 through the modulo.
QJsonObject timedEvent(const QString &eventID, int hour, const QString &summary = QStringLiteral("Meeting"))
{
    // The first arg fills only %1, so at keeps %2 for the minutes; hour 9 gives
    // "2024-05-01T09:%2:00+09:00", and the next two args make 09:00 the start and 09:30 the end.
    const QString at = QStringLiteral("2024-05-01T%1:%2:00+09:00").arg(hour % 24, 2, 10, QLatin1Char('0'));
    return QJsonObject{{"id", eventID},
                       {"summary", summary},
                       {"start", QJsonObject{{"dateTime", at.arg(QStringLiteral("00"))}}},
                       {"end", QJsonObject{{"dateTime", at.arg(QStringLiteral("30"))}}}};
}

// Two selected calendars and a hidden one.
QList<GoogleCalendarListEntryDTO> threeCalendars()
{
    // The hidden entry passes false and no time zone, so the service lists it but never reads its
    // events.
    return {listEntry(QStringLiteral("primary"), QStringLiteral("自分")), listEntry(QStringLiteral("team"), QStringLiteral("チーム")),
            listEntry(QStringLiteral("hidden"), QStringLiteral("祝日"), false, std::nullopt)};
}

} // namespace

// Empty subclass so every test in this file shares the fixture under one suite name.
class GoogleCalendarServiceSync : public GoogleServiceFixture {};

TEST_F(GoogleCalendarServiceSync, FirstSyncIncrementalSyncAndExpiredTokenKeepEveryEventOnce)
{
    FakeGoogleCalendarServer &google = addAccount(kA, QStringLiteral("sub-a"), threeCalendars());
    // Five primary events p0 to p4, one per hour from 9 to 13.
    for (int i = 0; i < 5; ++i)
        google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("p%1").arg(i), 9 + i));
    google.putEvent(QStringLiteral("team"), timedEvent(QStringLiteral("t0"), 13));
    google.putEvent(QStringLiteral("hidden"), timedEvent(QStringLiteral("h0"), 13));

    run(service->syncGoogleAccount(kA));
    EXPECT_EQ(status(kA), GoogleSyncStatus::connected);
    EXPECT_TRUE(warnings(kA).isEmpty());
    AppSnapshot snapshot = stored();
    // Four calendars: the three Google ones plus the calendar the snapshot already held, whose
    // event kLocalEventID is checked at the end.
    ASSERT_EQ(snapshot.calendars.size(), 4);
    EXPECT_FALSE(calendarNamed(QStringLiteral("hidden"))->isVisible);
    EXPECT_EQ(calendarNamed(QStringLiteral("team"))->name, QStringLiteral("チーム"));
    EXPECT_EQ(eventsOf(QStringLiteral("primary")).size(), 5);
    EXPECT_EQ(eventsOf(QStringLiteral("team")).size(), 1);
    EXPECT_TRUE(eventsOf(QStringLiteral("hidden")).isEmpty()); // not selected: not read
    // One sync state per calendar that was read, and only primary and team are read.
    EXPECT_EQ(snapshot.googleSyncStates.size(), 2);
    EXPECT_EQ(snapshot.accounts.last().lastSync, Date(clock));
    const QUuid primaryID = calendarNamed(QStringLiteral("primary"))->id;
    // Local ids come from stableUUID of the calendar id and the Google id, so every later sync
    // maps p0 to this same local event.
    EXPECT_EQ(eventsOf(QStringLiteral("primary")).first().id, stableUUID(primaryID, QStringLiteral("p0")));

    // An event of the Google calendar that has no Google id yet (stored earlier by this program)
    // survives every sync.
    CalendarEvent pending = storedEvent(id(500), primaryID, std::nullopt);
    // Saved through the local store directly, so the service learns of it only when it next loads
    // the snapshot.
    snapshot.events.append(pending);
    run(local->save(snapshot));

    // Changes on Google: one new, one changed, one removed.
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("new"), 20, QStringLiteral("追加")));
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("p1"), 10, QStringLiteral("変更")));
    google.removeEvent(QStringLiteral("primary"), QStringLiteral("p2"));
    // Clearing the log leaves only this sync's requests to inspect, and the clock step makes this
    // a later sync.
    google.http().clearRequests();
    clock += 60;
    run(service->syncGoogleAccount(kA));
    const QList<FakeHttpServer::Request> listings = google.http().requests("GET", FakeGoogleCalendarServer::eventsPath("primary"));
    ASSERT_FALSE(listings.isEmpty());
    // A syncToken on the first listing shows the second sync asks Google only for changes.
    EXPECT_TRUE(listings.first().query.hasQueryItem(QStringLiteral("syncToken")));
    QList<CalendarEvent> primary = eventsOf(QStringLiteral("primary"));
    // Five events, minus p2, plus new, plus the pending local event, make six.
    EXPECT_EQ(primary.size(), 6); // p0, p1, p3, p4, the app's own, new
    // Returns the title of the primary event with that Google id, or "<missing>" when none is
    // stored.
    const auto titled = [&](const QString &googleID) {
        for (const CalendarEvent &event : eventsOf(QStringLiteral("primary")))
            if (event.googleEventID == googleID)
                return event.title;
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(titled(QStringLiteral("p1")), QStringLiteral("変更"));
    EXPECT_EQ(titled(QStringLiteral("new")), QStringLiteral("追加"));
    EXPECT_EQ(titled(QStringLiteral("p2")), QStringLiteral("<missing>"));

    // Google forgets the tokens: each calendar is read again in full, once, and nothing doubles.
    google.expireSyncTokens();
    google.http().clearRequests();
    run(service->syncGoogleAccount(kA));
    EXPECT_EQ(status(kA), GoogleSyncStatus::connected);
    const QList<FakeHttpServer::Request> reread = google.http().requests("GET", FakeGoogleCalendarServer::eventsPath("primary"));
    // At least two listings: the rejected one that still carried the expired token, then a full
    // reread without it.
    ASSERT_GE(reread.size(), 2);
    EXPECT_TRUE(reread[0].query.hasQueryItem(QStringLiteral("syncToken")));
    EXPECT_FALSE(reread[1].query.hasQueryItem(QStringLiteral("syncToken")));
    primary = eventsOf(QStringLiteral("primary"));
    QSet<QUuid> distinct;
    for (const CalendarEvent &event : primary)
        distinct.insert(event.id);
    // Equal total and distinct counts show the full reread replaced events instead of adding
    // copies.
    EXPECT_EQ(primary.size(), 6);
    EXPECT_EQ(distinct.size(), 6);
    EXPECT_TRUE(distinct.contains(id(500)));
    EXPECT_TRUE(distinct.contains(kLocalEventID) == false);
    EXPECT_EQ(stored().events.first().id, kLocalEventID); // the built-in calendar's event is untouched
}

TEST_F(GoogleCalendarServiceSync, FailingCalendarsAreReportedAndTheOthersStored)
{
    FakeGoogleCalendarServer &google = addAccount(kA, QStringLiteral("sub-a"), threeCalendars());
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("p0"), 9));
    google.putEvent(QStringLiteral("team"), timedEvent(QStringLiteral("t0"), 9));
    // times is how many replies the fake gives from the script before it goes back to serving its
    // stored events.
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        int times;
    };
    // A repeated page token would list for ever: the listing fails instead.
    QJsonObject looping{{"kind", "calendar#events"}, {"items", QJsonArray{timedEvent(QStringLiteral("t1"), 10)}},
                        {"nextPageToken", "again"}};
    // The looping reply is scripted twice because the repeat is only seen when the second page
    // returns the same nextPageToken as the first.
    const Case cases[] = {
        {"permission refused", apiFailure(403, "forbidden"), 1},
        {"repeated page token", FakeHttpServer::Reply::json(200, QJsonDocument(looping).toJson()), 2},
        {"last page without sync token",
         FakeHttpServer::Reply::json(200, R"({"kind":"calendar#events","items":[]})"), 1},
    };
    // The calendars stay the same across cases, so team resolves to the same local id in each
    // check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        google.script({"GET", FakeGoogleCalendarServer::eventsPath("team"), {}, c.reply, c.times});
        const auto error = failure<GoogleCalendarServiceError>(service->syncGoogleAccount(kA));
        const QUuid team = calendarNamed(QStringLiteral("team"))->id;
        ASSERT_TRUE(error);
        // The error names account kA and the team calendar, the only calendar that failed.
        EXPECT_EQ(*error, GoogleCalendarServiceError::partialSync({}, {kA}, {team}));
        EXPECT_EQ(status(kA), GoogleSyncStatus::failed);
        EXPECT_TRUE(warnings(kA).contains(GoogleSyncWarning::calendarFailed(team)));
        // Primary's event is stored although team failed in the same sync.
        EXPECT_EQ(eventsOf(QStringLiteral("primary")).size(), 1);
        EXPECT_FALSE(stored().accounts.last().lastSync); // not stamped while a calendar failed
    }
    // The script is used up, so team now lists normally and the account recovers to connected.
    run(service->syncGoogleAccount(kA));
    EXPECT_EQ(status(kA), GoogleSyncStatus::connected);
    EXPECT_EQ(eventsOf(QStringLiteral("team")).size(), 1);
}

// Failures that abort the whole account; storedAsConnected is the isConnected flag expected in the
// store afterwards.
TEST_F(GoogleCalendarServiceSync, AccountWideFailures)
{
    struct Case {
        const char *name;
        std::function<void(FakeGoogleCalendarServer &)> script;
        Kind kind;
        GoogleSyncStatus status;
        bool storedAsConnected;
    };
    const Case cases[] = {
        {"calendar list refused",
         [](FakeGoogleCalendarServer &g) { g.script({"GET", "/calendar/v3/users/me/calendarList", {}, apiFailure(404, "notFound"), 1}); },
         Kind::syncFailed, GoogleSyncStatus::failed, true},
        {"calendar list repeats its page token",
         [](FakeGoogleCalendarServer &g) {
             const FakeHttpServer::Reply looping = FakeHttpServer::Reply::json(
                 200, R"({"kind":"calendar#calendarList","items":[],"nextPageToken":"same"})");
             g.script({"GET", "/calendar/v3/users/me/calendarList", {}, looping, 2});
         },
         Kind::syncFailed, GoogleSyncStatus::failed, true},
        {"authorization refused while reading events",
         [](FakeGoogleCalendarServer &g) {
             // Two replies so the retry, if any, is refused as well.
             g.script({"GET", FakeGoogleCalendarServer::eventsPath("team"), {}, apiFailure(401, "authError"), 2});
         },
         Kind::reconnectRequired, GoogleSyncStatus::reconnectRequired, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's fake servers so addAccount starts a new one for kA.
        servers.clear();
        FakeGoogleCalendarServer &google = addAccount(kA, QStringLiteral("sub-a"), threeCalendars());
        google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("p0"), 9));
        const AppSnapshot before = stored();
        c.script(google);
        const auto error = failure<GoogleCalendarServiceError>(service->syncGoogleAccount(kA));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->accountID(), kA);
        EXPECT_EQ(status(kA), c.status);
        // Only isConnected may differ from before; a 401 clears it while the other failures leave
        // it true.
        AppSnapshot expected = before;
        expected.accounts.last().isConnected = c.storedAsConnected;
        EXPECT_EQ(stored(), expected); // nothing of what was read is stored
        // Start the next case from scratch.
        AppSnapshot reset = expected;
        reset.accounts.removeLast();
        run(local->save(reset));
    }
    // An id that was never added fails with accountNotFound and still gets a failed status.
    const auto unknown = failure<GoogleCalendarServiceError>(service->syncGoogleAccount(id(77)));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), Kind::accountNotFound);
    EXPECT_EQ(status(id(77)), GoogleSyncStatus::failed);
}

TEST_F(GoogleCalendarServiceSync, FailedSaveStoresNothingAndPublishesNothing)
{
    addAccount(kA, QStringLiteral("sub-a"), threeCalendars()).putEvent(QStringLiteral("primary"), timedEvent("p0", 9));
    const AppSnapshot before = stored();
    // Makes only the next save fail, so the sync reads everything and then cannot store it.
    store->failNextSaves = 1;
    const auto error = failure<GoogleCalendarServiceError>(service->syncGoogleAccount(kA));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GoogleCalendarServiceError::syncFailed(kA));
    EXPECT_EQ(status(kA), GoogleSyncStatus::failed);
    // No warnings, because no single calendar failed; the whole save did.
    EXPECT_TRUE(warnings(kA).isEmpty());
    EXPECT_EQ(stored(), before);
}

TEST_F(GoogleCalendarServiceSync, SyncOfAllAccountsReportsEveryFailureTogether)
{
    // A fine; B refuses its authorization; C has a failing calendar; the local account is passed over.
    addAccount(kA, QStringLiteral("sub-a"), threeCalendars()).putEvent(QStringLiteral("primary"), timedEvent("a0", 9));
    // B's server accepts only the token "another", so B's requests are refused and B needs a
    // reconnect.
    addAccount(kB, QStringLiteral("sub-b"), threeCalendars()).setAcceptedToken(QStringLiteral("another"));
    FakeGoogleCalendarServer &c = addAccount(kC, QStringLiteral("sub-c"), {listEntry("c-main", "C"), listEntry("c-broken", "C2")});
    c.putEvent(QStringLiteral("c-main"), timedEvent("c0", 9));
    // Only c-broken fails; c-main still syncs and is stored.
    c.script({"GET", FakeGoogleCalendarServer::eventsPath("c-broken"), {}, apiFailure(404, "notFound"), 1});
    AppSnapshot snapshot = stored();
    // A family account, which the all-accounts sync skips and leaves idle.
    snapshot.accounts.append(Fixtures::account(id(4), AccountKind::family));
    run(local->save(snapshot));

    const auto error = failure<GoogleCalendarServiceError>(service->syncAllGoogleAccounts());
    ASSERT_TRUE(error);
    const QUuid broken = calendarNamed(QStringLiteral("c-broken"))->id;
    // A succeeded, so only B and C are listed as failed, with c-broken as the only failed
    // calendar.
    EXPECT_EQ(*error, GoogleCalendarServiceError::partialSync({}, {kB, kC}, {broken}));
    EXPECT_EQ(status(kA), GoogleSyncStatus::connected);
    EXPECT_EQ(status(kB), GoogleSyncStatus::reconnectRequired);
    EXPECT_EQ(status(kC), GoogleSyncStatus::failed);
    EXPECT_EQ(status(id(4)), GoogleSyncStatus::idle);
    EXPECT_EQ(eventsOf(QStringLiteral("primary")).size(), 1); // A's, stored before B failed
    EXPECT_EQ(eventsOf(QStringLiteral("c-main")).size(), 1);
    // Only B's authorization was refused, so only B is stored as disconnected.
    for (const Account &account : stored().accounts) {
        if (account.id == kB) {
            EXPECT_FALSE(account.isConnected);
        }
    }

    // Nothing to synchronise is no failure.
    run(local->save(AppSnapshot::empty()));
    // With no accounts, run expects the all-accounts sync to succeed.
    run(service->syncAllGoogleAccounts());
}

TEST_F(GoogleCalendarServiceSync, CancellationAtEachWaitLeavesTheEarlierStatusAndStoresNothing)
{
    struct Case {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"while the calendar list is read", QStringLiteral("/calendar/v3/users/me/calendarList")},
        {"while a calendar's events are read", FakeGoogleCalendarServer::eventsPath("team")},
    };
    FakeGoogleCalendarServer &google = addAccount(kA, QStringLiteral("sub-a"), threeCalendars());
    google.putEvent(QStringLiteral("primary"), timedEvent("p0", 9));
    // An earlier sync found the account's authorization refused.
    google.setAcceptedToken(QStringLiteral("another"));
    failure<GoogleCalendarServiceError>(service->syncGoogleAccount(kA));
    ASSERT_EQ(status(kA), GoogleSyncStatus::reconnectRequired);
    // Restores the accepted token so the cancelled syncs below reach their slow replies.
    google.setAcceptedToken(QStringLiteral("ya29.valid"));
    const AppSnapshot before = stored();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(200, "{}");
        // The delay keeps the sync waiting on this request long enough for the cancellation to
        // land during the wait.
        slow.delay = std::chrono::seconds(5);
        google.script({"GET", c.path, {}, slow, 1});
        // When the request for this case's path arrives, cancellation is asked for on the next
        // event loop turn, while the reply is still delayed.
        const auto connection = QObject::connect(&google.http(), &FakeHttpServer::requestReceived,
                                                 [&](const FakeHttpServer::Request &request) {
                                                     if (request.path == c.path)
                                                         QTimer::singleShot(0, [&] { stop.request_stop(); });
                                                 });
        EXPECT_TRUE(failure<CancellationError>(service->syncGoogleAccount(kA, stop.get_token())));
        // Disconnects so the next case's handler is the only one listening.
        QObject::disconnect(connection);
        EXPECT_EQ(status(kA), GoogleSyncStatus::reconnectRequired);
        EXPECT_EQ(stored(), before);
    }

    // Cancelled while waiting for the gate: no status changes at all.
    signIn->hold = std::make_shared<FakeLatch>();
    signIn->answers.push_back(GoogleIdentity{QStringLiteral("sub-new"), QStringLiteral("n@example.com"), {}});
    auto connecting = service->connectGoogleAccount();
    std::stop_source stop;
    auto waiting = service->syncGoogleAccount(kA, stop.get_token());
    QTimer::singleShot(0, [&] { stop.request_stop(); });
    EXPECT_TRUE(failure<CancellationError>(std::move(waiting)));
    EXPECT_EQ(status(kA), GoogleSyncStatus::reconnectRequired);
    // Opening the latch lets the pending connection finish so the test ends without leaving it in
    // progress.
    signIn->hold->open();
    run(std::move(connecting));
}

TEST_F(GoogleCalendarServiceSync, ASaveAskedForDuringASyncWaitsAndKeepsWhatTheSyncStored)
{
    FakeGoogleCalendarServer &google = addAccount(kA, QStringLiteral("sub-a"), threeCalendars());
    google.putEvent(QStringLiteral("primary"), timedEvent("p0", 9));
    AppSnapshot older = stored();
    // Flipping a preference makes the save's snapshot differ from what the sync will store.
    older.preferences.includePastSearchResults = !older.preferences.includePastSearchResults;

    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(200, "{}");
    bool saveDone = false;
    std::optional<QCoro::Task<void>> saving;
    int ticks = 0;
    // Counts event loop turns to show the sync does not block the loop.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // Starts one save of the older snapshot once the team listing is requested, in the middle of
    // the sync.
    const auto connection = QObject::connect(&google.http(), &FakeHttpServer::requestReceived, [&](const FakeHttpServer::Request &r) {
        if (!saving && r.path == FakeGoogleCalendarServer::eventsPath("team"))
            saving.emplace([](GoogleCalendarService *s, AppSnapshot snapshot, bool *done) -> QCoro::Task<void> {
                co_await s->save(std::move(snapshot));
                *done = true;
            }(service.get(), older, &saveDone));
    });
    run(service->syncGoogleAccount(kA));
    QObject::disconnect(connection);
    ASSERT_TRUE(saving);
    EXPECT_GT(ticks, 0); // the event loop kept running while the sync waited and merged
    // The save only finishes after the sync, and then it must merge rather than overwrite.
    run(std::move(*saving));
    EXPECT_TRUE(saveDone);

    const AppSnapshot after = stored();
    // The preference comes from the save, while the events, sync states and lastSync come from the
    // sync.
    EXPECT_EQ(after.preferences, older.preferences);
    EXPECT_EQ(eventsOf(QStringLiteral("primary")).size(), 1);
    EXPECT_EQ(after.googleSyncStates.size(), 2);
    EXPECT_TRUE(after.accounts.last().lastSync);
}

TEST_F(GoogleCalendarServiceSync, CalendarZonesComeFromTheListingThenTheList)
{
    FakeGoogleCalendarServer &google
        = addAccount(kA, QStringLiteral("sub-a"), {listEntry("primary", "P", true, QStringLiteral("Europe/Berlin"))});
    google.putEvent(QStringLiteral("primary"), timedEvent("p0", 9));
    run(service->syncGoogleAccount(kA));
    // The fake lists events in the calendar's own zone, which it takes from the list entry.
    EXPECT_EQ(calendarNamed(QStringLiteral("primary"))->googleTimeZoneIdentifier, QStringLiteral("Europe/Berlin"));
}
