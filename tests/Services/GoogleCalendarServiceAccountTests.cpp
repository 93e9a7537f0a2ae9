/*
 * Tests of how the Google calendar service connects, reconnects and disconnects accounts on
 * GoogleServiceFixture, which has a scripted sign-in, a stored snapshot and fake Google servers.
 * Each test sets up state through the stored snapshot or queued sign-in answers, calls the service
 * through run or failure, and checks the stored snapshot, the reported status and warnings, and
 * which subjects the sign-in fake was told to forget. A new account's ID is stableUUID over
 * GoogleSyncEngine::kAccountNamespace and the Google subject, so tests can compute it ahead of
 * time.
 */
#include "GoogleServiceFixture.h"

#include "Google/StableUUID.h"
#include "Services/GoogleSyncEngine.h"

#include <QTimer>

using namespace GoogleServiceTesting;
using namespace GoogleSyncTestData;
using Fixtures::id;
using TestSupport::run;
using Kind = GoogleCalendarServiceError::Kind;

namespace {

// The name is given with surrounding spaces, and the connect test expects it trimmed.
const GoogleIdentity kNew{QStringLiteral("sub-new"), QStringLiteral("new@gmail.com"), QStringLiteral(" 新規 ")};

QUuid newAccountID()
{
    // This gives the same ID the service assigns to subject sub-new.
    return stableUUID(GoogleSyncEngine::kAccountNamespace, QStringLiteral("sub-new"));
}

} // namespace

class GoogleCalendarServiceAccounts : public GoogleServiceFixture {};

TEST_F(GoogleCalendarServiceAccounts, ConnectRecordsTheAccountWithoutSynchronising)
{
    // Sign-in answers are queued, and each sign-in takes the next one.
    signIn->answers.push_back(kNew);
    const Account account = run(service->connectGoogleAccount());
    EXPECT_EQ(account.id, newAccountID());
    EXPECT_EQ(account.name, QStringLiteral("新規"));
    EXPECT_EQ(account.kind, AccountKind::personal);
    // The account is personal and connected even though nothing has been synchronised yet.
    EXPECT_TRUE(account.isConnected);
    EXPECT_EQ(stored().accounts, QList<Account>{account});
    EXPECT_EQ(status(account.id), GoogleSyncStatus::connected);
    EXPECT_TRUE(warnings(account.id).isEmpty());
    EXPECT_EQ(stored().calendars.size(), 1); // calendars come with the next sync
}

TEST_F(GoogleCalendarServiceAccounts, FailedConnectsLeaveNoTrace)
{
    struct Case {
        const char *name;
        std::function<void(GoogleServiceFixture &)> arrange;
        std::optional<Kind> kind; // none: cancellation
        bool forgetsCredential;
    };
    // Only a failed save for a new account makes the service forget the credential it just
    // received; an account that was already stored keeps its credential.
    const Case cases[] = {
        {"sign-in refused",
         [](GoogleServiceFixture &f) {
             f.signIn->answers.push_back(std::make_exception_ptr(GoogleCalendarAPIError(GoogleCalendarAPIError::Kind::authorizationFailure)));
         },
         Kind::authorizationFailed, false},
        {"sign-in cancelled",
         [](GoogleServiceFixture &f) { f.signIn->answers.push_back(std::make_exception_ptr(CancellationError())); },
         std::nullopt, false},
        {"save fails for a new account",
         [](GoogleServiceFixture &f) {
             f.signIn->answers.push_back(kNew);
             f.store->failNextSaves = 1;
         },
         Kind::syncFailed, true},
        {"save fails for a stored account",
         [](GoogleServiceFixture &f) {
             AppSnapshot snapshot = f.stored();
             snapshot.accounts.append(googleAccount(newAccountID(), QStringLiteral("sub-new")));
             TestSupport::run(f.local->save(snapshot));
             f.signIn->answers.push_back(kNew);
             f.store->failNextSaves = 1;
         },
         Kind::syncFailed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling TearDown and then SetUp gives each case a fresh fixture, because cases leave
        // queued answers and stored accounts behind.
        TearDown();
        SetUp();
        c.arrange(*this);
        // The snapshot is taken after the case's own setup, so only the connect itself must leave
        // no change.
        const AppSnapshot before = stored();
        if (c.kind) {
            const auto error = failure<GoogleCalendarServiceError>(service->connectGoogleAccount());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.kind);
            // syncFailed errors carry the ID of the account whose save failed.
            if (*c.kind == Kind::syncFailed) {
                EXPECT_EQ(error->accountID(), newAccountID());
            }
        } else {
            EXPECT_TRUE(failure<CancellationError>(service->connectGoogleAccount()));
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(signIn->forgotten, c.forgetsCredential ? QStringList{QStringLiteral("sub-new")} : QStringList{});
        // No status of this run: the stored record tells.
        EXPECT_EQ(status(newAccountID()), before.accounts.isEmpty() ? GoogleSyncStatus::idle : GoogleSyncStatus::connected);
    }
}

TEST_F(GoogleCalendarServiceAccounts, ReconnectAcceptsOnlyTheSameGoogleAccount)
{
    addAccount(id(1), QStringLiteral("sub-1"), {listEntry("primary", "P")});
    AppSnapshot snapshot = stored();
    // Marking the stored account as not connected is what makes its status reconnectRequired.
    snapshot.accounts.last().isConnected = false;
    run(local->save(snapshot));
    ASSERT_EQ(status(id(1)), GoogleSyncStatus::reconnectRequired);

    signIn->answers.push_back(GoogleIdentity{QStringLiteral("someone-else"), QStringLiteral("x@example.com"), {}});
    // A sign-in as a different subject is refused, and the stored snapshot stays exactly as it
    // was.
    const auto refused = failure<GoogleCalendarServiceError>(service->reconnectGoogleAccount(id(1)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::authorizationFailed);
    EXPECT_EQ(stored(), snapshot);

    signIn->answers.push_back(GoogleIdentity{QStringLiteral("sub-1"), QStringLiteral("again@example.com"), {}});
    const Account account = run(service->reconnectGoogleAccount(id(1)));
    // Both attempts, including the refused one, asked to reconnect sub-1.
    EXPECT_EQ(signIn->reconnects, (QStringList{"sub-1", "sub-1"}));
    EXPECT_TRUE(account.isConnected);
    EXPECT_EQ(account.email, QStringLiteral("again@example.com"));
    EXPECT_EQ(account.name, QStringLiteral("account")); // no name given: kept
    EXPECT_EQ(stored().accounts.last(), account);
    EXPECT_EQ(status(id(1)), GoogleSyncStatus::connected);

    // An ID with no stored account fails with accountNotFound.
    const auto unknown = failure<GoogleCalendarServiceError>(service->reconnectGoogleAccount(id(77)));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), Kind::accountNotFound);
}

TEST_F(GoogleCalendarServiceAccounts, DisconnectRemovesEverythingOfTheAccountAndNothingElse)
{
    FakeGoogleCalendarServer &google = addAccount(id(1), QStringLiteral("sub-1"), {listEntry("primary", "P"), listEntry("team", "T")});
    addAccount(id(2), QStringLiteral("sub-2"), {listEntry("other", "O")}).putEvent(QStringLiteral("other"), QJsonObject{
        {"id", "o1"}, {"start", QJsonObject{{"date", "2024-05-01"}}}, {"end", QJsonObject{{"date", "2024-05-02"}}}});
    google.putEvent(QStringLiteral("primary"), QJsonObject{{"id", "p1"}, {"start", QJsonObject{{"date", "2024-05-01"}}},
                                                          {"end", QJsonObject{{"date", "2024-05-02"}}}});
    run(service->syncGoogleAccount(id(1)));
    run(service->syncGoogleAccount(id(2)));
    // A busy block in the built-in calendar mirrors the Google event.
    AppSnapshot snapshot = stored();
    // This busy block in the built-in calendar points at the Google event; disconnect keeps it, as
    // the expected id(600) shows.
    CalendarEvent block = storedEvent(id(600), CalendarSource::sorvel().id, std::nullopt);
    block.isGeneratedBusyBlock = true;
    block.sourceEventID = eventsOf(QStringLiteral("primary")).first().id;
    snapshot.events.append(block);
    run(local->save(snapshot));

    run(service->disconnectGoogleAccount(id(1)));
    EXPECT_EQ(signIn->forgotten, QStringList{QStringLiteral("sub-1")});
    const AppSnapshot after = stored();
    EXPECT_EQ(after.accounts.size(), 1);
    EXPECT_EQ(after.accounts.first().id, id(2));
    EXPECT_FALSE(calendarNamed(QStringLiteral("primary")));
    EXPECT_FALSE(calendarNamed(QStringLiteral("team")));
    // What remains is the seeded local event, account 2's event and the busy block, in that order.
    EXPECT_EQ(ids(after.events), (QList<QUuid>{kLocalEventID, eventsOf(QStringLiteral("other")).first().id, id(600)}));
    // Only account 2's sync state is left.
    EXPECT_EQ(after.googleSyncStates.size(), 1);
    EXPECT_EQ(status(id(1)), GoogleSyncStatus::idle);
    EXPECT_TRUE(warnings(id(1)).isEmpty());

    // Unknown accounts, local accounts and a refused credential deletion change nothing.
    snapshot = stored();
    snapshot.accounts.append(Fixtures::account(id(3), AccountKind::work));
    run(local->save(snapshot));
    // id(1) is already removed and id(3) is a work account, so both fail with accountNotFound.
    for (const QUuid &accountID : {id(1), id(3)}) {
        const auto error = failure<GoogleCalendarServiceError>(service->disconnectGoogleAccount(accountID));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::accountNotFound);
    }
    // When forgetting the credential throws, disconnect fails with authorizationFailed, leaves the
    // store unchanged and records no further forgotten subject.
    signIn->forgetFailure = std::make_exception_ptr(std::runtime_error("keyring"));
    const auto refused = failure<GoogleCalendarServiceError>(service->disconnectGoogleAccount(id(2)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::authorizationFailed);
    EXPECT_EQ(stored(), snapshot);
    EXPECT_EQ(signIn->forgotten, QStringList{QStringLiteral("sub-1")});
}

TEST_F(GoogleCalendarServiceAccounts, StatusFallsBackToTheStoredAccount)
{
    AppSnapshot snapshot = stored();
    Account connected = googleAccount(id(1), QStringLiteral("s1"));
    Account disconnected = googleAccount(id(2), QStringLiteral("s2"));
    disconnected.isConnected = false;
    // With no status from a run, the status comes from the stored account: connected,
    // disconnected, not a Google account, or not stored at all.
    snapshot.accounts = {connected, disconnected, Fixtures::account(id(3), AccountKind::work)};
    run(local->save(snapshot));
    EXPECT_EQ(status(id(1)), GoogleSyncStatus::connected);
    EXPECT_EQ(status(id(2)), GoogleSyncStatus::reconnectRequired);
    EXPECT_EQ(status(id(3)), GoogleSyncStatus::idle);
    EXPECT_EQ(status(id(4)), GoogleSyncStatus::idle);
    EXPECT_TRUE(warnings(id(1)).isEmpty());
}

TEST_F(GoogleCalendarServiceAccounts, WritesWaitForASignInInOrderWhileTheEventLoopRuns)
{
    // The latch keeps the sign-in from answering until it is opened.
    signIn->hold = std::make_shared<FakeLatch>();
    signIn->answers.push_back(kNew);
    QStringList finished;
    // track records a name only once its task has finished.
    const auto track = [&finished](QCoro::Task<void> task, QString name) -> QCoro::Task<void> {
        co_await std::move(task);
        finished.append(name);
    };
    auto connecting = [](GoogleCalendarService *s, QStringList *done) -> QCoro::Task<void> {
        co_await s->connectGoogleAccount();
        done->append(QStringLiteral("connect"));
    }(service.get(), &finished);
    AppSnapshot first = stored();
    first.preferences.includePastSearchResults = true;
    // second is copied from first, so it carries both preference changes.
    AppSnapshot second = first;
    second.preferences.mergeDuplicates = false;
    auto savingFirst = track(service->save(first), QStringLiteral("first"));
    auto savingSecond = track(service->save(second), QStringLiteral("second"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer counts event-loop turns; five ticks show the loop kept running while the writes
    // stayed blocked.
    ticker.start(1);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return ticks >= 5; }));
    EXPECT_TRUE(finished.isEmpty()); // everything waits for the sign-in
    EXPECT_EQ(TestSupport::run(service->load()).snapshot.preferences, stored().preferences); // reads do not wait

    signIn->hold->open();
    run(std::move(connecting));
    run(std::move(savingFirst));
    run(std::move(savingSecond));
    // The writes finished in the order they were issued: the connect first, then both saves.
    EXPECT_EQ(finished, (QStringList{"connect", "first", "second"}));
    // The second save merged against what the connect stored: the account is still there.
    EXPECT_EQ(stored().accounts.size(), 1);
    // The stored preferences are those of the second save, which was applied last.
    EXPECT_EQ(stored().preferences, second.preferences);
}
