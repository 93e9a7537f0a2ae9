// A Google account in the real program objects: the workspace builds the Google calendar service
// from the OAuth client file, the app store connects through the browser sign-in, synchronises
// and disconnects, all against Google's loopback fakes.

#include "FakeGoogle.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "App/VevuraDezozerod.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Services/LocalCalendarService.h"
#include "Stores/AppStore.h"

#include <QDir>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::run;
using TestSupport::spinUntil;

namespace {

// This is a 64-character ID made of the letter a. It names the workspace that openWorkspace opens,
// the users/ folder seeded in SetUp and the keychain service that is checked.
const QString kWorkspaceID = QString(64, QLatin1Char('a'));

QJsonObject timedEvent(const QString &id, int hour, const QString &summary)
{
    // The %2 placeholder is left for the minutes. For hour 9 it reads 2024-05-01T09:%2:00+09:00;
    // the start fills in 00 and the end fills in 45, so each event lasts 45 minutes.
    const QString at = QStringLiteral("2024-05-01T%1:%2:00+09:00").arg(hour, 2, 10, QLatin1Char('0'));
    return QJsonObject{{"id", id},
                       {"summary", summary},
                       {"start", QJsonObject{{"dateTime", at.arg(QStringLiteral("00"))}}},
                       {"end", QJsonObject{{"dateTime", at.arg(QStringLiteral("45"))}}}};
}

class GoogleAccountsEndToEnd : public testing::Test {
protected:
    // root holds the settings, the cache and the workspace state, and it is deleted after each
    // test.
    QTemporaryDir root;
    FakeGoogle google;
    std::unique_ptr<RIRavedStore> cloud;

    void SetUp() override
    {
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(root.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = root.path();
        cloud = std::make_unique<RIRavedStore>(std::move(deps));

        google.calendar().addCalendar(QJsonObject{{"id", "primary"}, {"summary", "仕事"}, {"selected", true},
                                                  {"backgroundColor", "#3d6fe8"}, {"timeZone", "Asia/Tokyo"}});
        google.calendar().addCalendar(QJsonObject{{"id", "team@group.calendar.google.com"}, {"summary", "チーム"},
                                                  {"selected", true}, {"timeZone", "Asia/Tokyo"}});
        // The primary calendar gets six events from 09:00 to 14:00 (p0 to p5), and the team
        // calendar gets one event at 15:00.
        for (int i = 0; i < 6; ++i)
            google.calendar().putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("p%1").arg(i), 9 + i, QStringLiteral("定例 %1").arg(i)));
        google.calendar().putEvent(QStringLiteral("team@group.calendar.google.com"), timedEvent("t1", 15, QStringLiteral("チーム会")));

        // The account's own calendar with one event, stored before the workspace opens.
        AppSnapshot seed = AppSnapshot::empty();
        // The seeded snapshot holds only the built-in calendar and one event, so the store starts
        // with one event that no Google calendar owns.
        seed.calendars = {CalendarSource::sorvel()};
        CalendarEvent mine;
        mine.id = QUuid::createUuid();
        mine.groupID = mine.id;
        mine.title = QStringLiteral("歯医者");
        mine.start = Date(736'000'000);
        mine.end = Date(736'003'600);
        mine.calendarID = CalendarSource::sorvel().id;
        seed.events = {mine};
        // The state is written to users/<workspace>/state.json under root; the tests expect this
        // event after load, so this is where the workspace reads its state.
        LocalCalendarService local(QDir(root.path()).filePath(QStringLiteral("users/") + kWorkspaceID + QStringLiteral("/state.json")));
        run(local.save(seed));
    }

    std::unique_ptr<VevuraDezozerod> openWorkspace()
    {
        // Each call builds a new workspace over the same root, cloud client and Google fakes, so a
        // later call sees what an earlier one stored.
        return std::make_unique<VevuraDezozerod>(kWorkspaceID, root.path(), *cloud, google.dependencies());
    }

    static QList<CalendarEvent> eventsIn(const AppStore &store, const QString &googleCalendarID)
    {
        // Calendars are matched by Google calendar ID and events by the local calendar id; an
        // unknown Google ID gives an empty list.
        QList<CalendarEvent> out;
        for (const CalendarSource &calendar : store.calendars())
            if (calendar.googleCalendarID == googleCalendarID)
                for (const CalendarEvent &event : store.events())
                    if (event.calendarID == calendar.id)
                        out.append(event);
        return out;
    }
};

} // namespace

TEST_F(GoogleAccountsEndToEnd, WithoutTheClientFileTheStoreKeepsItsHint)
{
    const auto workspace = openWorkspace();
    // No client file was written, so the store has no Google account service and only a
    // configuration message.
    EXPECT_FALSE(workspace->store().hasGoogleAccountService());
    EXPECT_TRUE(workspace->store().googleConfigurationMessage());
}

TEST_F(GoogleAccountsEndToEnd, ConnectSyncExpireAndDisconnect)
{
    // Writing the client file into root before the workspace opens is what gives the store its
    // Google account service.
    google.writeClientFile(root.path());
    const auto workspace = openWorkspace();
    AppStore &store = workspace->store();
    ASSERT_TRUE(store.hasGoogleAccountService());
    EXPECT_FALSE(store.googleConfigurationMessage());
    run(store.load());
    const QList<CalendarEvent> localEvents = store.events();
    ASSERT_EQ(localEvents.size(), 1);

    // Connect: the browser follows Google's redirect to the loopback receiver; the store then
    // synchronises the new account in the background.
    store.connectGoogleAccount();
    // The event loop runs until the sign-in finishes, and then until all six primary events have
    // arrived and syncing has stopped.
    ASSERT_TRUE(spinUntil([&] { return !store.isGoogleAuthenticationPending(); }));
    ASSERT_TRUE(spinUntil([&] { return eventsIn(store, QStringLiteral("primary")).size() == 6 && !store.isSyncing(); }));
    // The loopback receiver answered the browser's redirect with status 200.
    EXPECT_EQ(google.browser().visit->pageStatus, 200);
    ASSERT_EQ(store.accounts().size(), 1);
    const Account account = store.accounts().first();
    EXPECT_EQ(account.googleSubject, QStringLiteral("110000000000000000001"));
    EXPECT_EQ(account.email, QStringLiteral("user@example.com"));
    EXPECT_EQ(store.googleSyncStatus(account.id), GoogleSyncStatus::connected);
    EXPECT_TRUE(google.secrets().contains(KeychainGoogleCredentialStore::serviceName(kWorkspaceID), *account.googleSubject));
    // There are three calendars: the built-in one and the two Google calendars.
    EXPECT_EQ(store.calendars().size(), 3);
    EXPECT_EQ(eventsIn(store, QStringLiteral("team@group.calendar.google.com")).size(), 1);
    EXPECT_FALSE(store.lastError());

    // An event added on Google arrives with the next sync.
    google.calendar().putEvent(QStringLiteral("primary"), timedEvent("added", 18, QStringLiteral("追加された予定")));
    // The sync fetches the event added at 18:00, so the primary calendar goes from six events to
    // seven.
    ASSERT_TRUE(run(store.syncGoogleAccount(account.id)));
    QList<CalendarEvent> primary = eventsIn(store, QStringLiteral("primary"));
    ASSERT_EQ(primary.size(), 7);
    EXPECT_TRUE(std::any_of(primary.cbegin(), primary.cend(), [](const CalendarEvent &e) { return e.title == QStringLiteral("追加された予定"); }));

    // Google forgets the sync tokens: the calendars are read again, nothing is lost or doubled.
    google.calendar().expireSyncTokens();
    ASSERT_TRUE(run(store.syncGoogleAccount(account.id)));
    primary = eventsIn(store, QStringLiteral("primary"));
    QSet<QString> googleIDs;
    for (const CalendarEvent &event : primary)
        googleIDs.insert(*event.googleEventID);
    EXPECT_EQ(primary.size(), 7);
    // Seven distinct Google event IDs among seven events show that the full reread replaced events
    // rather than adding copies.
    EXPECT_EQ(googleIDs.size(), 7);
    // The nine events are the seven primary events, the one team event and the seeded local event.
    EXPECT_EQ(store.events().size(), 9);

    // Disconnect: everything of the account is gone, the account's own calendar is untouched.
    ASSERT_TRUE(run(store.disconnectGoogleAccount(account.id)));
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_EQ(store.calendars(), QList<CalendarSource>{CalendarSource::sorvel()});
    EXPECT_EQ(store.events(), localEvents);
    // Disconnecting also removes the account's credential from the keychain fake.
    EXPECT_FALSE(google.secrets().contains(KeychainGoogleCredentialStore::serviceName(kWorkspaceID), *account.googleSubject));

    // What the store shows is what was stored.
    const auto reopened = openWorkspace();
    // A new workspace over the same root loads from disk, so this checks that the disconnect was
    // saved and not only kept in memory.
    run(reopened->store().load());
    EXPECT_EQ(reopened->store().events(), localEvents);
}
