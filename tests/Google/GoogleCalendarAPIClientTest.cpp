/*
 * Tests GoogleCalendarAPIClient against a scripted transport, a scripted token provider, and
 * injected wait and jitter functions. The tests check the exact request targets, headers and
 * bodies the client builds, and how it maps replies to GoogleCalendarAPIError kinds. Waits are
 * recorded instead of slept, so backoff schedules are asserted as exact seconds. The transport's
 * requests list counts attempts, and the provider's calls list counts tokens fetched. The groups
 * cover request building, status mapping, reauthorisation after 401, rate-limit and backend
 * retries, insert read-back, failures of the transport, wait and token provider, and free/busy
 * queries.
 */
#include "Google/GoogleAccessTokenProvider.h"
#include "Google/GoogleAccessTokenProviding.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Support/DateCodec.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include "GoogleTestDoubles.h"
#include "TestSupport.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using GoogleTestDoubles::ScriptedHTTPTransport;
using Kind = GoogleCalendarAPIError::Kind;
using TestSupport::readData;
using TestSupport::run;

namespace {

// Hands out "t1", then "t2" after a rejection; or fails as told.
class ScriptedTokenProvider final : public GoogleAccessTokenProviding {
public:
    // A stopped call throws before being recorded. Otherwise every call is recorded, then throws
    // error if set, and otherwise returns "t2" whenever a token was rejected, else token.
    QCoro::Task<QString> accessToken(std::optional<QString> rejectedAccessToken, std::stop_token stop) override
    {
        throwIfCancelled(stop);
        calls.append(rejectedAccessToken);
        if (error)
            std::rethrow_exception(error);
        co_return rejectedAccessToken ? QStringLiteral("t2") : token;
    }

    // One entry per accessToken call: std::nullopt for a fresh request, or the rejected token for
    // a retry after 401.
    QList<std::optional<QString>> calls;
    QString token = QStringLiteral("t1");
    std::exception_ptr error;
};

// Dereferences the parse result without checking it, so it is only for well-formed literals.
Date utc(const char *text)
{
    return *DateCodec::parseISO8601(std::string_view(text));
}

struct APIClientTest : testing::Test {
    std::shared_ptr<ScriptedTokenProvider> tokens = std::make_shared<ScriptedTokenProvider>();
    std::shared_ptr<ScriptedHTTPTransport> transport = std::make_shared<ScriptedHTTPTransport>();
    // Seconds passed to each wait, in call order.
    QList<double> delays;
    // Value the client's jitter source returns; tests vary it to check how the backoff clamps it.
    double jitter = 0.5;
    // When set, the wait throws it after recording the delay.
    std::exception_ptr delayError;
    // The base URL carries the /calendar/v3 path, so every target below starts with it.
    GoogleCalendarAPIClient client{tokens, transport,
                                   [this](double seconds, std::stop_token stop) -> QCoro::Task<void> {
                                       throwIfCancelled(stop);
                                       delays.append(seconds);
                                       if (delayError)
                                           std::rethrow_exception(delayError);
                                       co_return;
                                   },
                                   [this] { return jitter; }, QUrl(QStringLiteral("https://calendar.test/calendar/v3"))};

    // Smallest event reply the client accepts: an id plus a quoted etag.
    static QByteArray eventBody(const char *id) { return QByteArray(R"({"id":")") + id + R"(","etag":"\"e\""})"; }

    // Path and query of the i-th request as sent, without scheme and host; value(i) gives an empty
    // request when i is out of range.
    QByteArray target(qsizetype i = 0) const
    {
        return transport->requests.value(i).url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }

    // Returns the kind of the GoogleCalendarAPIError the task throws. A success records a test
    // failure and returns httpFailure, and other exception types propagate to the caller.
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

// ---- Requests ----

TEST_F(APIClientTest, calendarListRequest)
{
    transport->enqueue(200, R"({"items":[{"id":"primary"}],"nextPageToken":"n"})");
    const GoogleCalendarListPage page = run(client.listCalendars(std::nullopt));
    EXPECT_EQ(page.entries.size(), 1);
    const HTTPRequest &request = transport->requests.first();
    // With no page token, only maxResults=250 is added.
    EXPECT_EQ(request.url.toEncoded(), QByteArray("https://calendar.test/calendar/v3/users/me/calendarList?maxResults=250"));
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer t1"));
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
}

TEST_F(APIClientTest, listingsEncodeEverySegmentAndValue)
{
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, "{}"}; });
    // The calendar id and the sync token are each percent-encoded whole: space %20, '#' %23, '@'
    // %40, '/' %2F, '+' %2B, '=' %3D. The query order is fixed as maxResults, showDeleted,
    // singleEvents, then syncToken.
    run(client.listEvents(QStringLiteral("team #1@group.calendar.google.com"), QStringLiteral("sync/tok+en=="), std::nullopt));
    EXPECT_EQ(target(0), QByteArray("/calendar/v3/calendars/team%20%231%40group.calendar.google.com/events"
                                    "?maxResults=250&showDeleted=true&singleEvents=true&syncToken=sync%2Ftok%2Ben%3D%3D"));

    // An empty page token is still sent as pageToken=, whereas std::nullopt omits it. The encoded
    // '/' and '?' keep the id inside one path segment.
    run(client.listEvents(QStringLiteral("a/b?c"), std::nullopt, QString()));
    EXPECT_EQ(target(1), QByteArray("/calendar/v3/calendars/a%2Fb%3Fc/events?maxResults=250&showDeleted=true&singleEvents=true&pageToken="));

    // The time-window overload drops showDeleted, encodes the colons of timeMin and timeMax, and
    // sends a non-ASCII id as percent-encoded UTF-8.
    run(client.listEvents(QStringLiteral("日本"), utc("2024-05-01T00:00:00Z"), utc("2024-06-01T00:00:00Z"), QStringLiteral("p 2")));
    EXPECT_EQ(target(2), QByteArray("/calendar/v3/calendars/%E6%97%A5%E6%9C%AC/events?maxResults=250&singleEvents=true"
                                    "&timeMin=2024-05-01T00%3A00%3A00Z&timeMax=2024-06-01T00%3A00%3A00Z&pageToken=p%202"));

    // Ids ".", ".." and "" are refused as invalidResponse before any request is made.
    for (const char *id : {".", "..", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(failure(client.getEvent(QString::fromLatin1(id), QStringLiteral("e"))), Kind::invalidResponse);
        EXPECT_EQ(failure(client.deleteEvent(QStringLiteral("c"), QString::fromLatin1(id), std::nullopt)), Kind::invalidResponse);
    }
    // A window whose start equals its end is refused the same way.
    EXPECT_EQ(failure(client.listEvents(QStringLiteral("c"), utc("2024-05-01T00:00:00Z"), utc("2024-05-01T00:00:00Z"), std::nullopt)),
              Kind::invalidResponse);
    EXPECT_EQ(transport->requests.size(), 3);
    // The token is fetched only for the three listings that were sent, so id and window checks run
    // before the provider is asked.
    EXPECT_EQ(tokens->calls.size(), 3); // nothing asked for the refused ones
}

TEST_F(APIClientTest, incrementalAndFullListingsMapGoneDifferently)
{
    transport->enqueue(410, readData(QStringLiteral("wire/google-calendar/error-410-deleted-northworld.json")));
    // With a sync token, a 410 means the token expired; the same status on a full listing or on
    // listCalendars is a plain httpFailure(410).
    EXPECT_EQ(failure(client.listEvents(QStringLiteral("c"), QStringLiteral("s"), std::nullopt)), Kind::syncTokenExpired);
    transport->enqueue(410, {});
    try {
        run(client.listEvents(QStringLiteral("c"), std::nullopt, std::nullopt));
        FAIL();
    } catch (const GoogleCalendarAPIError &error) {
        // Error equality includes the status: httpFailure(410) differs from httpFailure(500) and
        // from syncTokenExpired.
        EXPECT_EQ(error, GoogleCalendarAPIError::httpFailure(410));
        EXPECT_NE(error, GoogleCalendarAPIError::httpFailure(500));
        EXPECT_NE(error, GoogleCalendarAPIError(Kind::syncTokenExpired));
    }
    transport->enqueue(410, {});
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::httpFailure);
}

TEST_F(APIClientTest, writesCarryTheirQueryHeadersAndBodies)
{
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, eventBody("e1")}; });

    GoogleEventInsertDTO insert;
    insert.id = QStringLiteral("e1");
    // An insert always carries sendUpdates=all; conferenceDataVersion=1 is added only when
    // conferenceData is present.
    run(client.insertEvent(QStringLiteral("c"), insert));
    insert.conferenceData = GoogleConferenceDataRequestDTO{{QStringLiteral("r"), {QStringLiteral("hangoutsMeet")}}};
    run(client.insertEvent(QStringLiteral("c"), insert));
    EXPECT_EQ(transport->requests[0].method, QByteArray("POST"));
    EXPECT_EQ(target(0), QByteArray("/calendar/v3/calendars/c/events?sendUpdates=all"));
    EXPECT_EQ(target(1), QByteArray("/calendar/v3/calendars/c/events?sendUpdates=all&conferenceDataVersion=1"));
    EXPECT_EQ(transport->requests[0].header("Content-Type"), QByteArray("application/json"));
    GoogleEventInsertDTO plain;
    plain.id = QStringLiteral("e1");
    // The body is exactly encodeJson of the inserted DTO, here the first insert without conference
    // data.
    EXPECT_EQ(transport->requests[0].body, encodeJson(plain));

    GoogleEventPatchDTO quiet;
    // The etag is trimmed before becoming If-Match. A patch touching only reminders gets no query,
    // unlike the location change below.
    quiet.etag = QStringLiteral("  \"v1\" ");
    quiet.reminders = GooglePatchValue<GoogleEventRemindersDTO>::of({});
    run(client.updateEvent(QStringLiteral("c"), QStringLiteral("e1"), quiet));
    EXPECT_EQ(transport->requests[2].method, QByteArray("PATCH"));
    EXPECT_EQ(target(2), QByteArray("/calendar/v3/calendars/c/events/e1"));
    EXPECT_EQ(transport->requests[2].header("If-Match"), QByteArray("\"v1\""));

    GoogleEventPatchDTO loud;
    // A whitespace-only etag sends no If-Match at all.
    loud.etag = QStringLiteral("   ");
    loud.location = GooglePatchValue<QString>::clear();
    loud.conferenceData = GooglePatchValue<GoogleConferenceDataRequestDTO>::clear();
    run(client.updateEvent(QStringLiteral("c"), QStringLiteral("e1"), loud));
    EXPECT_EQ(target(3), QByteArray("/calendar/v3/calendars/c/events/e1?sendUpdates=all&conferenceDataVersion=1"));
    EXPECT_TRUE(transport->requests[3].header("If-Match").isEmpty());
    // Cleared fields are written as JSON null and unset fields are left out; clearing location
    // adds sendUpdates=all, and clearing conferenceData adds conferenceDataVersion=1.
    EXPECT_EQ(transport->requests[3].body, QByteArray(R"({"location":null,"conferenceData":null})"));

    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{204, {}, {}}; });
    // Delete trims its etag too, always sends sendUpdates=all, and has no body.
    run(client.deleteEvent(QStringLiteral("c"), QStringLiteral("e1"), QStringLiteral(" \"v2\"")));
    EXPECT_EQ(transport->requests[4].method, QByteArray("DELETE"));
    EXPECT_EQ(target(4), QByteArray("/calendar/v3/calendars/c/events/e1?sendUpdates=all"));
    EXPECT_EQ(transport->requests[4].header("If-Match"), QByteArray("\"v2\""));
    EXPECT_TRUE(transport->requests[4].body.isEmpty());
}

TEST_F(APIClientTest, deleteTreatsGoneAsDoneButNotAStaleEtag)
{
    transport->enqueue(404, readData(QStringLiteral("wire/google-calendar/error-404-notFound-northworld.json")));
    transport->enqueue(410, readData(QStringLiteral("wire/google-calendar/error-410-deleted-northworld.json")));
    // A 404 or a 410 on delete counts as done, since the event is already gone; only the 412 for a
    // stale etag is an error.
    run(client.deleteEvent(QStringLiteral("c"), QStringLiteral("e"), std::nullopt));
    run(client.deleteEvent(QStringLiteral("c"), QStringLiteral("e"), std::nullopt));
    transport->enqueue(412, readData(QStringLiteral("wire/google-calendar/error-412-conditionNotMet-TRAILING-COMMA-northworld.json")));
    EXPECT_EQ(failure(client.deleteEvent(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("x"))), Kind::preconditionFailed);
}

TEST_F(APIClientTest, singleEventReplies)
{
    // The event reply is checked for a missing id, a blank id, a wrong-typed field and an empty
    // 204. An id with surrounding spaces passes and is returned untrimmed.
    transport->enqueue(200, R"({"summary":"no id"})");
    EXPECT_EQ(failure(client.getEvent(QStringLiteral("c"), QStringLiteral("e"))), Kind::invalidResponse);
    transport->enqueue(200, R"({"id":" \n"})");
    EXPECT_EQ(failure(client.getEvent(QStringLiteral("c"), QStringLiteral("e"))), Kind::invalidResponse);
    transport->enqueue(200, R"({"id":" e ","summary":7})");
    EXPECT_EQ(failure(client.getEvent(QStringLiteral("c"), QStringLiteral("e"))), Kind::invalidResponse);
    transport->enqueue(200, R"({"id":" e "})");
    EXPECT_EQ(run(client.getEvent(QStringLiteral("c"), QStringLiteral("e"))).id, QStringLiteral(" e "));
    transport->enqueue(204, {});
    EXPECT_EQ(failure(client.getEvent(QStringLiteral("c"), QStringLiteral("e"))), Kind::invalidResponse);
}

// ---- Status handling ----

struct StatusCase {
    const char *name;
    int status;
    // Either a literal body or the name of a recorded file under wire/google-calendar, chosen by
    // its .json suffix.
    QByteArray body;
    Kind kind;
};

// 403 is split by reason: quota reasons become quotaExceeded, both scope spellings become
// insufficientScope, and any other reason or a non-JSON body becomes permissionDenied. The
// remaining statuses become httpFailure.
const StatusCase kStatusCases[] = {
    {"precondition", 412, {}, Kind::preconditionFailed},
    {"quota", 403, "error-403-quotaExceeded-northworld.json", Kind::quotaExceeded},
    {"dailyLimit", 403, "error-403-dailyLimitExceeded-northworld.json", Kind::quotaExceeded},
    {"scope", 403, R"({"error":{"errors":[{"reason":"insufficientPermissions"}]}})", Kind::insufficientScope},
    {"scopeUnderscore", 403, R"({"error":{"errors":[{"reason":"insufficient_scope"}]}})", Kind::insufficientScope},
    {"forbiddenNoReason", 403, "<html>Forbidden</html>", Kind::permissionDenied},
    {"forbiddenOtherReason", 403, R"({"error":{"errors":[{"reason":"forbidden"}]}})", Kind::permissionDenied},
    {"notFound", 404, "error-404-notFound-northworld.json", Kind::httpFailure},
    {"redirect", 302, {}, Kind::httpFailure},
    {"internalError", 500, "error-500-internalError-googleapiclient.json", Kind::httpFailure},
    {"unavailable", 503, "error-503-backendError-googleapiclient.json", Kind::httpFailure},
};

class APIClientStatus : public APIClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(APIClientStatus, mapsWithoutRetrying)
{
    const StatusCase &c = GetParam();
    const QByteArray body = c.body.endsWith(".json") ? readData(QStringLiteral("wire/google-calendar/") + QString::fromLatin1(c.body)) : c.body;
    transport->enqueue(c.status, body);
    // One request and no waits: for listCalendars, none of these statuses is retried.
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), c.kind);
    EXPECT_EQ(transport->requests.size(), 1);
    EXPECT_TRUE(delays.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, APIClientStatus, testing::ValuesIn(kStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(APIClientTest, oneSilentReauthorisationAfter401)
{
    transport->enqueue(401, {});
    transport->enqueue(200, R"({"items":[]})");
    run(client.listCalendars(std::nullopt));
    // The first 401 makes the client ask again with "t1" as the rejected token, and the retry
    // carries "t2".
    EXPECT_EQ(tokens->calls, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("t1")}));
    EXPECT_EQ(transport->requests[1].header("Authorization"), QByteArray("Bearer t2"));

    transport->enqueue(401, {});
    transport->enqueue(401, {});
    // A second 401 in a row gives unauthorized, so each call makes two requests at most, four in
    // total.
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::unauthorized);
    EXPECT_EQ(transport->requests.size(), 4);
}

TEST_F(APIClientTest, rateLimitsBackOffThreeAttemptsAtMost)
{
    struct Case {
        double jitter;
        QList<double> delays;
    };
    // The Retry-After header of 30 is not used. The waits are 0.5 and 1 second times (1 + jitter),
    // with jitter clamped to [0, 1] and NaN counted as 0. For example, jitter 0.5 gives 0.75 and
    // 1.5, and jitter 7 gives 1 and 2.
    const Case cases[] = {{0, {0.5, 1}}, {-3, {0.5, 1}}, {1, {1, 2}}, {7, {1, 2}}, {0.5, {0.75, 1.5}}, {std::nan(""), {0.5, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.jitter);
        jitter = c.jitter;
        delays.clear();
        transport->requests.clear();
        transport->setHandler([](const HTTPRequest &) { return HTTPResponse{429, {{"Retry-After", "30"}}, {}}; });
        EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::rateLimited);
        // Three attempts with two waits between them, then rateLimited.
        EXPECT_EQ(transport->requests.size(), 3);
        EXPECT_EQ(delays, c.delays);
    }

    // A 403 with a rate-limit reason is a rate limit; a success ends the retries.
    delays.clear();
    transport->requests.clear();
    // An empty handler lets the queued replies answer in order.
    transport->setHandler({});
    transport->enqueue(403, readData(QStringLiteral("wire/google-calendar/error-403-userRateLimitExceeded-northworld.json")));
    transport->enqueue(403, readData(QStringLiteral("wire/google-calendar/error-403-rateLimitExceeded-northworld.json")));
    transport->enqueue(200, eventBody("e"));
    EXPECT_EQ(run(client.updateEvent(QStringLiteral("c"), QStringLiteral("e"), {})).id, QStringLiteral("e"));
    EXPECT_EQ(delays.size(), 2);
    // Six listCalendars calls in the loop plus this update make seven, so each call fetches one
    // token and retries reuse it.
    EXPECT_EQ(tokens->calls.size(), 7); // one token per call, none per retry
}

TEST_F(APIClientTest, backendErrorsRetryOnlyWhereAllowed)
{
    const QByteArray backend = R"({"error":{"errors":[{"domain":"global","reason":"backendError"}],"code":500}})";
    // For listEvents a backendError 500 is retried, and the third attempt succeeds.
    transport->enqueue(500, backend);
    transport->enqueue(500, backend);
    transport->enqueue(200, R"({"items":[]})");
    run(client.listEvents(QStringLiteral("c"), std::nullopt, std::nullopt));
    EXPECT_EQ(transport->requests.size(), 3);

    transport->requests.clear();
    transport->setHandler([backend](const HTTPRequest &) { return HTTPResponse{500, {}, backend}; });
    // Delete is retried up to three attempts and then reports httpFailure.
    EXPECT_EQ(failure(client.deleteEvent(QStringLiteral("c"), QStringLiteral("e"), std::nullopt)), Kind::httpFailure);
    EXPECT_EQ(transport->requests.size(), 3);

    transport->requests.clear();
    // A PATCH is sent only once.
    EXPECT_EQ(failure(client.updateEvent(QStringLiteral("c"), QStringLiteral("e"), {})), Kind::httpFailure);
    EXPECT_EQ(transport->requests.size(), 1);

    // An insert is not retried either, but its uncertain outcome is settled by reading the id back.
    transport->requests.clear();
    transport->setHandler([backend](const HTTPRequest &request) {
        return request.method == "POST" ? HTTPResponse{500, {}, backend} : HTTPResponse{200, {}, eventBody("e9")};
    });
    GoogleEventInsertDTO insert;
    insert.id = QStringLiteral("e9");
    // The POST fails and the GET answers, so the insert resolves to the event read back.
    EXPECT_EQ(run(client.insertEvent(QStringLiteral("c"), insert)).id, QStringLiteral("e9"));
    ASSERT_EQ(transport->requests.size(), 2);
    // The read-back fetches the event by the id the insert carried.
    EXPECT_EQ(target(1), QByteArray("/calendar/v3/calendars/c/events/e9"));
}

TEST_F(APIClientTest, insertReadBack)
{
    GoogleEventInsertDTO insert;
    insert.id = QStringLiteral("e1");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::optional<Kind> outcome; // none: read back
        int requests;
    };
    // Replies that leave the insert's effect uncertain (409, 503, an unparseable 200, a transport
    // timeout) are settled by a read-back, making two requests. Definite refusals (403, 400) map
    // directly after one request.
    const Case cases[] = {
        {"conflict", [&] { transport->enqueue(409, readData(QStringLiteral("wire/google-calendar/error-409-duplicate-northworld.json"))); }, {}, 2},
        {"unavailable", [&] { transport->enqueue(503, {}); }, {}, 2},
        {"brokenAnswer", [&] { transport->enqueue(200, "{"); }, {}, 2},
        {"transport", [&] { transport->enqueueError(std::make_exception_ptr(HTTPTransportError(HTTPTransportError::Kind::timedOut))); }, {}, 2},
        {"forbidden", [&] { transport->enqueue(403, R"({"error":{"errors":[{"reason":"forbiddenForNonOrganizer"}]}})"); }, Kind::permissionDenied, 1},
        {"badRequest", [&] { transport->enqueue(400, {}); }, Kind::httpFailure, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        transport->requests.clear();
        // The handler serves the read-back, and arrange queues the insert's own reply ahead of it.
        transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, eventBody("e1")}; });
        c.arrange();
        if (c.outcome)
            EXPECT_EQ(failure(client.insertEvent(QStringLiteral("c"), insert)), *c.outcome);
        else
            EXPECT_EQ(run(client.insertEvent(QStringLiteral("c"), insert)).id, QStringLiteral("e1"));
        EXPECT_EQ(transport->requests.size(), c.requests);
    }

    // When the read-back fails too, its error is the answer.
    transport->requests.clear();
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{404, {}, {}}; });
    transport->enqueue(503, {});
    try {
        run(client.insertEvent(QStringLiteral("c"), insert));
        FAIL();
    } catch (const GoogleCalendarAPIError &error) {
        // The insert's 503 is replaced by the read-back's httpFailure(404).
        EXPECT_EQ(error, GoogleCalendarAPIError::httpFailure(404));
    }
}

TEST_F(APIClientTest, transportAndDelayFailures)
{
    transport->enqueueError(std::make_exception_ptr(HTTPTransportError(HTTPTransportError::Kind::connectionFailed)));
    // Transport errors and failed waits become transportFailure, while CancellationError from
    // either the wait or the transport passes through unchanged.
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::transportFailure);

    transport->enqueue(429, {});
    delayError = std::make_exception_ptr(std::runtime_error("timer broke"));
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::transportFailure);

    transport->enqueue(429, {});
    delayError = std::make_exception_ptr(CancellationError());
    EXPECT_THROW(run(client.listCalendars(std::nullopt)), CancellationError);

    transport->enqueueError(std::make_exception_ptr(CancellationError()));
    EXPECT_THROW(run(client.listCalendars(std::nullopt)), CancellationError);
}

TEST_F(APIClientTest, stoppingBetweenAttemptsSendsNothingMore)
{
    std::stop_source stop;
    // The wait requests the stop itself and then checks the token, so the first 429 ends the call
    // with no second attempt.
    client = GoogleCalendarAPIClient(tokens, transport,
                                     [&stop](double, std::stop_token token) -> QCoro::Task<void> {
                                         stop.request_stop(); // the user gives up during the wait
                                         throwIfCancelled(token);
                                         co_return;
                                     },
                                     [] { return 0.0; });
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{429, {}, {}}; });
    EXPECT_THROW(run(client.listCalendars(std::nullopt, stop.get_token())), CancellationError);
    EXPECT_EQ(transport->requests.size(), 1);
}

TEST_F(APIClientTest, tokenProviderFailures)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<Kind> kind; // none: cancellation
        const char *logLine;
    };
    using ProviderKind = GoogleAccessTokenProviderError::Kind;
    // reconnectRequired keeps its meaning, and the other provider kinds become
    // authorizationFailure with a log line naming them. API errors pass through, other exceptions
    // become authorizationFailure without a log line, and cancellation propagates.
    const Case cases[] = {
        {"reconnect", std::make_exception_ptr(GoogleAccessTokenProviderError(ProviderKind::reconnectRequired)), Kind::reconnectRequired, "Token provider failed: reconnectRequired"},
        {"refresh", std::make_exception_ptr(GoogleAccessTokenProviderError(ProviderKind::refreshFailed)), Kind::authorizationFailure, "Token provider failed: refreshFailed"},
        {"persistence", std::make_exception_ptr(GoogleAccessTokenProviderError(ProviderKind::persistenceFailed)), Kind::authorizationFailure, "Token provider failed: persistenceFailed"},
        {"apiError", std::make_exception_ptr(GoogleCalendarAPIError(Kind::quotaExceeded)), Kind::quotaExceeded, nullptr},
        {"other", std::make_exception_ptr(std::runtime_error("x")), Kind::authorizationFailure, nullptr},
        {"cancelled", std::make_exception_ptr(CancellationError()), std::nullopt, nullptr},
    };
    // Static so that the handler can be a capture-less lambda, which qInstallMessageHandler needs
    // in order to take a plain function pointer.
    static QStringList logged;
    // Collects only messages in the client's log category; the previous handler is restored after
    // the loop.
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
        if (QLatin1String(context.category) == QLatin1String("jp.sorvel.app.sync"))
            logged.append(message);
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        tokens->error = c.error;
        if (c.kind)
            EXPECT_EQ(failure(client.listCalendars(std::nullopt)), *c.kind);
        else
            EXPECT_THROW(run(client.listCalendars(std::nullopt)), CancellationError);
        EXPECT_EQ(logged, c.logLine ? QStringList{QString::fromLatin1(c.logLine)} : QStringList());
    }
    qInstallMessageHandler(previous);
    // No request is sent when the token cannot be obtained.
    EXPECT_TRUE(transport->requests.isEmpty());

    tokens->error = nullptr;
    // A whitespace-only token is treated as an authorization failure.
    tokens->token = QStringLiteral(" \n");
    EXPECT_EQ(failure(client.listCalendars(std::nullopt)), Kind::authorizationFailure);
}

// ---- Free/busy ----

TEST_F(APIClientTest, freeBusyBodyAndCompleteness)
{
    const Date from = utc("2024-05-01T00:00:00Z");
    const Date to = utc("2024-05-02T00:00:00Z");
    transport->setHandler([](const HTTPRequest &) {
        return HTTPResponse{200, {}, R"({"calendars":{"A":{"busy":[{"start":"2024-05-01T01:00:00Z","end":"2024-05-01T02:00:00Z"}]},
                                         "B":{"errors":[],"busy":[]},"other":{"busy":[]}}})"};
    });
    // The duplicate id "A" is sent twice in the given order, while the reply keeps all three of
    // its entries, including the unrequested "other".
    const auto reply = run(client.freeBusy({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}, from, to, QTimeZone("Asia/Tokyo")));
    EXPECT_EQ(reply.calendars.size(), 3);
    const HTTPRequest &request = transport->requests.first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(target(0), QByteArray("/calendar/v3/freeBusy"));
    // The body holds the window in UTC, the time zone id, and the items in order.
    EXPECT_EQ(request.body, QByteArray(R"({"timeMin":"2024-05-01T00:00:00Z","timeMax":"2024-05-02T00:00:00Z",)"
                                       R"("timeZone":"Asia/Tokyo","items":[{"id":"A"},{"id":"B"},{"id":"A"}]})"));

    // Every requested id needs an entry with busy and no errors: a missing id, a missing busy
    // list, or a non-empty errors array each give partialFreeBusyFailure.
    EXPECT_EQ(failure(client.freeBusy({QStringLiteral("C")}, from, to, QTimeZone::utc())), Kind::partialFreeBusyFailure);
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, R"({"calendars":{"A":{}}})"}; });
    EXPECT_EQ(failure(client.freeBusy({QStringLiteral("A")}, from, to, QTimeZone::utc())), Kind::partialFreeBusyFailure);
    transport->setHandler([](const HTTPRequest &) {
        return HTTPResponse{200, {}, R"({"calendars":{"A":{"busy":[],"errors":[{"domain":"global","reason":"notFound"}]}}})"};
    });
    EXPECT_EQ(failure(client.freeBusy({QStringLiteral("A")}, from, to, QTimeZone::utc())), Kind::partialFreeBusyFailure);
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, R"({"calendars":{}})"}; });
    // An empty id list is allowed and sends "items":[].
    EXPECT_TRUE(run(client.freeBusy({}, from, to, QTimeZone::utc())).calendars.isEmpty());
    EXPECT_EQ(transport->requests.last().body.right(11), QByteArray(R"("items":[]})"));
    transport->setHandler([](const HTTPRequest &) { return HTTPResponse{200, {}, R"({"kind":"calendar#freeBusy"})"}; });
    // A reply without calendars is invalidResponse.
    EXPECT_EQ(failure(client.freeBusy({}, from, to, QTimeZone::utc())), Kind::invalidResponse);
    const qsizetype sent = transport->requests.size();
    // A reversed window is refused before any request is made.
    EXPECT_EQ(failure(client.freeBusy({}, to, from, QTimeZone::utc())), Kind::invalidResponse);
    EXPECT_EQ(transport->requests.size(), sent);
}

} // namespace
