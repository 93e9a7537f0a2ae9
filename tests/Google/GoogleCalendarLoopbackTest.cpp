/*
 * Drives GoogleCalendarAPIClient over the real QtHTTPTransport against in-process fake Calendar
 * and OAuth servers, covering paging, sync tokens, percent-encoded identifiers, conditional
 * writes, retries and token refresh. The CalendarLoopbackTest fixture builds one client with a
 * fixed-token provider, a sleep callable that records each requested delay and returns at once, a
 * callable that returns 1.0, and the fake's API root. Each test seeds the fake, runs client tasks
 * through run, and checks both the returned values and the requests the fake recorded. The last
 * test drops the fixture and wires the real token provider, credential store and OAuth client
 * together.
 */
#include "Google/GoogleAccessTokenProvider.h"
#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/QtHTTPTransport.h"
#include "Support/DateCodec.h"
#include "Support/UuidText.h"

#include "FakeGoogleCalendarServer.h"
#include "FakeGoogleOAuthServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using Kind = GoogleCalendarAPIError::Kind;
using TestSupport::run;

namespace {

// Gives every request the same access token and ignores the first argument, so fixture tests never
// reach OAuth.
class FixedTokenProvider final : public GoogleAccessTokenProviding {
public:
    QCoro::Task<QString> accessToken(std::optional<QString>, std::stop_token stop) override
    {
        // Checking the stop token first means a cancelled request fails instead of getting a
        // token.
        throwIfCancelled(stop);
        co_return QStringLiteral("ya29.valid");
    }
};

// Builds a raw Calendar event on 1 May 2024 at +09:00 that starts at hour % 24 and ends thirty
// minutes later. For example, hour 25 gives 01:00:00 to 01:30:00. The end is made by replacing
// ":00:00" in the start text, which works only because every start is on the hour.
QJsonObject timedEvent(const QString &id, int hour, const QString &summary = QStringLiteral("Meeting"))
{
    const QString day = QStringLiteral("2024-05-01T%1:00:00+09:00");
    return QJsonObject{{"id", id},
                       {"summary", summary},
                       {"start", QJsonObject{{"dateTime", day.arg(hour % 24, 2, 10, QLatin1Char('0'))}, {"timeZone", "Asia/Tokyo"}}},
                       {"end", QJsonObject{{"dateTime", day.arg(hour % 24, 2, 10, QLatin1Char('0')).replace(":00:00", ":30:00")}}}};
}

// The REST client over the real transport against the fake Calendar API.
struct CalendarLoopbackTest : testing::Test {
    // Declared before client, so it is already built when client's initialiser reads its apiRoot.
    FakeGoogleCalendarServer google;
    // Every delay the client asks to sleep, in order. Retry tests read this instead of waiting.
    QList<double> delays;
    // Built in declaration order after google and delays. The sleep lambda captures this to append
    // to delays, so delays must already exist.
    GoogleCalendarAPIClient client{std::make_shared<FixedTokenProvider>(), std::make_shared<QtHTTPTransport>(),
                                   [this](double seconds, std::stop_token stop) -> QCoro::Task<void> {
                                       throwIfCancelled(stop);
                                       delays.append(seconds);
                                       co_return;
                                   },
                                   [] { return 1.0; }, google.apiRoot()};

    void SetUp() override
    {
        // Every fixture test starts with the one calendar "primary", so listings on it resolve.
        google.addCalendar(QJsonObject{{"id", "primary"}, {"summary", "Me"}, {"timeZone", "Asia/Tokyo"}, {"selected", true}});
    }

    // Every page of a listing, following nextPageToken.
    QList<GoogleEventPage> allPages(const QString &calendarID, std::optional<QString> syncToken)
    {
        // Asks for pages until one has no nextPageToken. The cap of 100 pages stops a fake that
        // keeps handing out tokens from looping forever.
        QList<GoogleEventPage> pages;
        std::optional<QString> pageToken;
        do {
            // The same sync token goes with every page request; only the page token moves on.
            pages.append(run(client.listEvents(calendarID, syncToken, pageToken)));
            pageToken = pages.last().nextPageToken;
        } while (pageToken && pages.size() < 100);
        return pages;
    }

    // Runs a task that should throw GoogleCalendarAPIError and returns its kind. Other exception
    // types propagate. If the task succeeds, ADD_FAILURE marks the test failed and httpFailure is
    // returned only as a filler, so a caller that expects httpFailure still fails.
    template <typename T>
    Kind failure(QCoro::Task<T> &&task)
    {
        try {
            run(std::move(task));
        } catch (const GoogleCalendarAPIError &error) {
            return error.kind();
        }
        ADD_FAILURE() << "no GoogleCalendarAPIError";
        return Kind::httpFailure;
    }
};

TEST_F(CalendarLoopbackTest, fullListingInPagesThenIncrementalChanges)
{
    // With at most 100 events per page, the 230 events below come back as three pages of 100, 100
    // and 30.
    google.setPageSize(100);
    for (int i = 0; i < 230; ++i)
        google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("ev%1").arg(i), i));

    const QList<GoogleEventPage> full = allPages(QStringLiteral("primary"), std::nullopt);
    ASSERT_EQ(full.size(), 3);
    EXPECT_EQ(full[0].events.size() + full[1].events.size() + full[2].events.size(), 230);
    // Only the last page of a full listing carries a sync token.
    EXPECT_FALSE(full[0].nextSyncToken);
    ASSERT_TRUE(full[2].nextSyncToken);
    EXPECT_EQ(full[0].timeZone, QStringLiteral("Asia/Tokyo"));
    // Request 1 is the second page request. The client asked for 250 per page, while the fake
    // still capped pages at 100.
    EXPECT_EQ(google.http().requests().value(1).query.queryItemValue(QStringLiteral("maxResults")), QStringLiteral("250"));

    // Three changes after the full listing: one delete, one update and one insert. The incremental
    // listing must report just these.
    google.removeEvent(QStringLiteral("primary"), QStringLiteral("ev3"));
    QJsonObject changed = timedEvent(QStringLiteral("ev4"), 4, QStringLiteral("Moved"));
    google.putEvent(QStringLiteral("primary"), changed);
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("new"), 9));

    const QList<GoogleEventPage> changes = allPages(QStringLiteral("primary"), full[2].nextSyncToken);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].deletedEventIDs, QList<QString>{QStringLiteral("ev3")});
    ASSERT_EQ(changes[0].events.size(), 2);
    // The test expects the updated ev4 to come before the newly inserted event.
    EXPECT_EQ(changes[0].events[0].summary, QStringLiteral("Moved"));
    EXPECT_NE(changes[0].nextSyncToken, full[2].nextSyncToken);

    // Nothing changed since: an empty page with a token.
    const GoogleEventPage none = run(client.listEvents(QStringLiteral("primary"), changes[0].nextSyncToken, std::nullopt));
    EXPECT_TRUE(none.events.isEmpty());
    EXPECT_TRUE(none.nextSyncToken);

    // Once the fake invalidates its tokens, the last token yields syncTokenExpired. The empty
    // delays show that no call in this test slept for a retry.
    google.expireSyncTokens();
    EXPECT_EQ(failure(client.listEvents(QStringLiteral("primary"), none.nextSyncToken, std::nullopt)), Kind::syncTokenExpired);
    EXPECT_TRUE(delays.isEmpty());
}

TEST_F(CalendarLoopbackTest, identifiersTravelPercentEncoded)
{
    // Space, hash and at sign must be escaped in the calendar path segment.
    const QString odd = QStringLiteral("team #1@group.calendar.google.com");
    google.addCalendar(QJsonObject{{"id", odd}});
    // A slash in an event ID must travel as %2F so it does not split the path.
    google.putEvent(odd, timedEvent(QStringLiteral("a/b"), 1));
    EXPECT_EQ(run(client.getEvent(odd, QStringLiteral("a/b"))).id, QStringLiteral("a/b"));
    EXPECT_EQ(google.http().requests().last().rawTarget,
              QByteArray("/calendar/v3/calendars/team%20%231%40group.calendar.google.com/events/a%2Fb"));
    // A missing event surfaces as plain httpFailure, not a more specific kind.
    EXPECT_EQ(failure(client.getEvent(odd, QStringLiteral("missing"))), Kind::httpFailure);

    const GoogleCalendarListPage list = run(client.listCalendars(std::nullopt));
    // Two entries: "primary" from SetUp and the odd calendar, in the order they were added.
    EXPECT_EQ(list.entries.size(), 2);
    EXPECT_EQ(list.entries[1].id, odd);
}

TEST_F(CalendarLoopbackTest, conditionalWritesAndReadBack)
{
    CalendarEvent event;
    event.id = *UuidText::parse(std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    event.groupID = event.id;
    event.title = QStringLiteral("Design review");
    event.start = *DateCodec::parseISO8601(std::string_view("2024-05-01T01:00:00Z"));
    event.end = event.start.addingTimeInterval(3600);
    // With a pending meet URL and a conference request id, the read-back below is expected to
    // carry the fake's concrete meeting link.
    event.meetURL = CalendarEvent::pendingMeetURL();
    const QTimeZone tokyo("Asia/Tokyo");

    const GoogleEventInsertDTO insert = GoogleCalendarMapper::insertRequest(event, tokyo, QStringLiteral("e621e1f8"));
    const GoogleEventDTO stored = run(client.insertEvent(QStringLiteral("primary"), insert));
    // The expected Google id is the event's UUID in lower case without hyphens.
    EXPECT_EQ(stored.id, QStringLiteral("e621e1f8c36c495a93fc0c247a3e6e5f"));
    const auto mapped = GoogleCalendarMapper::event(stored, event.id, event.calendarID, tokyo);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->meetURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    EXPECT_EQ(mapped->start, event.start);

    // The same insert again (say, its first answer was lost): 409, settled by reading the event back.
    EXPECT_EQ(run(client.insertEvent(QStringLiteral("primary"), insert)).etag, stored.etag);

    // An outdated etag makes the patch conditional on an old version, so the fake refuses it with
    // preconditionFailed.
    event.googleETag = QStringLiteral("\"stale\"");
    event.title = QStringLiteral("Renamed");
    const GoogleEventPatchFields summary{GoogleEventPatchField::summary};
    EXPECT_EQ(failure(client.updateEvent(QStringLiteral("primary"), *stored.id, GoogleCalendarMapper::patch(event, tokyo, summary, std::nullopt))),
              Kind::preconditionFailed);
    event.googleETag = stored.etag;
    const GoogleEventDTO renamed =
        run(client.updateEvent(QStringLiteral("primary"), *stored.id, GoogleCalendarMapper::patch(event, tokyo, summary, std::nullopt)));
    EXPECT_EQ(renamed.summary, QStringLiteral("Renamed"));
    EXPECT_NE(renamed.etag, stored.etag);
    // The accepted update asked Google to notify every guest.
    EXPECT_EQ(google.http().requests().last().query.queryItemValue(QStringLiteral("sendUpdates")), QStringLiteral("all"));

    // Deleting with the pre-rename etag fails. Only the current etag deletes.
    EXPECT_EQ(failure(client.deleteEvent(QStringLiteral("primary"), *stored.id, stored.etag)), Kind::preconditionFailed);
    run(client.deleteEvent(QStringLiteral("primary"), *stored.id, renamed.etag));
    EXPECT_EQ(google.eventCount(QStringLiteral("primary")), 0);
    run(client.deleteEvent(QStringLiteral("primary"), *stored.id, renamed.etag)); // already gone: 410
    run(client.deleteEvent(QStringLiteral("primary"), QStringLiteral("never"), std::nullopt)); // 404
}

TEST_F(CalendarLoopbackTest, rateLimitsWithRetryAfterAreRetried)
{
    const QString path = FakeGoogleCalendarServer::eventsPath(QStringLiteral("primary"));
    // The fake answers the next two GETs on the events path with 429. The client sleeps 1 then 2
    // seconds and succeeds on the third request.
    google.rateLimit("GET", path, 2, 429);
    EXPECT_NO_THROW(run(client.listEvents(QStringLiteral("primary"), std::nullopt, std::nullopt)));
    EXPECT_EQ(delays, (QList<double>{1, 2}));
    EXPECT_EQ(google.http().requests().size(), 3);

    delays.clear();
    // Three 403 refusals outlast the client's retries. The test expects two sleeps, so three
    // attempts in all, before rateLimited.
    google.rateLimit("GET", path, 3, 403);
    EXPECT_EQ(failure(client.listEvents(QStringLiteral("primary"), std::nullopt, std::nullopt)), Kind::rateLimited);
    EXPECT_EQ(delays.size(), 2);

    // Scripted per query: only the listing with this sync token fails.
    google.script({"GET", path, {{QStringLiteral("syncToken"), QStringLiteral("s-old")}},
                   FakeHttpServer::Reply::json(410, TestSupport::readData(QStringLiteral("wire/google-calendar/error-410-deleted-northworld.json"))), 1});
    // A 410 on the listing with that sync token maps to syncTokenExpired.
    EXPECT_EQ(failure(client.listEvents(QStringLiteral("primary"), QStringLiteral("s-old"), std::nullopt)), Kind::syncTokenExpired);
}

TEST_F(CalendarLoopbackTest, windowListingAndFreeBusy)
{
    // Hour 1 at +09:00 is 16:00 UTC on 30 April, before the window. Hour 20 is 11:00 UTC on 1 May,
    // inside a window that opens at 10:00 UTC.
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("early"), 1));
    google.putEvent(QStringLiteral("primary"), timedEvent(QStringLiteral("late"), 20));
    const Date from = *DateCodec::parseISO8601(std::string_view("2024-05-01T10:00:00Z"));
    const GoogleEventPage window =
        run(client.listEvents(QStringLiteral("primary"), from, from.addingTimeInterval(86400), std::nullopt));
    ASSERT_EQ(window.events.size(), 1);
    EXPECT_EQ(window.events[0].id, QStringLiteral("late"));

    google.setBusy(QStringLiteral("primary"), {{QStringLiteral("2024-05-01T11:00:00Z"), QStringLiteral("2024-05-01T11:30:00Z")}});
    const auto busy = run(client.freeBusy({QStringLiteral("primary")}, from, from.addingTimeInterval(86400), QTimeZone("Asia/Tokyo")));
    EXPECT_EQ(busy.calendars.value(QStringLiteral("primary")).busy->size(), 1);
    // One unknown calendar in the request fails the whole call with partialFreeBusyFailure rather
    // than returning a partial answer.
    EXPECT_EQ(failure(client.freeBusy({QStringLiteral("primary"), QStringLiteral("unknown")}, from, from.addingTimeInterval(60),
                                      QTimeZone::utc())),
              Kind::partialFreeBusyFailure);
}

// Every recorded body, served as a listing's answer through the real transport, decodes or fails
// with invalidResponse.
TEST_F(CalendarLoopbackTest, recordedBodiesOverTheWire)
{
    const QDir folder(TestSupport::dataPath(QStringLiteral("wire/google-calendar")));
    // Name order keeps the sequence of files, and so any failure, reproducible.
    for (const QString &file : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(file.toStdString());
        google.script({"GET", FakeGoogleCalendarServer::eventsPath(QStringLiteral("primary")), {},
                       FakeHttpServer::Reply::json(200, TestSupport::readData(QStringLiteral("wire/google-calendar/") + file)), 1});
        try {
            // Each scripted reply answers one listing, and that listing's events are then passed
            // through the mapper. The mapping result is discarded; the mapper only has to not
            // throw.
            const GoogleEventPage page = run(client.listEvents(QStringLiteral("primary"), std::nullopt, std::nullopt));
            for (const GoogleEventDTO &record : page.events)
                GoogleCalendarMapper::event(record, QUuid::createUuid(), QUuid::createUuid(), QTimeZone("Asia/Tokyo"));
        } catch (const GoogleCalendarAPIError &error) {
            // Any API error from a recorded body must be invalidResponse; any other kind fails the
            // test.
            EXPECT_EQ(error.kind(), Kind::invalidResponse);
        }
    }
}

// The whole chain: a stale access token is refused once, the provider refreshes it through the
// OAuth endpoint (once for all concurrent requests), saves it, and the requests go through.
TEST(CalendarLoopbackReauthorisation, aRefusedTokenIsRefreshedOnceForAllRequests)
{
    FakeGoogleCalendarServer calendar;
    calendar.addCalendar(QJsonObject{{"id", "primary"}});
    FakeGoogleOAuthServer oauth;
    const FakeGoogleOAuthServer::Account account{QStringLiteral("sub"), QStringLiteral("a@example.com"), std::nullopt};
    oauth.addRefreshToken(QStringLiteral("1//refresh"), account);
    calendar.setAcceptedToken(QStringLiteral("ya29.fake-1")); // the first token the OAuth fake issues

    auto secrets = std::make_shared<InMemorySecretStore>();
    // The credential store keeps its secrets in memory, so the test touches no real keychain.
    auto store = std::make_shared<KeychainGoogleCredentialStore>(secrets, QStringLiteral("svc"));
    const Date now = Date::now();
    // The saved token is one the calendar fake refuses, but its expiry is an hour ahead. The
    // provider can therefore learn that it is stale only from a refusal.
    run(store->save(GoogleCredential{QStringLiteral("sub"), QStringLiteral("a@example.com"), QStringLiteral("1//refresh"),
                                     QStringLiteral("ya29.stale"), now.addingTimeInterval(3600), {}}));
    auto transport = std::make_shared<QtHTTPTransport>();
    GoogleOAuthClient oauthClient({FakeGoogleOAuthServer::kClientID, FakeGoogleOAuthServer::kClientSecret}, transport,
                                  &Date::now, oauth.endpoints());
    auto provider = std::make_shared<GoogleAccessTokenProvider>(QStringLiteral("sub"), store, oauthClient);
    // The two empty arguments leave the sleep and the 1.0 callables unset, unlike the fixture's
    // client.
    GoogleCalendarAPIClient client(provider, transport, {}, {}, calendar.apiRoot());

    // All five tasks are created before any of them is run.
    std::vector<QCoro::Task<GoogleCalendarListPage>> calls;
    for (int i = 0; i < 5; ++i)
        calls.push_back(client.listCalendars(std::nullopt));
    for (auto &call : calls)
        EXPECT_EQ(run(std::move(call)).entries.size(), 1);
    // A single refresh serves all five refused calls.
    EXPECT_EQ(oauth.refreshes(), 1);
    EXPECT_EQ(run(store->load(QStringLiteral("sub")))->accessToken, QStringLiteral("ya29.fake-1"));
    EXPECT_EQ(calendar.http().requests().size(), 10); // each call: refused once, then accepted

    // Google stops honouring the refresh token: the next refusal asks for a reconnect.
    calendar.setAcceptedToken(QStringLiteral("ya29.other"));
    // The next token request fails with a 400 invalid-grant body, so the refresh token no longer
    // works.
    oauth.http().enqueue("POST", QStringLiteral("/token"),
                         FakeHttpServer::Reply::json(400, TestSupport::readData(QStringLiteral("wire/google-oauth/token-error-invalid-grant-northworld.json"))));
    try {
        run(client.listCalendars(std::nullopt));
        // Reaching this line means no error was thrown, which fails the test.
        FAIL();
    } catch (const GoogleCalendarAPIError &error) {
        EXPECT_EQ(error.kind(), Kind::reconnectRequired);
    }
}

} // namespace
