/*
 * Tests how the Google calendar service writes event groups to Google and to the local store. Pure
 * helpers decide which Google fields a change touches, when a conference is requested and when a
 * remote copy changed. The accounting type tracks destinations still outstanding, and the
 * snapshot-edit type collects changes to apply to a snapshot in one pass. Over fake servers for
 * two accounts, the service creates, patches and deletes one copy per destination and stores what
 * Google confirmed. Partial failures come back with the outstanding destinations so a retry can
 * finish them, including from the app store's banner.
 */
#include "GoogleServiceFixture.h"

#include "Services/GoogleMutationAccounting.h"
#include "Services/GoogleMutationRules.h"
#include "Services/GoogleSnapshotEdits.h"
#include "Stores/AppStore.h"
#include "Views/Parts/PersistenceMessageView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTimer>

using namespace GoogleServiceTesting;
using namespace GoogleSyncTestData;
using Fixtures::id;
using TestSupport::run;
using Kind = GoogleCalendarServiceError::Kind;
using Operation = GoogleMutationOperation;
using Cause = GoogleMutationFailureCause;

namespace {

const QUuid kA = id(1);
const QUuid kB = id(2);
const QUuid kGroup = id(50);

} // namespace

// --- The pure rules ---

TEST(GoogleMutationRules, ChangedFieldGroups)
{
    CalendarEvent base = storedEvent(id(1), id(10), QStringLiteral("g"));
    using F = GoogleEventPatchField;
    struct Case {
        const char *name;
        std::function<void(CalendarEvent &)> change;
        GoogleEventPatchFields expected;
    };
    // Each case changes a copy of base and expects a set of patch field groups. Completion, kind,
    // external id and the stored etag yield no group.
    const Case cases[] = {
        {"nothing", [](CalendarEvent &) {}, {}},
        {"completion only", [](CalendarEvent &e) { e.isCompleted = true; }, {}},
        {"kind, external id and Google fields", [](CalendarEvent &e) {
             e.kind = EventKind::task;
             e.externalUID = QStringLiteral("x");
             e.googleETag = QStringLiteral("\"9\"");
         }, {}},
        {"end", [](CalendarEvent &e) { e.end = e.end.addingTimeInterval(60); }, {F::timing}},
        {"tag", [](CalendarEvent &e) { e.tagID = id(7); }, {F::linkage}},
        {"busy block flag", [](CalendarEvent &e) { e.isGeneratedBusyBlock = true; }, {F::linkage}},
        {"title and notes", [](CalendarEvent &e) {
             e.title = QStringLiteral("t");
             e.notes = QStringLiteral("n");
         }, {F::summary, F::description}},
        {"link", [](CalendarEvent &e) { e.meetURL = CalendarEvent::pendingMeetURL(); }, {F::conference}},
        {"reminders reordered", [](CalendarEvent &e) { e.notifications = {10, 5}; }, {F::reminders}},
    };
    // Set before the loop, so the reminders case compares {5, 10} with {10, 5}: the same reminders
    // in another order still count as a change.
    base.notifications = {5, 10};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent changed = base;
        c.change(changed);
        EXPECT_EQ(GoogleMutationRules::changedFields(base, changed), c.expected);
    }
    CalendarEvent withGuests = base;
    withGuests.guests = {Guest{id(3), "a", "a@x", GuestStatus::accepted}, Guest{id(4), "b", "b@x", GuestStatus::pending}};
    CalendarEvent reordered = withGuests;
    // Swapping the two guests changes only their order and still marks attendees as changed.
    std::swap(reordered.guests[0], reordered.guests[1]);
    EXPECT_EQ(GoogleMutationRules::changedFields(withGuests, reordered), GoogleEventPatchFields{F::attendees});
}

TEST(GoogleMutationRules, ConferenceRequestsAndRemoteChanges)
{
    CalendarEvent event = storedEvent(*UuidText::parse(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD")), id(10), {});
    // Without a pending meeting link there is no conference request.
    EXPECT_FALSE(GoogleMutationRules::conferenceRequestID(event, std::nullopt));
    event.meetURL = CalendarEvent::pendingMeetURL();
    // The request id is the event id in lower case without hyphens:
    // 0A1B2C3D-0000-4000-8000-00000000ABCD gives 0a1b2c3d00004000800000000000abcd.
    EXPECT_EQ(GoogleMutationRules::conferenceRequestID(event, std::nullopt), QStringLiteral("0a1b2c3d00004000800000000000abcd"));
    CalendarEvent same = event;
    // A previous version with the same pending link means the request was already made, so none is
    // repeated.
    EXPECT_FALSE(GoogleMutationRules::conferenceRequestID(event, same));
    same.meetURL.reset();
    // If the previous version lacks the link, the request is the same as for a new event.
    EXPECT_EQ(GoogleMutationRules::conferenceRequestID(event, same), GoogleMutationRules::conferenceRequestID(event, std::nullopt));

    CalendarEvent local = event;
    CalendarEvent remote = event;
    EXPECT_TRUE(GoogleMutationRules::remoteChanged(local, remote)); // no update times
    local.googleUpdatedAt = Date(10);
    remote.googleUpdatedAt = Date(10);
    // Equal update times mean unchanged; any difference, such as 10 against 11, counts as changed.
    EXPECT_FALSE(GoogleMutationRules::remoteChanged(local, remote));
    remote.googleUpdatedAt = Date(11);
    EXPECT_TRUE(GoogleMutationRules::remoteChanged(local, remote));
}

TEST(GoogleMutationAccounting, FirstAttemptCollectsFailuresRetryLosesConfirmations)
{
    const GoogleMutationDestination a{id(1), id(10), id(100)};
    const GoogleMutationDestination b{id(1), id(10), id(101)};
    // nullopt marks a first attempt. It records each failed destination once, in first-failure
    // order, and resolving a after it failed does not remove it.
    GoogleMutationAccounting first(std::nullopt);
    first.fail(a);
    first.fail(b);
    first.fail(a);
    first.resolve(a);
    EXPECT_EQ(first.outstanding(), (QList<GoogleMutationDestination>{a, b}));
    // A retry starts from its targets with duplicates collapsed, so {a, a, b} leaves {a, b}.
    GoogleMutationAccounting retry(QList<GoogleMutationDestination>{a, a, b});
    EXPECT_EQ(retry.outstanding(), (QList<GoogleMutationDestination>{a, b}));
    // On a retry, a confirmation removes its destination, while a failure keeps it.
    retry.resolve(a);
    retry.fail(b);
    EXPECT_EQ(retry.outstanding(), QList<GoogleMutationDestination>{b});
    // An empty retry list targets no destination.
    EXPECT_FALSE(GoogleMutationAccounting(QList<GoogleMutationDestination>{}).targets(a));
}

TEST(GoogleSnapshotEdits, AppliedLikeStepByStepChanges)
{
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.accounts = {googleAccount(id(1), "s"), googleAccount(id(2), "t")};
    snapshot.events = {storedEvent(id(100), id(10), {}), storedEvent(id(101), id(10), {}), storedEvent(id(102), id(10), {})};
    // Edits are recorded first and applied to the snapshot in one call, with the same outcome as
    // applying them step by step.
    GoogleSnapshotEdits edits;
    CalendarEvent changed = snapshot.events[1];
    changed.title = QStringLiteral("changed");
    edits.replaceOrAppend(storedEvent(id(200), id(10), {}));
    edits.replaceOrAppend(changed);
    edits.remove(id(100));
    edits.remove(id(102));
    edits.replaceOrAppend(storedEvent(id(102), id(10), {})); // removed, then back: at the end
    edits.replaceOrAppend(storedEvent(id(201), id(10), {}));
    // Added then removed, 201 does not appear in the result.
    edits.remove(id(201));
    edits.markDisconnected(id(2));
    const AppSnapshot result = edits.applied(snapshot);
    // 100 is removed. 101 stays in place with its new title, 200 is appended, and 102 comes back
    // after it.
    EXPECT_EQ(ids(result.events), (QList<QUuid>{id(101), id(200), id(102)}));
    EXPECT_EQ(result.events[0].title, QStringLiteral("changed"));
    EXPECT_TRUE(result.accounts[0].isConnected);
    // markDisconnected(id(2)) clears isConnected on the second account only.
    EXPECT_FALSE(result.accounts[1].isConnected);
}

// --- Writes over the loopback Calendar API ---

class GoogleCalendarServiceMutations : public GoogleServiceFixture {
protected:
    // Ids of the one synced calendar on account A and on account B.
    QUuid calendarA;
    QUuid calendarB;

    // Accounts A and B, each with one synchronised calendar ("a-cal", "b-cal").
    void SetUp() override
    {
        GoogleServiceFixture::SetUp();
        std::tie(calendarA, calendarB) = addTwoSyncedAccounts(kA, kB);
    }

    FakeGoogleCalendarServer &a() { return *servers.at(QStringLiteral("sub-a")); }
    FakeGoogleCalendarServer &b() { return *servers.at(QStringLiteral("sub-b")); }

    // One copy per calendar, in that order, sharing the group.
    QList<CalendarEvent> group(const QList<QUuid> &calendars, int firstID = 300)
    {
        QList<CalendarEvent> events;
        for (qsizetype i = 0; i < calendars.size(); ++i) {
            // Ids run upward from firstID in calendar order; every copy shares kGroup and spans
            // one hour (3600 seconds) from the fixed start.
            CalendarEvent event = storedEvent(id(firstID + static_cast<int>(i)), calendars[i], std::nullopt);
            event.groupID = kGroup;
            event.title = QStringLiteral("設計レビュー");
            event.start = Date::fromSecondsSince1970(1714525200);
            event.end = Date::fromSecondsSince1970(1714528800);
            events.append(event);
        }
        return events;
    }

    // Identifies one copy by account, calendar and event id, the form partial-failure errors use.
    static GoogleMutationDestination destination(const QUuid &account, const CalendarEvent &event)
    {
        return {account, event.calendarID, event.id};
    }

    qsizetype copiesOnGoogle(FakeGoogleCalendarServer &server, const QString &calendar)
    {
        return server.eventCount(calendar);
    }
};

TEST_F(GoogleCalendarServiceMutations, CreateWritesEveryDestinationAndSavesOnce)
{
    const QList<CalendarEvent> events = group({CalendarSource::sorvel().id, calendarA, calendarB});
    // store->saves counts snapshot saves, so a difference of 1 shows the whole group is stored in
    // a single save.
    const int savesBefore = store->saves;
    const QList<CalendarEvent> result = run(service->createEvents(events));
    EXPECT_EQ(store->saves - savesBefore, 1);
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1);
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 1);
    EXPECT_EQ(result, stored().events);
    for (const CalendarEvent &event : events) {
        const auto stored = std::find_if(result.cbegin(), result.cend(), [&](const CalendarEvent &e) { return e.id == event.id; });
        ASSERT_NE(stored, result.cend());
        EXPECT_EQ(stored->groupID, kGroup);
        // Only copies on Google calendars get a Google id, etag and update time; the copy on the
        // local calendar has none.
        EXPECT_EQ(stored->googleEventID.has_value(), event.calendarID != CalendarSource::sorvel().id);
        if (stored->googleEventID) {
            EXPECT_TRUE(stored->googleETag);
            EXPECT_TRUE(stored->googleUpdatedAt);
        }
    }
    // Nothing unknown: an empty group saves the snapshot as it is.
    EXPECT_EQ(run(service->createEvents({})), result);
}

TEST_F(GoogleCalendarServiceMutations, PendingMeetingLinkBecomesAConferenceRequest)
{
    QList<CalendarEvent> events = group({calendarA});
    // The pending placeholder becomes a conference create request.
    events[0].meetURL = CalendarEvent::pendingMeetURL();
    const QList<CalendarEvent> result = run(service->createEvents(events));
    const QList<FakeHttpServer::Request> inserts = a().http().requests("POST", FakeGoogleCalendarServer::eventsPath("a-cal"));
    ASSERT_EQ(inserts.size(), 1);
    // The placeholder link itself is not sent to Google.
    EXPECT_FALSE(inserts[0].body.contains("sorvel://"));
    const QJsonObject body = QJsonDocument::fromJson(inserts[0].body).object();
    // requestId is derived from the copy's id: lower case, hyphens removed.
    EXPECT_EQ(body.value("conferenceData").toObject().value("createRequest").toObject().value("requestId").toString(),
              UuidText::lower(events[0].id).remove(QLatin1Char('-')));
    // The insert carries conferenceDataVersion=1, and the meet link from the fake's answer ends up
    // on the stored copy.
    EXPECT_EQ(inserts[0].query.queryItemValue(QStringLiteral("conferenceDataVersion")), QStringLiteral("1"));
    EXPECT_EQ(result.last().meetURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
}

TEST_F(GoogleCalendarServiceMutations, APartialCreateIsRetriedForWhatRemains)
{
    // Copies on A, B and A again (a second copy id); B refuses.
    QList<CalendarEvent> events = group({calendarA, calendarB, CalendarSource::sorvel().id});
    // One 403 on a POST to b-cal, so B's copy is refused.
    b().script({"POST", FakeGoogleCalendarServer::eventsPath("b-cal"), {}, apiFailure(403, "forbidden"), 1});
    const auto error = failure<GoogleCalendarServiceError>(service->createEvents(events));
    ASSERT_TRUE(error);
    const GoogleMutationDestination remaining = destination(kB, events[1]);
    // Only B's copy remains outstanding, with no conflicts, and the cause is the failed request.
    EXPECT_EQ(*error, GoogleCalendarServiceError::partialOperation(Operation::create, {remaining}, {}, Cause::requestFailure));
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1);
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 0);
    // What was confirmed is stored, nothing unconfirmed is.
    QList<QUuid> storedIDs = ids(stored().events);
    EXPECT_TRUE(storedIDs.contains(events[0].id));
    EXPECT_FALSE(storedIDs.contains(events[1].id));
    // The copy on A and the local copy are stored; the refused B copy is not.
    EXPECT_TRUE(storedIDs.contains(events[2].id));

    a().http().clearRequests();
    // The remaining destination is passed twice. A gets no new POST, B gets one copy, and each
    // event is stored exactly once.
    const QList<CalendarEvent> result
        = run(service->retryGoogleMutation(Operation::create, kGroup, events, {remaining, remaining}));
    EXPECT_TRUE(a().http().requests("POST", FakeGoogleCalendarServer::eventsPath("a-cal")).isEmpty());
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1);
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 1);
    storedIDs = ids(result);
    for (const CalendarEvent &event : events)
        EXPECT_EQ(storedIDs.count(event.id), 1);
}

TEST_F(GoogleCalendarServiceMutations, RefusedAuthorizationMarksTheAccountAndGoesOn)
{
    const QList<CalendarEvent> events = group({calendarA, calendarA, calendarB});
    // Inserts on a-cal are scripted to fail with 401; the group has two copies on A and one on B.
    a().script({"POST", FakeGoogleCalendarServer::eventsPath("a-cal"), {}, apiFailure(401, "authError"), 2});
    const auto error = failure<GoogleCalendarServiceError>(service->createEvents(events));
    ASSERT_TRUE(error);
    // Only A's first copy is left outstanding.
    EXPECT_EQ(error->remainingDestinations(), QList<GoogleMutationDestination>{destination(kA, events[0])});
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1); // the later copy on the same account was still sent
    // The refusal marks A as needing reconnection and disconnects it in the stored accounts, while
    // B stays connected.
    EXPECT_EQ(status(kA), GoogleSyncStatus::reconnectRequired);
    for (const Account &account : stored().accounts)
        EXPECT_EQ(account.isConnected, account.id != kA);
}

TEST_F(GoogleCalendarServiceMutations, CancellationKeepsWhatGoogleConfirmed)
{
    const QList<CalendarEvent> events = group({calendarA, calendarB, CalendarSource::sorvel().id, calendarA});
    std::stop_source stop;
    // Any POST to B triggers the stop, while B's reply is held for five seconds, so the wait is
    // cancelled before Google confirms B's copy.
    const auto connection = QObject::connect(&b().http(), &FakeHttpServer::requestReceived, [&](const FakeHttpServer::Request &request) {
        if (request.method == "POST")
            stop.request_stop();
    });
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(200, "{}");
    slow.delay = std::chrono::seconds(5);
    b().script({"POST", FakeGoogleCalendarServer::eventsPath("b-cal"), {}, slow, 1});
    const auto error = failure<GoogleCalendarServiceError>(service->createEvents(events, stop.get_token()));
    QObject::disconnect(connection);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GoogleCalendarServiceError::partialOperation(
                          Operation::create, {destination(kB, events[1]), destination(kA, events[3])}, {}, Cause::cancellation));
    const QList<QUuid> storedIDs = ids(stored().events);
    EXPECT_TRUE(storedIDs.contains(events[0].id));
    EXPECT_TRUE(storedIDs.contains(events[2].id)); // the local copy is kept with the confirmed one
    EXPECT_FALSE(storedIDs.contains(events[1].id));

    // Stopped before anything was confirmed: nothing at all is stored.
    const AppSnapshot before = stored();
    std::stop_source early;
    early.request_stop();
    // With the token already stopped, the call fails as a plain CancellationError and stores
    // nothing.
    EXPECT_TRUE(failure<CancellationError>(service->createEvents(group({CalendarSource::sorvel().id, calendarA}, 400), early.get_token())));
    EXPECT_EQ(stored(), before);
    // A retry stopped while it waits for the gate leaves every target.
    const QList<GoogleMutationDestination> targets{destination(kB, events[1]), destination(kA, events[3])};
    const auto retry = failure<GoogleCalendarServiceError>(
        service->retryGoogleMutation(Operation::create, kGroup, events, targets, early.get_token()));
    ASSERT_TRUE(retry);
    // Every target is still outstanding, with cancellation as the cause.
    EXPECT_EQ(*retry, GoogleCalendarServiceError::partialOperation(Operation::create, targets, {}, Cause::cancellation));
}

TEST_F(GoogleCalendarServiceMutations, MoveAndCompletionOfAGroupOnTwoAccounts)
{
    QList<CalendarEvent> events = group({calendarA, calendarB, CalendarSource::sorvel().id});
    // createEvents returns the whole stored list; the loop picks the group's three copies out of
    // it.
    events = run(service->createEvents(events));
    QList<CalendarEvent> groupEvents;
    for (const CalendarEvent &event : events)
        if (event.groupID == kGroup)
            groupEvents.append(event);
    ASSERT_EQ(groupEvents.size(), 3);

    // A move: both Google copies are patched with their timing only, conditionally.
    QList<CalendarEvent> moved = groupEvents;
    for (CalendarEvent &event : moved) {
        event.start = event.start.addingTimeInterval(3600);
        event.end = event.end.addingTimeInterval(3600);
    }
    a().http().clearRequests();
    run(service->updateEvents(kGroup, moved));
    // Exactly one PATCH reaches A's copy, sent with its stored etag in If-Match.
    const QList<FakeHttpServer::Request> patches = a().http().requests("PATCH", FakeGoogleCalendarServer::eventPath("a-cal", *groupEvents[0].googleEventID));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].header("If-Match"), groupEvents[0].googleETag->toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(patches[0].body).object();
    EXPECT_TRUE(body.contains("start"));
    // Only the changed timing is sent, not the unchanged summary.
    EXPECT_FALSE(body.contains("summary"));
    for (const CalendarEvent &event : stored().events) {
        if (event.groupID == kGroup) {
            // The local copy moves with the Google ones.
            EXPECT_EQ(event.start, moved[0].start);
        }
    }

    // A task completion changes nothing Google holds: no request, stored all the same.
    QList<CalendarEvent> completed;
    for (const CalendarEvent &event : stored().events)
        if (event.groupID == kGroup)
            completed.append(event);
    for (CalendarEvent &event : completed) {
        event.kind = EventKind::task;
        event.isCompleted = true;
    }
    a().http().clearRequests();
    b().http().clearRequests();
    // Completion is not a Google field, so neither server gets a request, yet the stored copies
    // are completed.
    run(service->updateEvents(kGroup, completed));
    EXPECT_TRUE(a().http().requests().isEmpty());
    EXPECT_TRUE(b().http().requests().isEmpty());
    for (const CalendarEvent &event : stored().events) {
        if (event.groupID == kGroup) {
            EXPECT_TRUE(event.isCompleted);
        }
    }
}

TEST_F(GoogleCalendarServiceMutations, RefusedEtagsAreConflictsOrOneMoreAttempt)
{
    const QList<CalendarEvent> created = run(service->createEvents(group({calendarA})));
    const CalendarEvent copy = created.last();
    QList<CalendarEvent> edited{copy};
    edited[0].title = QStringLiteral("ローカルで変更");

    // Google's copy was changed elsewhere: conflict, Google's version is kept here.
    QJsonObject remote = *a().event("a-cal", *copy.googleEventID);
    remote.insert("summary", "Googleで変更");
    a().putEvent("a-cal", remote);
    const auto conflict = failure<GoogleCalendarServiceError>(service->updateEvents(kGroup, edited));
    ASSERT_TRUE(conflict);
    const GoogleMutationDestination target = destination(kA, copy);
    // The copy is both remaining and a conflict.
    EXPECT_EQ(*conflict, GoogleCalendarServiceError::partialOperation(Operation::update, {target}, {target}, Cause::requestFailure));
    // The stored copy takes Google's title and keeps its group.
    EXPECT_EQ(eventsOf("a-cal").first().title, QStringLiteral("Googleで変更"));
    EXPECT_EQ(eventsOf("a-cal").first().groupID, kGroup);

    // Refused although nothing changed at Google: written once more with the current etag.
    const CalendarEvent current = eventsOf("a-cal").first();
    edited = {current};
    edited[0].title = QStringLiteral("二度目");
    a().http().clearRequests();
    // One 412 while the remote copy is unchanged: the service writes again with the current etag,
    // so two PATCH requests arrive and the new title lands.
    a().script({"PATCH", FakeGoogleCalendarServer::eventPath("a-cal", *current.googleEventID), {}, apiFailure(412, "conditionNotMet"), 1});
    run(service->updateEvents(kGroup, edited));
    EXPECT_EQ(a().event("a-cal", *current.googleEventID)->value("summary").toString(), QStringLiteral("二度目"));
    EXPECT_EQ(a().http().requests("PATCH", FakeGoogleCalendarServer::eventPath("a-cal", *current.googleEventID)).size(), 2);
}

TEST_F(GoogleCalendarServiceMutations, DeletingAGroupWhoseGoogleCopyIsGone)
{
    const QList<CalendarEvent> created = run(service->createEvents(group({calendarA, calendarB, CalendarSource::sorvel().id})));
    const CalendarEvent onA = *std::find_if(created.cbegin(), created.cend(), [&](const CalendarEvent &e) { return e.calendarID == calendarA; });
    // A's copy is removed at Google first; deleting the group still succeeds.
    a().removeEvent("a-cal", *onA.googleEventID);
    const QList<CalendarEvent> result = run(service->deleteEvents(kGroup));
    EXPECT_TRUE(std::none_of(result.cbegin(), result.cend(), [](const CalendarEvent &e) { return e.groupID == kGroup; }));
    // B's copy is deleted at Google, and the group is gone from the stored list.
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 0);
    EXPECT_EQ(result, stored().events);
}

TEST_F(GoogleCalendarServiceMutations, EventsOfUnknownCalendarsAreRefusedBeforeAnyRequest)
{
    const AppSnapshot before = stored();
    // id(77) matches no known calendar, so the whole create is refused as accountNotFound.
    const auto error = failure<GoogleCalendarServiceError>(service->createEvents(group({calendarA, id(77)})));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::accountNotFound);
    // No request reached A and the store is unchanged, so the check comes before any write.
    EXPECT_TRUE(a().http().requests("POST", FakeGoogleCalendarServer::eventsPath("a-cal")).isEmpty());
    EXPECT_EQ(stored(), before);
}

// Through the app store: a group saved to the local calendar and two Google accounts, one of
// which refuses; retried from the banner, every copy exists once at Google and in the file.
TEST_F(GoogleCalendarServiceMutations, PartialSaveRetriedFromTheBannerEndsWithEveryCopyOnce)
{
    const CalendarContext calendar = Fixtures::tokyo();
    AppStore appStore(service, service, folder.filePath(QStringLiteral("google-oauth.json")), calendar);
    run(appStore.load());
    // The banner watches the store and shows a retry button after a partial failure.
    PersistenceMessageView banner(appStore);

    EventDraft draft;
    draft.title = QStringLiteral("四半期レビュー");
    draft.start = Fixtures::at(calendar, 2024, 5, 1, 10);
    draft.end = Fixtures::at(calendar, 2024, 5, 1, 11);
    draft.calendarIDs = {CalendarSource::sorvel().id, calendarA, calendarB};
    // One insert on B is refused, so the save fails partway.
    b().script({"POST", FakeGoogleCalendarServer::eventsPath("b-cal"), {}, apiFailure(403, "forbidden"), 1});
    EXPECT_FALSE(run(appStore.saveEvent(draft, std::nullopt)));
    ASSERT_TRUE(appStore.lastError());
    // The message reports one remaining destination and zero conflicts.
    EXPECT_EQ(*appStore.lastError(), QStringLiteral("一部のカレンダーへの変更が未完了です（残り1件、競合0件）。確認後に再試行してください。"));
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1);
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 0);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !banner.isHidden() && banner.retryButton()->isVisible(); }));

    // Retry finishes the outstanding B copy; spinUntil waits until the error clears and syncing
    // ends.
    banner.retryButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !appStore.lastError() && !appStore.isSyncing(); }));
    EXPECT_EQ(copiesOnGoogle(a(), "a-cal"), 1);
    EXPECT_EQ(copiesOnGoogle(b(), "b-cal"), 1);

    // The file, read afresh, holds each copy once, with its Google identity.
    LocalCalendarService file(folder.filePath(QStringLiteral("state.json")));
    const AppSnapshot saved = run(file.load()).snapshot;
    QHash<QUuid, int> copies;
    for (const CalendarEvent &event : saved.events)
        if (event.title == draft.title)
            ++copies[event.calendarID];
    // Each calendar holds exactly one copy of the draft, so the retry added no duplicate.
    EXPECT_EQ(copies, (QHash<QUuid, int>{{CalendarSource::sorvel().id, 1}, {calendarA, 1}, {calendarB, 1}}));
    for (const CalendarEvent &event : saved.events) {
        if (event.title == draft.title && event.calendarID != CalendarSource::sorvel().id) {
            EXPECT_TRUE(event.googleEventID);
        }
    }
    // The store's list matches the file.
    EXPECT_EQ(appStore.events(), saved.events);
}
