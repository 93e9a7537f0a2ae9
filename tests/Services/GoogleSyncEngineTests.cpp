/*
 * Tests the snapshot-in, snapshot-out merge functions of GoogleSyncEngine. upsertingAccount turns
 * a signed-in identity into an account. mergingCalendars and uniqueSelectedEntries turn a calendar
 * list into calendars, and mergingEventPages folds a paged event listing into one calendar's
 * events and sync state. clearingSyncToken resets one state. Ids come from stableUUID over a
 * parent id and a Google id, so merging the same data again gives the same records, and stored
 * records keep their place while new ones are appended.
 */
#include "Google/GoogleCredential.h"
#include "Google/StableUUID.h"
#include "Services/GoogleSyncEngine.h"

#include "GoogleSyncTestData.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace GoogleSyncTestData;
using Fixtures::id;

namespace {

// The zone handed to merges unless a test passes its own.
const QTimeZone kTokyo("Asia/Tokyo");
// The completion time every merge here stamps on its sync state.
const Date kDone(736'100'000);

// Runs a full merge of the pages into an empty snapshot and answers the kind of error it is
// refused with. If the merge is accepted, the test is failed and incompletePagination is returned
// only so the function has a value.
GoogleSyncEngineError::Kind refusal(const QList<GoogleEventPage> &pages)
{
    try {
        GoogleSyncEngine::mergingEventPages(pages, googleCalendar(id(10), id(1), "cal"), kTokyo, GoogleSyncMode::full,
                                            kDone, AppSnapshot::empty());
    } catch (const GoogleSyncEngineError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "the listing was accepted";
    return GoogleSyncEngineError::Kind::incompletePagination;
}

// A Google account with one calendar ("cal", id 10) and a local calendar (id 20).
AppSnapshot accountSnapshot()
{
    // Calendar 10 must come first because merge() always merges into the first calendar; calendar
    // 20 has no account.
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.accounts = {googleAccount(id(1), QStringLiteral("sub-1"))};
    snapshot.calendars = {googleCalendar(id(10), id(1), QStringLiteral("cal")), Fixtures::calendar(id(20), std::nullopt)};
    return snapshot;
}

GoogleSyncMergeResult merge(const QList<GoogleEventPage> &pages, const AppSnapshot &snapshot,
                            GoogleSyncMode mode = GoogleSyncMode::full, const QTimeZone &zone = kTokyo)
{
    return GoogleSyncEngine::mergingEventPages(pages, snapshot.calendars.first(), zone, mode, kDone, snapshot);
}

} // namespace

TEST(GoogleAccountPresentation, ConsumerMailDomainIsPersonal)
{
    struct Case {
        const char *email;
        AccountKind kind;
    };
    // The table fixes the personal rule: a text ending in the consumer domain counts as personal
    // in any letter case, with no at sign or several. A trailing at sign, another domain or empty
    // text counts as work.
    const Case cases[] = {
        {"someone@gmail.com", AccountKind::personal}, {"Someone@GMail.COM", AccountKind::personal},
        {"gmail.com", AccountKind::personal},         {"a@b@gmail.com", AccountKind::personal},
        {"someone@gmail.com@", AccountKind::work},    {"someone@example.co.jp", AccountKind::work},
        {"", AccountKind::work},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        const GoogleAccountPresentation presentation = GoogleAccountPresentation::forEmail(QString::fromUtf8(c.email));
        EXPECT_EQ(presentation.kind, c.kind);
        // Each kind has one fixed colour.
        EXPECT_EQ(presentation.colorHex, c.kind == AccountKind::personal ? QStringLiteral("#2E9E6B") : QStringLiteral("#3D6FE8"));
    }
}

TEST(GoogleSyncEngineAccounts, NewSubjectIsAppendedUnderItsStableIdentifier)
{
    AppSnapshot snapshot = accountSnapshot();
    // The identity's name is whitespace only.
    const GoogleSyncMergeResult result
        = GoogleSyncEngine::upsertingAccount({QStringLiteral("sub-2"), QStringLiteral("me@gmail.com"), QStringLiteral(" \n ")}, snapshot);
    ASSERT_EQ(result.snapshot.accounts.size(), 2);
    EXPECT_TRUE(result.warnings.isEmpty());
    const Account &added = result.snapshot.accounts[1];
    // A new account's id is derived from the subject alone, so the same subject always yields the
    // same id.
    EXPECT_EQ(added.id, stableUUID(GoogleSyncEngine::kAccountNamespace, QStringLiteral("sub-2")));
    // Pins the namespace text. Every account id is derived from it, so a change would give
    // accounts new ids on their next connect.
    EXPECT_EQ(UuidText::upper(GoogleSyncEngine::kAccountNamespace), QStringLiteral("6B9AF26E-6156-4E2E-8FA8-857369DBA923"));
    EXPECT_EQ(added.name, QStringLiteral("me@gmail.com")); // a blank name gives way to the address
    // Personal because of the address domain, with the matching colour.
    EXPECT_EQ(added.kind, AccountKind::personal);
    EXPECT_EQ(added.colorHex, QStringLiteral("#2E9E6B"));
    EXPECT_TRUE(added.isConnected);
    // A new account has no last sync yet.
    EXPECT_FALSE(added.lastSync);
    EXPECT_EQ(added.googleSubject, QStringLiteral("sub-2"));
    // The account already stored is left exactly as it was.
    EXPECT_EQ(result.snapshot.accounts[0], snapshot.accounts[0]);
}

TEST(GoogleSyncEngineAccounts, KnownSubjectIsRefreshedInPlace)
{
    struct Case {
        const char *name;
        const char *storedColor;
        std::optional<QString> identityName;
        AccountKind kind;
        const char *color;
        const char *accountName;
    };
    // Row one: the stored default blue, written in lower case, gives way to the presentation for
    // the new address, and the trimmed identity name replaces the stored one. Row two: a custom
    // colour keeps both colour and kind despite a personal address, and a missing identity name
    // keeps the stored name.
    const Case cases[] = {
        {"default blue gets a presentation", "#4285f4", QStringLiteral("  新しい名前 "), AccountKind::personal, "#2E9E6B", "新しい名前"},
        {"own colour is kept", "#123456", std::nullopt, AccountKind::work, "#123456", "account"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSnapshot snapshot = accountSnapshot();
        // The stored account is disconnected and has a last sync date; the refresh reconnects it
        // and keeps the date.
        snapshot.accounts[0].colorHex = QString::fromUtf8(c.storedColor);
        snapshot.accounts[0].isConnected = false;
        snapshot.accounts[0].lastSync = Date(5);
        // A second account after it shows the refresh stays in place and adds nothing.
        snapshot.accounts.append(googleAccount(id(2), QStringLiteral("sub-2")));
        const GoogleSyncMergeResult result
            = GoogleSyncEngine::upsertingAccount({QStringLiteral("sub-1"), QStringLiteral("new@gmail.com"), c.identityName}, snapshot);
        ASSERT_EQ(result.snapshot.accounts.size(), 2);
        const Account &updated = result.snapshot.accounts[0];
        EXPECT_EQ(updated.id, id(1));
        EXPECT_EQ(updated.email, QStringLiteral("new@gmail.com"));
        EXPECT_EQ(updated.name, QString::fromUtf8(c.accountName));
        EXPECT_EQ(updated.kind, c.kind);
        EXPECT_EQ(updated.colorHex, QString::fromUtf8(c.color));
        EXPECT_TRUE(updated.isConnected);
        EXPECT_EQ(updated.lastSync, Date(5));
    }
}

TEST(GoogleSyncEngineAccounts, SubjectsDifferingOnlyInCaseGetTwoIdentifiers)
{
    AppSnapshot snapshot = AppSnapshot::empty();
    // Subjects are matched exactly, so two subjects differing only in case make two accounts.
    snapshot = GoogleSyncEngine::upsertingAccount({QStringLiteral("AbC"), QStringLiteral("a@example.com"), {}}, snapshot).snapshot;
    snapshot = GoogleSyncEngine::upsertingAccount({QStringLiteral("abc"), QStringLiteral("b@example.com"), {}}, snapshot).snapshot;
    ASSERT_EQ(snapshot.accounts.size(), 2);
    EXPECT_NE(snapshot.accounts[0].id, snapshot.accounts[1].id);
    // Connecting either again finds its own record.
    snapshot = GoogleSyncEngine::upsertingAccount({QStringLiteral("abc"), QStringLiteral("c@example.com"), {}}, snapshot).snapshot;
    ASSERT_EQ(snapshot.accounts.size(), 2);
    EXPECT_EQ(snapshot.accounts[1].email, QStringLiteral("c@example.com"));
}

TEST(GoogleSyncEngineCalendars, ListEntriesBecomeCalendarsWithGoogleNamesAndTheUsersChoices)
{
    AppSnapshot snapshot = accountSnapshot();
    snapshot.calendars[0].isVisible = false;
    snapshot.calendars[0].receivesBusyBlocks = true;
    snapshot.calendars[0].googleTimeZoneIdentifier = QStringLiteral("Europe/Paris");
    snapshot.calendars.append(googleCalendar(id(11), id(1), QStringLiteral("gone")));

    // The padded id matches calendar 10 once trimmed. Its zone is not a real one, so the stored
    // zone survives.
    GoogleCalendarListEntryDTO known = listEntry(QStringLiteral(" cal "), QStringLiteral("Renamed"), true, QStringLiteral("Mars/Base"));
    // A non-blank override wins over the summary and is trimmed.
    known.summaryOverride = QStringLiteral("  My own  ");
    // The colour is stored in upper case.
    known.backgroundColor = QStringLiteral("#0a0b0c");
    GoogleCalendarListEntryDTO hidden = listEntry(QStringLiteral("team@group"), QStringLiteral("  Team "), false);
    // A blank override falls back to the trimmed summary, and a five-digit colour is refused in
    // favour of the default blue.
    hidden.summaryOverride = QStringLiteral("   ");
    hidden.backgroundColor = QStringLiteral("#12345");
    // A blank summary leaves the Google id as the name, and a colour with a non-hex digit is
    // refused as well.
    GoogleCalendarListEntryDTO nameless = listEntry(QStringLiteral("x@group"), QStringLiteral(" "));
    nameless.backgroundColor = QStringLiteral("#12345G");
    // A blank id skips the entry and counts toward the warning.
    GoogleCalendarListEntryDTO blank = listEntry(QStringLiteral("  "), QStringLiteral("blank"));

    const GoogleSyncMergeResult result
        = GoogleSyncEngine::mergingCalendars({known, hidden, blank, nameless}, id(1), 2, snapshot);
    const QList<CalendarSource> &calendars = result.snapshot.calendars;
    ASSERT_EQ(calendars.size(), 5);

    // Name and colour follow Google; visibility, busy blocks and a zone Google does not give stay.
    EXPECT_EQ(calendars[0].id, id(10));
    EXPECT_EQ(calendars[0].name, QStringLiteral("My own"));
    EXPECT_EQ(calendars[0].colorHex, QStringLiteral("#0A0B0C"));
    EXPECT_FALSE(calendars[0].isVisible);
    EXPECT_TRUE(calendars[0].receivesBusyBlocks);
    EXPECT_EQ(calendars[0].googleTimeZoneIdentifier, QStringLiteral("Europe/Paris"));
    EXPECT_EQ(calendars[0].googleCalendarID, QStringLiteral("cal"));
    // Untouched: the local calendar and a calendar the list no longer names.
    EXPECT_EQ(calendars[1], snapshot.calendars[1]);
    EXPECT_EQ(calendars[2], snapshot.calendars[2]);

    // A new calendar gets a stable id from the account id and its trimmed Google id. New calendars
    // are appended in list order, after all existing ones.
    EXPECT_EQ(calendars[3].id, stableUUID(id(1), QStringLiteral("team@group")));
    EXPECT_EQ(calendars[3].name, QStringLiteral("Team"));
    EXPECT_EQ(calendars[3].colorHex, QStringLiteral("#4285F4"));
    // Visibility follows the entry's selected flag, and busy blocks start off.
    EXPECT_FALSE(calendars[3].isVisible);
    EXPECT_FALSE(calendars[3].receivesBusyBlocks);
    EXPECT_EQ(calendars[3].googleTimeZoneIdentifier, QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(calendars[4].name, QStringLiteral("x@group"));
    EXPECT_EQ(calendars[4].colorHex, QStringLiteral("#4285F4"));
    EXPECT_TRUE(calendars[4].isVisible);

    // One warning for the account, carrying the total skip count.
    EXPECT_EQ(result.warnings, QList<GoogleSyncWarning>{GoogleSyncWarning::skippedCalendars(id(1), 3)});
    EXPECT_TRUE(GoogleSyncEngine::mergingCalendars({known}, id(1), 0, snapshot).warnings.isEmpty());
}

TEST(GoogleSyncEngineCalendars, IdentifiersDifferingOnlyInCaseStayTwoCalendars)
{
    // Matching is case-sensitive, so Team@x and team@x make two calendars. The third entry repeats
    // the first id and updates that calendar in place, which is why it ends named C.
    const GoogleSyncMergeResult result = GoogleSyncEngine::mergingCalendars(
        {listEntry(QStringLiteral("Team@x"), QStringLiteral("A")), listEntry(QStringLiteral("team@x"), QStringLiteral("B")),
         listEntry(QStringLiteral("Team@x"), QStringLiteral("C"))},
        id(1), 0, AppSnapshot::empty());
    ASSERT_EQ(result.snapshot.calendars.size(), 2);
    EXPECT_NE(result.snapshot.calendars[0].id, result.snapshot.calendars[1].id);
    EXPECT_EQ(result.snapshot.calendars[0].name, QStringLiteral("C")); // the repeated entry replaced it
}

TEST(GoogleSyncEngineCalendars, SelectedEntriesOncePerIdentifier)
{
    // Only entries selected as true with a non-blank id are kept, and ids are compared trimmed,
    // with a later repeat replacing the earlier one. The survivor is returned as given, padding
    // included; b, c and the blank entry are dropped.
    const auto a = listEntry(QStringLiteral("a"), QStringLiteral("A"));
    const auto b = listEntry(QStringLiteral("b"), QStringLiteral("B"), false);
    const auto again = listEntry(QStringLiteral(" a\n"), QStringLiteral("A again"));
    GoogleCalendarListEntryDTO unknown = listEntry(QStringLiteral("c"), QStringLiteral("C"));
    // An absent selected flag counts as not selected.
    unknown.selected.reset();
    EXPECT_EQ(GoogleSyncEngine::uniqueSelectedEntries({a, b, again, unknown, listEntry(QStringLiteral(" "), "blank")}),
              QList<GoogleCalendarListEntryDTO>{again});
}

TEST(GoogleSyncEngineEvents, IncompleteListingsAreRefused)
{
    using Kind = GoogleSyncEngineError::Kind;
    // page() takes the events, the next page token and the sync token, in that order; lastPage
    // ends a listing.
    const auto event = wireEvent(QStringLiteral("e1"));
    struct Case {
        const char *name;
        QList<GoogleEventPage> pages;
        Kind kind;
    };
    // A listing is complete when every page but the last has a page token and the last has none;
    // an empty but present token still counts as more to come. The sync token must be present and
    // not blank. When both rules fail, pagination is the kind reported.
    const Case cases[] = {
        {"no page", {}, Kind::incompletePagination},
        {"last page has an empty page token", {page({event}, QString(), QStringLiteral("s"))}, Kind::incompletePagination},
        {"earlier page without page token", {page({event}, std::nullopt, std::nullopt), lastPage({})}, Kind::incompletePagination},
        {"blank sync token", {page({event}, std::nullopt, QStringLiteral(" \n"))}, Kind::missingSyncToken},
        {"no sync token", {page({event}, std::nullopt, std::nullopt)}, Kind::missingSyncToken},
        {"both faults", {page({event}, QStringLiteral("p"), std::nullopt)}, Kind::incompletePagination},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.pages), c.kind);
    }
}

TEST(GoogleSyncEngineEvents, FullListingReplacesTheCalendarsGoogleEventsAndKeepsLocalOnes)
{
    AppSnapshot snapshot = accountSnapshot();
    // 100 is a Google event missing from the listing, 101 a local-only event in the same calendar,
    // 102 belongs to calendar 20, and 103 is listed again.
    snapshot.events = {storedEvent(id(100), id(10), QStringLiteral("stale")), storedEvent(id(101), id(10), std::nullopt),
                       storedEvent(id(102), id(20), std::nullopt), storedEvent(id(103), id(10), QStringLiteral("kept"))};
    // The full listing drops 100, keeps 101 and 102, and updates 103 in place. The new event is
    // appended under stableUUID of calendar 10 and its Google id, and the state takes the last
    // page's sync token and kDone.
    const GoogleSyncMergeResult result = merge({page({wireEvent("kept", 10, "Updated")}, QStringLiteral("p2"), std::nullopt),
                                                lastPage({wireEvent("new", 11)})},
                                               snapshot);
    const QList<CalendarEvent> &events = result.snapshot.events;
    ASSERT_EQ(ids(events), (QList<QUuid>{id(101), id(102), id(103), stableUUID(id(10), QStringLiteral("new"))}));
    EXPECT_EQ(events[2].title, QStringLiteral("Updated"));
    EXPECT_EQ(events[3].calendarID, id(10));
    EXPECT_EQ(result.snapshot.googleSyncStates,
              (QList<GoogleCalendarSyncState>{{id(10), QStringLiteral("s2"), kDone}}));
    EXPECT_TRUE(result.warnings.isEmpty());
}

TEST(GoogleSyncEngineEvents, FullListingWithSkippedItemsRemovesNothingAndForgetsTheToken)
{
    AppSnapshot snapshot = accountSnapshot();
    snapshot.events = {storedEvent(id(100), id(10), QStringLiteral("stale"))};
    // The state of calendar 20 is left alone, and calendar 10's state is cleared in place.
    snapshot.googleSyncStates = {{id(20), QStringLiteral("other"), Date(1)}, {id(10), QStringLiteral("old"), Date(1)}};
    GoogleEventDTO cancelled = wireEvent("cancelled");
    cancelled.status = QStringLiteral("cancelled");
    GoogleEventDTO noID = wireEvent("x");
    noID.id = QStringLiteral("  ");
    // The 1 is a skip count the page brings; with the cancelled and id-less events it makes 3.
    // With any skip, the stale event 100 stays, the new event is added, and the stored token and
    // date are cleared.
    const GoogleSyncMergeResult result = merge({lastPage({wireEvent("new"), cancelled, noID}, {}, 1)}, snapshot);
    EXPECT_EQ(ids(result.snapshot.events), (QList<QUuid>{id(100), stableUUID(id(10), QStringLiteral("new"))}));
    EXPECT_EQ(result.snapshot.googleSyncStates,
              (QList<GoogleCalendarSyncState>{{id(20), QStringLiteral("other"), Date(1)}, {id(10), std::nullopt, std::nullopt}}));
    EXPECT_EQ(result.warnings, QList<GoogleSyncWarning>{GoogleSyncWarning::skippedEvents(id(10), 3)});
}

TEST(GoogleSyncEngineEvents, IncrementalListingRemovesOnlyThisCalendarsDeletions)
{
    AppSnapshot snapshot = accountSnapshot();
    snapshot.calendars.append(googleCalendar(id(11), id(1), QStringLiteral("other")));
    // Deleted ids are trimmed before matching, as " gone " shows, and they apply only to this
    // calendar's events: 101 in calendar 11 stays although its Google id is listed.
    snapshot.events = {storedEvent(id(100), id(10), QStringLiteral("gone")), storedEvent(id(101), id(11), QStringLiteral("shared")),
                       storedEvent(id(102), id(10), QStringLiteral("stays")), storedEvent(id(103), id(10), QStringLiteral("back"))};
    // An event both deleted and delivered in one listing is removed and added again, so 103 moves
    // to the end with the delivered title.
    const GoogleSyncMergeResult result = merge({lastPage({wireEvent("back", 12, "Returned")}, {" gone ", "shared", "back"})},
                                               snapshot, GoogleSyncMode::incremental);
    // Deleted and delivered in one listing: present afterwards, at the end.
    EXPECT_EQ(ids(result.snapshot.events), (QList<QUuid>{id(101), id(102), id(103)}));
    EXPECT_EQ(result.snapshot.events[2].title, QStringLiteral("Returned"));
}

TEST(GoogleSyncEngineEvents, StoredAppStateSurvivesGoogleUpdatesUnlessGoogleCarriesIt)
{
    AppSnapshot snapshot = accountSnapshot();
    // A task with every app-owned field set; the Google copy carries none of them.
    CalendarEvent task = storedEvent(id(100), id(10), QStringLiteral("t1"));
    task.kind = EventKind::task;
    task.isCompleted = true;
    task.tagID = id(7);
    task.groupID = id(8);
    task.sourceEventID = id(9);
    task.isGeneratedBusyBlock = true;
    snapshot.events = {task};

    struct Case {
        const char *name;
        GoogleEventDTO wire;
        QUuid groupID;
    };
    // Without private properties the stored group stays, while a group id private property on the
    // wire replaces it.
    const Case cases[] = {
        {"no private properties", wireEvent("t1", 14, "From Google"), id(8)},
        {"Google names the group", withPrivate(wireEvent("t1", 14, "From Google"), "sorvelGroupID", UuidText::lower(id(55))), id(55)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GoogleSyncMergeResult result = merge({lastPage({c.wire})}, snapshot, GoogleSyncMode::incremental);
        ASSERT_EQ(result.snapshot.events.size(), 1);
        const CalendarEvent &merged = result.snapshot.events[0];
        EXPECT_EQ(merged.id, id(100));
        EXPECT_EQ(merged.title, QStringLiteral("From Google"));
        EXPECT_EQ(merged.kind, EventKind::task);
        EXPECT_TRUE(merged.isCompleted);
        EXPECT_EQ(merged.tagID, id(7));
        EXPECT_EQ(merged.groupID, c.groupID);
        EXPECT_EQ(merged.sourceEventID, id(9));
        EXPECT_TRUE(merged.isGeneratedBusyBlock);
    }
}

TEST(GoogleSyncEngineEvents, RepeatedDeliveryKeepsTheLastAtItsPlace)
{
    // Over three pages, a is delivered first and again last. One copy remains, placed where it was
    // last delivered and holding the last content.
    const GoogleSyncMergeResult result = merge({page({wireEvent("a", 9, "first"), wireEvent("b")}, QStringLiteral("p2"), std::nullopt),
                                                page({wireEvent("c")}, QStringLiteral("p3"), std::nullopt),
                                                lastPage({wireEvent("d"), wireEvent("a", 9, "third")})},
                                               accountSnapshot());
    QList<QString> order;
    for (const CalendarEvent &event : result.snapshot.events)
        order.append(event.title == QStringLiteral("Meeting") ? *event.googleEventID : event.title);
    EXPECT_EQ(order, (QList<QString>{"b", "c", "d", "third"}));
}

TEST(GoogleSyncEngineEvents, IncrementalRepeatedDeliveriesKeepTheLastAtItsPlace)
{
    AppSnapshot snapshot = accountSnapshot();
    // x and y are stored Google events, and 102 is local to calendar 20.
    snapshot.events = {storedEvent(id(100), id(10), QStringLiteral("x")), storedEvent(id(101), id(10), QStringLiteral("y")),
                       storedEvent(id(102), id(20), std::nullopt)};
    const QUuid n1 = stableUUID(id(10), QStringLiteral("n1"));
    const QUuid n2 = stableUUID(id(10), QStringLiteral("n2"));
    struct Case {
        const char *name;
        QList<QString> deleted;
        QList<QUuid> ids;
        QList<QString> titles;
    };
    // Stored events keep their places and take the last delivered content (x2, y1). New events are
    // appended in the order of their last delivery, so n2 precedes n1. A deleted id that is also
    // delivered counts as new, so y is appended by its delivery ahead of n2. An unknown deletion
    // changes nothing.
    const Case cases[] = {
        {"nothing deleted", {}, {id(100), id(101), id(102), n2, n1}, {"x2", "y1", "stored", "n2", "n1 again"}},
        {"an unknown deletion", {"zz"}, {id(100), id(101), id(102), n2, n1}, {"x2", "y1", "stored", "n2", "n1 again"}},
        {"a delivered event deleted", {"y"}, {id(100), id(102), id(101), n2, n1}, {"x2", "stored", "y1", "n2", "n1 again"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GoogleSyncMergeResult result
            = merge({page({wireEvent("n1", 9, "n1"), wireEvent("x", 9, "x1")}, QStringLiteral("p2"), std::nullopt),
                     lastPage({wireEvent("y", 9, "y1"), wireEvent("n2", 9, "n2"), wireEvent("n1", 9, "n1 again"),
                               wireEvent("x", 9, "x2")},
                              c.deleted)},
                    snapshot, GoogleSyncMode::incremental);
        EXPECT_EQ(ids(result.snapshot.events), c.ids);
        QList<QString> titles;
        for (const CalendarEvent &event : result.snapshot.events)
            titles.append(event.title);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(GoogleSyncEngineEvents, IdentifiersAreStableAndNeverRepeated)
{
    // A lost copy comes back under the same identifier.
    const GoogleSyncMergeResult first = merge({lastPage({wireEvent("e1")})}, accountSnapshot());
    // A second merge into a fresh snapshot, as if the stored copy were lost, yields the same id.
    const GoogleSyncMergeResult again = merge({lastPage({wireEvent("e1")})}, accountSnapshot());
    EXPECT_EQ(ids(first.snapshot.events), ids(again.snapshot.events));
    EXPECT_EQ(first.snapshot.events[0].id, stableUUID(id(10), QStringLiteral("e1")));

    // Two Google ids that differ only in case, delivered together or one after the other.
    const GoogleSyncMergeResult both = merge({lastPage({wireEvent("AbC"), wireEvent("abc")})}, accountSnapshot());
    ASSERT_EQ(both.snapshot.events.size(), 2);
    EXPECT_NE(both.snapshot.events[0].id, both.snapshot.events[1].id);
    // abc and then E1 arrive incrementally after e1, leaving three events with three distinct ids.
    const GoogleSyncMergeResult later = merge({lastPage({wireEvent("abc")})}, first.snapshot, GoogleSyncMode::incremental);
    const GoogleSyncMergeResult folded = merge({lastPage({wireEvent("E1")})}, later.snapshot, GoogleSyncMode::incremental);
    ASSERT_EQ(folded.snapshot.events.size(), 3);
    const QList<QUuid> all = ids(folded.snapshot.events);
    EXPECT_EQ(QSet<QUuid>(all.cbegin(), all.cend()).size(), 3);
    // Synchronised again, each keeps its identifier.
    const GoogleSyncMergeResult full = merge({lastPage({wireEvent("E1"), wireEvent("e1"), wireEvent("abc")})}, folded.snapshot);
    const QList<QUuid> resynced = ids(full.snapshot.events);
    EXPECT_EQ(QSet<QUuid>(all.cbegin(), all.cend()), QSet<QUuid>(resynced.cbegin(), resynced.cend()));
}

TEST(GoogleSyncEngineEvents, PagesAreReadInTheirOwnZoneOrTheCalendarsZone)
{
    GoogleEventDTO floating = wireEvent("f");
    // Date-times without an offset carry no zone of their own, so the merge must pick one.
    floating.start->dateTime = QStringLiteral("2024-05-01T09:00:00");
    floating.end->dateTime = QStringLiteral("2024-05-01T10:00:00");
    const QTimeZone newYork("America/New_York");
    const Date nineInTokyo = Date::fromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), kTokyo));
    const Date nineInNewYork = Date::fromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), newYork));

    // Merges one page carrying the given zone, with New York passed as the calendar's zone.
    // value(0) yields a default event rather than failing if nothing was merged.
    const auto start = [&](std::optional<QString> pageZone) {
        GoogleEventPage last = lastPage({floating});
        last.timeZone = std::move(pageZone);
        return merge({last}, accountSnapshot(), GoogleSyncMode::full, newYork).snapshot.events.value(0).start;
    };
    // A valid page zone is used, while an unknown or missing one falls back to the calendar's
    // zone.
    EXPECT_EQ(start(QStringLiteral("Asia/Tokyo")), nineInTokyo);
    EXPECT_EQ(start(QStringLiteral("Not/AZone")), nineInNewYork);
    EXPECT_EQ(start(std::nullopt), nineInNewYork);
}

TEST(GoogleSyncEngineEvents, ClearingTheTokenKeepsTheStatesPlace)
{
    AppSnapshot snapshot = accountSnapshot();
    snapshot.googleSyncStates = {{id(10), QStringLiteral("t"), Date(3)}, {id(20), QStringLiteral("u"), Date(4)}};
    // Clearing keeps the state's position and empties both token and date; the other state is
    // untouched.
    EXPECT_EQ(GoogleSyncEngine::clearingSyncToken(id(10), snapshot).googleSyncStates,
              (QList<GoogleCalendarSyncState>{{id(10), std::nullopt, std::nullopt}, {id(20), QStringLiteral("u"), Date(4)}}));
    // For a calendar with no state, an empty state is appended.
    EXPECT_EQ(GoogleSyncEngine::clearingSyncToken(id(30), snapshot).googleSyncStates.last(),
              (GoogleCalendarSyncState{id(30), std::nullopt, std::nullopt}));
}
