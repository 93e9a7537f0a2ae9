/*
 * Checks preservingProviderState, which takes the snapshot a save sends and the stored snapshot,
 * and returns what may be written. For Google accounts, calendars and events, the fields Google
 * supplies come from the stored copy, while the app's own fields follow the sent copy. Google
 * records the save dropped come back at the end, and Google records the save added are left out.
 * Records whose owner vanished go with it, and sync states come from the stored side without
 * orphans. stored() returns a fresh value per call, so editing one side never reaches the other.
 */
#include "Services/GoogleProviderState.h"

#include "GoogleSyncTestData.h"

#include <gtest/gtest.h>

using namespace GoogleSyncTestData;
using Fixtures::id;
using GoogleProviderState::preservingProviderState;

namespace {

// Google account 1 with calendar 10 (events 100, 101 from Google, 102 local-only), local account
// 2 with calendar 20 (event 200), the built-in calendar with event 300, and sync states.
AppSnapshot stored()
{
    // The tests address accounts[0], calendars[1] and events[0] to events[4] by position, so the
    // order built here matters.
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.accounts = {googleAccount(id(1), QStringLiteral("sub-1")), Fixtures::account(id(2), AccountKind::family)};
    snapshot.calendars = {CalendarSource::sorvel(), googleCalendar(id(10), id(1), QStringLiteral("cal")),
                          Fixtures::calendar(id(20), id(2))};
    // Clearing the Google calendar id makes calendar 20 local, whatever the fixture set.
    snapshot.calendars[2].googleCalendarID.reset();
    snapshot.events = {storedEvent(id(100), id(10), QStringLiteral("g100")), storedEvent(id(101), id(10), QStringLiteral("g101")),
                       storedEvent(id(102), id(10), std::nullopt), storedEvent(id(200), id(20), std::nullopt),
                       storedEvent(id(300), CalendarSource::sorvel().id, std::nullopt)};
    // There is one sync state, for Google calendar 10, and none for the local calendar.
    snapshot.googleSyncStates = {{id(10), QStringLiteral("token"), Date(9)}};
    return snapshot;
}

} // namespace

TEST(GoogleProviderState, StoredSnapshotSentBackIsUnchanged)
{
    AppSnapshot sent = stored();
    AppSnapshot storedWithOrphan = stored();
    // Calendar 99 does not exist, so its state must be dropped: the result equals the plain stored
    // snapshot.
    storedWithOrphan.googleSyncStates.append({id(99), QStringLiteral("orphan"), Date(1)});
    EXPECT_EQ(preservingProviderState(sent, storedWithOrphan), stored());
}

TEST(GoogleProviderState, OnlyTheAppsOwnFieldsOfGoogleRecordsChange)
{
    AppSnapshot sent = stored();
    // On the account, name and connection are Google's and revert to the stored values, while kind
    // and colour are the app's and stay as sent.
    Account &account = sent.accounts[0];
    account.name = QStringLiteral("renamed");
    account.isConnected = false;
    account.kind = AccountKind::family;
    account.colorHex = QStringLiteral("#000000");
    // On the calendar, name and colour revert, while visibility and busy blocks stay as sent.
    CalendarSource &calendar = sent.calendars[1];
    calendar.name = QStringLiteral("renamed");
    calendar.colorHex = QStringLiteral("#000000");
    calendar.isVisible = false;
    calendar.receivesBusyBlocks = true;
    // Google-side fields of event 100 are edited, a forged ETag included, alongside the six app
    // fields that the expected event takes over below.
    CalendarEvent &event = sent.events[0];
    event.title = QStringLiteral("edited");
    event.start = Date(1);
    event.location = QStringLiteral("elsewhere");
    event.guests = {Guest{id(5), QStringLiteral("g"), QStringLiteral("g@example.com"), GuestStatus::accepted}};
    event.googleETag = QStringLiteral("forged");
    event.tagID = id(7);
    event.isCompleted = true;
    event.kind = EventKind::task;
    event.groupID = id(8);
    event.sourceEventID = id(9);
    event.isGeneratedBusyBlock = true;
    // Event 102 sits in a Google calendar but has no Google id, so edits to it pass through.
    sent.events[2].title = QStringLiteral("local-only copy edits pass");
    // Sent sync states, one of them for the local calendar, are ignored in favour of the stored
    // ones.
    sent.googleSyncStates = {{id(10), QStringLiteral("other"), Date(1)}, {id(20), QStringLiteral("x"), Date(2)}};

    const AppSnapshot result = preservingProviderState(sent, stored());
    const AppSnapshot before = stored();
    EXPECT_EQ(result.accounts[0].name, before.accounts[0].name);
    EXPECT_TRUE(result.accounts[0].isConnected);
    EXPECT_EQ(result.accounts[0].kind, AccountKind::family);
    EXPECT_EQ(result.accounts[0].colorHex, QStringLiteral("#000000"));
    EXPECT_EQ(result.calendars[1].name, before.calendars[1].name);
    EXPECT_EQ(result.calendars[1].colorHex, before.calendars[1].colorHex);
    EXPECT_FALSE(result.calendars[1].isVisible);
    EXPECT_TRUE(result.calendars[1].receivesBusyBlocks);

    // The expected event is the stored one with only the six app fields taken from the sent copy;
    // any other field leaking through breaks this equality.
    CalendarEvent expected = before.events[0];
    expected.tagID = id(7);
    expected.isCompleted = true;
    expected.kind = EventKind::task;
    expected.groupID = id(8);
    expected.sourceEventID = id(9);
    expected.isGeneratedBusyBlock = true;
    EXPECT_EQ(result.events[0], expected);
    EXPECT_EQ(result.events[2].title, QStringLiteral("local-only copy edits pass"));
    EXPECT_EQ(result.googleSyncStates, before.googleSyncStates);
}

TEST(GoogleProviderState, MissingGoogleRecordsComeBackAtTheEnd)
{
    AppSnapshot sent = stored();
    // Account 1, calendar 10 and Google event 100 are all missing from what is sent.
    sent.accounts.removeFirst();
    sent.calendars.removeAt(1);
    sent.events.removeFirst(); // 100, a Google event
    const AppSnapshot result = preservingProviderState(sent, stored());
    // Account 2 keeps its place as sent and the restored account 1 follows it.
    EXPECT_EQ(result.accounts.size(), 2);
    EXPECT_EQ(result.accounts.last().id, id(1));
    EXPECT_EQ(result.calendars.last().id, id(10));
    // The calendar is back, so its sent events stay; the missing Google event comes back last.
    EXPECT_EQ(ids(result.events), (QList<QUuid>{id(101), id(102), id(200), id(300), id(100)}));
    EXPECT_EQ(result.googleSyncStates, stored().googleSyncStates);
}

TEST(GoogleProviderState, ASaveAddsNoGoogleRecordAndDropsWhatLostItsOwner)
{
    struct Case {
        const char *name;
        std::function<void(AppSnapshot &)> change;
        std::function<void(const AppSnapshot &)> check;
    };
    // Each case edits a fresh sent copy, and its check inspects the result. New Google records,
    // including an event without a Google id in a Google calendar, are left out.
    const Case cases[] = {
        {"new account with a subject",
         [](AppSnapshot &s) { s.accounts.append(googleAccount(id(3), QStringLiteral("sub-3"))); },
         [](const AppSnapshot &r) { EXPECT_EQ(r.accounts.size(), 2); }},
        {"new local account named by a new Google calendar",
         [](AppSnapshot &s) {
             // The new local account is left out too, not only the Google calendar that names it:
             // accounts stay at two and calendars at three.
             s.accounts.append(Fixtures::account(id(3), AccountKind::work));
             s.calendars.append(googleCalendar(id(30), id(3), QStringLiteral("new")));
         },
         [](const AppSnapshot &r) {
             EXPECT_EQ(r.accounts.size(), 2);
             EXPECT_EQ(r.calendars.size(), 3);
         }},
        {"new local calendar of a local account",
         [](AppSnapshot &s) {
             CalendarSource local = Fixtures::calendar(id(21), id(2));
             // A whitespace-only Google id counts as none, so this calendar is local and is kept,
             // appended last.
             local.googleCalendarID = QStringLiteral("  ");
             s.calendars.append(local);
         },
         [](const AppSnapshot &r) { EXPECT_EQ(r.calendars.last().id, id(21)); }},
        {"new Google calendar of a known account",
         [](AppSnapshot &s) { s.calendars.append(googleCalendar(id(11), id(1), QStringLiteral("c2"))); },
         [](const AppSnapshot &r) { EXPECT_EQ(r.calendars.size(), 3); }},
        {"new event in a Google calendar",
         [](AppSnapshot &s) { s.events.append(storedEvent(id(103), id(10), std::nullopt)); },
         [](const AppSnapshot &r) { EXPECT_EQ(r.events.size(), 5); }},
        {"removed local account takes its calendar and events",
         [](AppSnapshot &s) { s.accounts.removeLast(); },
         [](const AppSnapshot &r) {
             // Only the built-in calendar and Google calendar 10 are left. Event 200 goes with
             // calendar 20 when account 2 goes.
             EXPECT_EQ(r.calendars.size(), 2);
             EXPECT_FALSE(ids(r.events).contains(id(200)));
         }},
        {"Google event moved to a calendar that does not exist comes back unchanged",
         [](AppSnapshot &s) { s.events[0].calendarID = id(77); },
         [](const AppSnapshot &r) {
             // A Google event sent under an unknown calendar is treated as missing, so the stored
             // copy is appended with calendar 10.
             EXPECT_EQ(r.events.last().id, id(100));
             EXPECT_EQ(r.events.last().calendarID, id(10));
         }},
        {"blank Google id counts as local and is not restored",
         [](AppSnapshot &s) { s.events.removeAt(2); },
         [](const AppSnapshot &r) { EXPECT_FALSE(ids(r.events).contains(id(102))); }},
        {"repeated id: the first wins",
         [](AppSnapshot &s) {
             // The twin of event 300 is dropped: the first occurrence, titled as stored, keeps its
             // place and the count stays at five.
             CalendarEvent twin = s.events[4];
             twin.title = QStringLiteral("twin");
             s.events.append(twin);
         },
         [](const AppSnapshot &r) {
             EXPECT_EQ(r.events.size(), 5);
             EXPECT_EQ(r.events[4].title, QStringLiteral("stored"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSnapshot sent = stored();
        c.change(sent);
        // Both arguments are fresh copies, so no case affects the next.
        c.check(preservingProviderState(sent, stored()));
    }
}

TEST(GoogleProviderState, StoredEventWithBlankGoogleIDIsTakenAsSent)
{
    AppSnapshot storedSnapshot = stored();
    // A whitespace Google id on the stored side makes event 200 local. Moving it into Google
    // calendar 10 and retitling it therefore passes through untouched.
    storedSnapshot.events[3].googleEventID = QStringLiteral(" \n");
    AppSnapshot sent = storedSnapshot;
    sent.events[3].title = QStringLiteral("edited");
    sent.events[3].calendarID = id(10); // now names a Google calendar
    const AppSnapshot result = preservingProviderState(sent, storedSnapshot);
    EXPECT_EQ(result.events[3], sent.events[3]);
}
