/*
 * Drives QtHTTPTransport against a local FakeHttpServer and checks both what the caller receives
 * and what reaches the server. Each test registers a handler with on(), builds an HTTPRequest and
 * runs the transport's data() task through TestSupport::run. That call yields an HTTPResponse or
 * rethrows the HTTPTransportError or CancellationError the task ended with. The server records
 * every request it receives, so tests can check the headers and query items that were sent. The
 * last test runs a separate program, so a problem in teardown order shows up as that program's
 * exit status rather than inside this process.
 */
#include "Platform/QtHTTPTransport.h"

#include "FakeHttpServer.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <stop_token>

using namespace std::chrono_literals;

// A 409 must come back as an ordinary response, not as an exception. The handler wraps the request
// body in JSON, so the body check also proves that "[1]" was sent unchanged.
TEST(QtHTTPTransport, ReturnsErrorStatusesAsResponsesWithHeadersAndBody)
{
    FakeHttpServer server;
    server.on("POST", "/v1/items", [](const FakeHttpServer::Request &r) {
        auto reply = FakeHttpServer::Reply::json(409, "{\"echo\":" + r.body + "}");
        // An extra reply header, so that header lookup on the response can be tested.
        reply.headers.append(qMakePair(QByteArray("X-Trace"), QByteArray("abc")));
        return reply;
    });
    QtHTTPTransport transport;
    HTTPRequest request;
    request.url = server.url("/v1/items?a=1");
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer t");
    request.body = "[1]";

    const HTTPResponse response = TestSupport::run(transport.data(request));

    EXPECT_EQ(response.statusCode, 409);
    EXPECT_EQ(response.body, QByteArray("{\"echo\":[1]}"));
    // The server sent X-Trace but the lookup uses lower case, so header lookup on the response
    // must ignore case.
    EXPECT_EQ(response.header("x-trace"), QByteArray("abc"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer t"));
    // The query written into the request URL must reach the server as a parsed query item.
    EXPECT_EQ(server.requests()[0].query.queryItemValue("a"), QStringLiteral("1"));
}

// Each case sets maxResponseBytes, and a limit of 0 means no limit: the several-megabyte case with
// limit 0 succeeds. A body exactly at the limit passes, while one byte more throws
// responseTooLarge, so the limit is exceeded only when the size is greater than it.
TEST(QtHTTPTransport, BodiesArriveWholeAndInOrderWithinTheLimit)
{
    // Large bodies arrive in many pieces; every byte differs from its neighbours' places.
    const auto patterned = [](qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return bytes;
    };
    constexpr qint64 kLimit = 1 << 20;
    const struct Case {
        const char *name;
        qsizetype size;
        qint64 limit;
        bool tooLarge;
    } cases[] = {
        {"empty", 0, 0, false},
        {"small", 100, 0, false},
        {"several_megabytes_without_limit", 6 << 20, 0, false},
        {"exactly_the_limit", kLimit, kLimit, false},
        {"one_byte_over_the_limit", kLimit + 1, kLimit, true},
        {"far_over_the_limit", 8 << 20, kLimit, true},
    };
    FakeHttpServer server;
    QtHTTPTransport transport;
    // Server and transport are shared by all cases. The handler captures body by reference, which
    // stays valid because each request finishes within its own iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = patterned(c.size);
        server.on("GET", "/body", [&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Reply::text(200, body, "application/octet-stream");
        });
        HTTPRequest request;
        request.url = server.url("/body");
        request.maxResponseBytes = c.limit;
        try {
            const HTTPResponse response = TestSupport::run(transport.data(request));
            EXPECT_FALSE(c.tooLarge);
            EXPECT_EQ(response.statusCode, 200);
            // Sizes are compared first and the contents only as a bool, so a mismatch does not
            // print megabytes of bytes.
            EXPECT_EQ(response.body.size(), body.size());
            EXPECT_TRUE(response.body == body);
        } catch (const HTTPTransportError &error) {
            EXPECT_TRUE(c.tooLarge);
            EXPECT_EQ(error.kind(), HTTPTransportError::Kind::responseTooLarge);
        }
    }
}

// The 302 must reach the caller as is. Following it would send the request, Authorization header
// included, to the second server.
TEST(QtHTTPTransport, NeverFollowsRedirectsSoCredentialsStayHome)
{
    FakeHttpServer server;
    FakeHttpServer elsewhere;
    server.on("GET", "/start", [&](const FakeHttpServer::Request &) {
        return FakeHttpServer::Reply::redirect(302, elsewhere.url("/stolen").toEncoded());
    });
    QtHTTPTransport transport;
    HTTPRequest request;
    request.url = server.url("/start");
    request.setHeader("Authorization", "Bearer secret");

    const HTTPResponse response = TestSupport::run(transport.data(request));

    EXPECT_EQ(response.statusCode, 302);
    // Spins the event loop for 100 ms with a predicate that is never true, giving any late
    // follow-up request time to arrive before elsewhere's request list is checked.
    TestSupport::spinUntil([] { return false; }, 100ms);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// With a 100 ms timeout and a reply delayed 30 s, the request must end with timedOut. With a 10 s
// timeout and a stop requested after 50 ms, it must end with CancellationError, so cancellation
// does not wait for the timeout.
TEST(QtHTTPTransport, TimesOutAndCancels)
{
    FakeHttpServer server;
    server.on("GET", "/slow", [](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200, "{}");
        reply.delay = 30s; // never answers within the test
        return reply;
    });
    QtHTTPTransport transport;
    HTTPRequest request;
    request.url = server.url("/slow");
    request.timeout = 100ms;
    try {
        TestSupport::run(transport.data(request));
        FAIL() << "expected a timeout";
    } catch (const HTTPTransportError &error) {
        EXPECT_EQ(error.kind(), HTTPTransportError::Kind::timedOut);
    }

    std::stop_source stop;
    request.timeout = 10s;
    // The single-shot timer fires from the event loop while run() waits, so the request is already
    // in flight when the stop is requested.
    QTimer::singleShot(50ms, [&] { stop.request_stop(); });
    EXPECT_THROW(TestSupport::run(transport.data(request, stop.get_token())), CancellationError);
}

TEST(QtHTTPTransport, ConnectionFailureIsAnError)
{
    // The server hangs up without answering: no HTTP response at all.
    FakeHttpServer server;
    // A dropped connection has no status code, and it must map to the connectionFailed kind.
    server.on("GET", "/", [](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply;
        reply.dropConnection = true;
        return reply;
    });
    QtHTTPTransport transport;
    HTTPRequest request;
    request.url = server.url("/");
    try {
        TestSupport::run(transport.data(request));
        FAIL() << "expected a connection failure";
    } catch (const HTTPTransportError &error) {
        EXPECT_EQ(error.kind(), HTTPTransportError::Kind::connectionFailed);
    }
}

// The child program exercises the transport's shared QNetworkAccessManager through application
// teardown. The test only requires a normal exit with code 0 within 30 s, and prints the child's
// output when the code differs.
TEST(QtHTTPTransport, SharedManagerIsDeletedBeforeTheApplicationObject)
{
    QProcess child;
    child.start(QStringLiteral(SORVEL_SHARED_MANAGER_TEARDOWN), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}
