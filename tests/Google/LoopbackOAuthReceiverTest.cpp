#include "Google/LoopbackOAuthReceiver.h"
#include "Google/LoopbackOAuthReceiverError.h"
#include "Google/OAuthCallback.h"
#include "Google/TcpLoopbackListenerSession.h"

#include "GoogleTestDoubles.h"
#include "TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace GoogleTestDoubles;
using TestSupport::run;
using TestSupport::spinUntil;
using Kind = LoopbackOAuthReceiverError::Kind;
using Phase = LoopbackOAuthReceiver::Phase;

namespace {

// Rethrows the captured error and returns its receiver kind. A null pointer or any other exception
// type gives nullopt, so comparing the result with a Kind fails the expectation instead of letting
// a foreign error escape the test.
std::optional<Kind> receiverKind(const std::exception_ptr &error)
{
    try {
        // The null check is needed because std::rethrow_exception on a null exception_ptr is
        // undefined behaviour.
        if (error)
            std::rethrow_exception(error);
    } catch (const LoopbackOAuthReceiverError &e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

bool isCancellationError(const std::exception_ptr &error)
{
    return isCancellation(error);
}

// ---- Request line and reply pages ----

struct RequestCase {
    const char *name;
    QByteArray head;
    const char *url; // empty: invalidRequest
};

const RequestCase kRequestCases[] = {
    {"redirect", "GET /oauth/callback?code=c&state=s HTTP/1.1\r\nHost: x\r\n\r\n", "http://127.0.0.1/oauth/callback?code=c&state=s"},
    {"http10", "GET /oauth/callback HTTP/1.0\r\n\r\n", "http://127.0.0.1/oauth/callback"},
    {"anyMinorVersion", "GET / HTTP/1.9\r\n\r\n", "http://127.0.0.1/"},
    {"noLineEnd", "GET /x HTTP/1.1", "http://127.0.0.1/x"},
    {"post", "POST /oauth/callback HTTP/1.1\r\n\r\n", ""},
    {"lowerCaseMethod", "get /oauth/callback HTTP/1.1\r\n\r\n", ""},
    {"twoSpaces", "GET  /oauth/callback HTTP/1.1\r\n\r\n", ""},
    {"noLeadingSlash", "GET oauth/callback HTTP/1.1\r\n\r\n", ""},
    {"absoluteTarget", "GET http://127.0.0.1/oauth/callback HTTP/1.1\r\n\r\n", ""},
    {"http2", "GET /oauth/callback HTTP/2\r\n\r\n", ""},
    {"twoFields", "GET /oauth/callback\r\n\r\n", ""},
    {"notUtf8", "GET /\xff HTTP/1.1\r\n\r\n", ""},
    {"badTarget", "GET /a{b} HTTP/1.1\r\n\r\n", ""},
};

class CallbackRequestLine : public testing::TestWithParam<RequestCase> {};

TEST_P(CallbackRequestLine, becomesALoopbackURLOrIsRefused)
{
    const RequestCase &c = GetParam();
    // A non-empty url means the head must be accepted and map to exactly that URL; otherwise it
    // must throw invalidRequest.
    if (*c.url) {
        EXPECT_EQ(LoopbackOAuthReceiver::callbackURL(c.head), QUrl(QString::fromLatin1(c.url)));
        return;
    }
    try {
        LoopbackOAuthReceiver::callbackURL(c.head);
        // Reaching FAIL means nothing was thrown. An exception of another type is not caught here,
        // and gtest reports it as an uncaught exception.
        FAIL() << "accepted";
    } catch (const LoopbackOAuthReceiverError &error) {
        EXPECT_EQ(error.kind(), Kind::invalidRequest);
    }
}

// Names each instance after its case, so a failure reads as, for example,
// Cases/CallbackRequestLine.becomesALoopbackURLOrIsRefused/http2.
INSTANTIATE_TEST_SUITE_P(Cases, CallbackRequestLine, testing::ValuesIn(kRequestCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CallbackRequestLineSize, limitIsInclusive)
{
    QByteArray head = "GET /oauth/callback?pad=";
    // The prefix is 24 bytes and the suffix " HTTP/1.1\r\n\r\n" is 13, so 16347 padding bytes
    // bring the head to exactly 16384.
    head.append(QByteArray(16384 - head.size() - 13, 'a'));
    head.append(" HTTP/1.1\r\n\r\n");
    ASSERT_EQ(head.size(), 16384);
    EXPECT_NO_THROW(LoopbackOAuthReceiver::callbackURL(head));
    // One byte past 16384 must be refused, which shows the limit includes its own value.
    EXPECT_THROW(LoopbackOAuthReceiver::callbackURL(head + "x"), LoopbackOAuthReceiverError);
}

TEST(CallbackReplyPages, haveTheFixedForm)
{
    const QByteArray success = LoopbackOAuthReceiver::httpResponse(true);
    const QByteArray failure = LoopbackOAuthReceiver::httpResponse(false);
    // Both pages total 297 bytes. "400 Bad Request" is 9 characters longer than "200 OK", and the
    // failure body (189) is 9 bytes shorter than the success body (198).
    EXPECT_EQ(success.size(), 297);
    EXPECT_EQ(failure.size(), 297);
    EXPECT_TRUE(success.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 198\r\n"
                                   "Connection: close\r\n\r\n<!doctype html><html><head><meta charset=\"utf-8\">"
                                   "<title>Authorization complete</title>"));
    EXPECT_TRUE(success.endsWith("<p>You can close this window and return to Sorvel.</p></body></html>"));
    EXPECT_TRUE(failure.startsWith("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(failure.contains("Content-Length: 189\r\n"));
    EXPECT_TRUE(failure.endsWith("<h1>Authorization failed</h1><p>Return to Sorvel and try connecting again.</p></body></html>"));
}

// ---- The receiver's state machine over a scripted listener ----

struct ScriptedReceiverTest : testing::Test {
    std::shared_ptr<ScriptedListener> listener = std::make_shared<ScriptedListener>();
    std::shared_ptr<ManualTimeoutClock> clock = std::make_shared<ManualTimeoutClock>();
    // Members are initialised in declaration order, so listener and clock already exist when the
    // receiver takes the clock and the factory that returns the shared listener.
    LoopbackOAuthReceiver receiver{[this] { return listener; }, clock, std::chrono::seconds(300)};

    // The scripted listener reports its port only once one is set. start() then resolves to the
    // callback URL carrying that port.
    void startListening(quint16 port = 4321)
    {
        listener->port.setValue(port);
        EXPECT_EQ(run(receiver.start()), QUrl(QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port)));
        EXPECT_EQ(receiver.phase(), Phase::listening);
    }
};

// Walks every call-order rule through the phases: not started, starting, listening, waiting and
// terminated.
TEST_F(ScriptedReceiverTest, callOrderErrors)
{
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.waitForCallback(QStringLiteral("s")))), Kind::notStarted);

    auto starting = receiver.start();
    EXPECT_EQ(receiver.phase(), Phase::starting);
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.start())), Kind::alreadyStarted);
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.waitForCallback(QStringLiteral("s")))), Kind::notStarted);
    // The pending start completes only after the scripted listener reports a port.
    listener->port.setValue(80);
    EXPECT_NO_THROW(run(std::move(starting)));

    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.start())), Kind::alreadyStarted);
    auto waiting = receiver.waitForCallback(QStringLiteral("s"));
    EXPECT_EQ(receiver.phase(), Phase::waiting);
    // A second wait while the first is pending is refused as already consumed, not as already
    // started.
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.waitForCallback(QStringLiteral("s")))), Kind::callbackAlreadyConsumed);
    // Exactly one sleep, for the full 300-second limit, was asked of the clock when the wait
    // began.
    EXPECT_EQ(clock->requested, (QList<std::chrono::milliseconds>{std::chrono::seconds(300)}));

    listener->head.setValue("GET /oauth/callback?state=s&code=abc HTTP/1.1\r\n\r\n");
    EXPECT_EQ(run(std::move(waiting)), QStringLiteral("abc"));
    EXPECT_EQ(receiver.phase(), Phase::terminated);
    EXPECT_EQ(listener->sent, QList<QByteArray>{LoopbackOAuthReceiver::httpResponse(true)});
    // Cancel may reach the listener more than once; the test only requires at least once.
    EXPECT_GE(listener->cancelCount, 1);
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.start())), Kind::callbackAlreadyConsumed);
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.waitForCallback(QStringLiteral("s")))), Kind::callbackAlreadyConsumed);
}

// Cancelling before start terminates the receiver without ever starting the listener.
TEST_F(ScriptedReceiverTest, cancelBeforeStartEndsTheReceiver)
{
    receiver.cancel();
    EXPECT_EQ(receiver.phase(), Phase::terminated);
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.start())), Kind::callbackAlreadyConsumed);
    EXPECT_EQ(listener->startCalls, 0);
}

// A start still waiting for its port fails with a cancellation when the receiver is cancelled, and
// the listener is cancelled too.
TEST_F(ScriptedReceiverTest, cancelWhileStartWaitsForThePort)
{
    auto starting = receiver.start();
    receiver.cancel();
    EXPECT_TRUE(isCancellationError(TestSupport::failure(std::move(starting))));
    EXPECT_EQ(receiver.phase(), Phase::terminated);
    EXPECT_GE(listener->cancelCount, 1);
}

TEST_F(ScriptedReceiverTest, failingFactoryTerminates)
{
    // Uses its own receiver, whose factory throws, so no listener ever exists; the transport error
    // must pass straight out of start().
    LoopbackOAuthReceiver failing([]() -> std::shared_ptr<LoopbackListenerSession> { throw LoopbackTransportError(QStringLiteral("no socket")); },
                                  clock, std::chrono::seconds(1));
    EXPECT_THROW(run(failing.start()), LoopbackTransportError);
    EXPECT_EQ(failing.phase(), Phase::terminated);
    EXPECT_EQ(receiverKind(TestSupport::failure(failing.start())), Kind::callbackAlreadyConsumed);
    EXPECT_EQ(receiverKind(TestSupport::failure(failing.waitForCallback(QStringLiteral("s")))), Kind::callbackAlreadyConsumed);
}

// An expired timeout fails the wait with timedOut, sends no page and closes the listener.
TEST_F(ScriptedReceiverTest, timeoutSendsNoPageAndClosesTheListener)
{
    startListening();
    auto waiting = receiver.waitForCallback(QStringLiteral("s"));
    // Polls until the wait has asked the clock for its sleep, so that elapse() comes after that
    // request.
    ASSERT_TRUE(spinUntil([this] { return !clock->requested.isEmpty(); }));
    clock->elapse();
    EXPECT_EQ(receiverKind(TestSupport::failure(std::move(waiting))), Kind::timedOut);
    EXPECT_TRUE(listener->sent.isEmpty());
    EXPECT_GE(listener->cancelCount, 1);
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

TEST_F(ScriptedReceiverTest, cancelWhileWaitingSendsNoPage)
{
    startListening();
    auto waiting = receiver.waitForCallback(QStringLiteral("s"));
    receiver.cancel();
    EXPECT_TRUE(isCancellationError(TestSupport::failure(std::move(waiting))));
    EXPECT_TRUE(listener->sent.isEmpty());
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

// A stop requested through the caller's token ends the wait the same way as cancel(): a
// cancellation, no page, terminated.
TEST_F(ScriptedReceiverTest, stoppingTheCallerWhileWaiting)
{
    startListening();
    std::stop_source stop;
    auto waiting = receiver.waitForCallback(QStringLiteral("s"), stop.get_token());
    stop.request_stop();
    EXPECT_TRUE(isCancellationError(TestSupport::failure(std::move(waiting))));
    EXPECT_TRUE(listener->sent.isEmpty());
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

TEST_F(ScriptedReceiverTest, aFailedSuccessPageFailsTheWait)
{
    startListening();
    // Every send on the scripted listener now fails, including the success page sent once the
    // matching redirect arrives.
    listener->sendError = std::make_exception_ptr(LoopbackTransportError(QStringLiteral("peer closed")));
    auto waiting = receiver.waitForCallback(QStringLiteral("s"));
    listener->head.setValue("GET /oauth/callback?state=s&code=abc HTTP/1.1\r\n\r\n");
    EXPECT_THROW(run(std::move(waiting)), LoopbackTransportError);
    // The failure page was attempted after the success page.
    EXPECT_EQ(listener->sent, (QList<QByteArray>{LoopbackOAuthReceiver::httpResponse(true), LoopbackOAuthReceiver::httpResponse(false)}));
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

// ---- Over a real loopback socket, with a fake browser ----

struct TcpReceiverTest : testing::Test {
    // Built with only a timeout, the receiver uses a real TCP listener. SetUp starts it and
    // records the port the system chose; a failed ASSERT there stops the test before its body
    // runs.
    LoopbackOAuthReceiver receiver{std::chrono::seconds(300)};
    quint16 port = 0;
    FakeBrowser browser;

    void SetUp() override
    {
        const QUrl url = run(receiver.start());
        port = static_cast<quint16>(url.port());
        ASSERT_EQ(url.toString(), QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port));
        ASSERT_NE(port, 0);
    }
};

// The head arrives in four pieces, split inside the query and inside the blank line, so the
// receiver has to buffer until the head is complete.
TEST_F(TcpReceiverTest, redirectInPiecesGetsTheSuccessPage)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("GET /oauth/callback?code=4%2F0A");
    browser.send("b&state=st HTTP/1.1\r\nHost: 127.0.0.1\r");
    browser.send("\n\r");
    browser.send("\n");
    // The query value 4%2F0A followed by b is percent-decoded, so %2F becomes a slash and the code
    // reads 4/0Ab.
    EXPECT_EQ(run(std::move(waiting)), QStringLiteral("4/0Ab"));
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_EQ(browser.received(), LoopbackOAuthReceiver::httpResponse(true));
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

// The whole request is sent before waitForCallback is called, so the already-buffered head must be
// taken at once.
TEST_F(TcpReceiverTest, headCompleteBeforeTheWaitIsTakenAtOnce)
{
    ASSERT_TRUE(browser.connectTo(port));
    browser.get(QStringLiteral("/oauth/callback?state=st&code=early"), port);
    EXPECT_EQ(run(receiver.waitForCallback(QStringLiteral("st"))), QStringLiteral("early"));
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_EQ(browser.received(), LoopbackOAuthReceiver::httpResponse(true));
}

struct BadRedirectCase {
    const char *name;
    const char *target;
    OAuthCallbackError::Kind error;
};

// Each redirect reaches the callback parser and fails with the listed kind. A request for another
// path, such as the site icon, ends the wait instead of being skipped.
const BadRedirectCase kBadRedirects[] = {
    {"wrongState", "/oauth/callback?state=other&code=c", OAuthCallbackError::Kind::stateMismatch},
    {"siteIconFirst", "/favicon.ico", OAuthCallbackError::Kind::invalidPath},
    {"userRefused", "/oauth/callback?error=access_denied&state=st", OAuthCallbackError::Kind::providerDenied},
    {"noCode", "/oauth/callback?state=st", OAuthCallbackError::Kind::missingCode},
};

// Combines the TCP fixture with parameters, so SetUp starts a fresh receiver for every case.
class TcpBadRedirect : public TcpReceiverTest, public testing::WithParamInterface<BadRedirectCase> {};

TEST_P(TcpBadRedirect, getsTheFailurePageAndTheParserError)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.get(QString::fromLatin1(GetParam().target), port);
    try {
        run(std::move(waiting));
        FAIL() << "accepted";
    } catch (const OAuthCallbackError &error) {
        EXPECT_EQ(error.kind(), GetParam().error);
    }
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_EQ(browser.received(), LoopbackOAuthReceiver::httpResponse(false));
    EXPECT_EQ(receiver.phase(), Phase::terminated);
    // The listener is gone: nothing accepts on the port any more.
    FakeBrowser late;
    EXPECT_FALSE(late.connectTo(port));
}

INSTANTIATE_TEST_SUITE_P(Cases, TcpBadRedirect, testing::ValuesIn(kBadRedirects),
                         [](const auto &info) { return std::string(info.param.name); });

// A malformed request line fails as invalidRequest, yet the browser still gets the failure page.
TEST_F(TcpReceiverTest, malformedRequestLineGetsTheFailurePage)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("POST /oauth/callback?state=st&code=c HTTP/1.1\r\n\r\n");
    EXPECT_EQ(receiverKind(TestSupport::failure(std::move(waiting))), Kind::invalidRequest);
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_EQ(browser.received(), LoopbackOAuthReceiver::httpResponse(false));
}

// While the first connection's head is still incomplete, a second connection is closed without a
// byte being read or sent. The first connection still completes with its own code.
TEST_F(TcpReceiverTest, secondConnectionIsClosedUnread)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("GET /oauth/callback?state=st&code=first");
    FakeBrowser intruder;
    ASSERT_TRUE(intruder.connectTo(port));
    intruder.send("GET /oauth/callback?state=st&code=second HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(intruder.waitForClose());
    EXPECT_TRUE(intruder.received().isEmpty());

    browser.send(" HTTP/1.1\r\n\r\n");
    EXPECT_EQ(run(std::move(waiting)), QStringLiteral("first"));
}

// The head exceeds kMaximumHeadSize with no terminator. It is refused as invalidRequest and the
// connection is closed with no page at all, unlike a malformed request line.
TEST_F(TcpReceiverTest, oversizedHeadIsRefusedWithoutAPage)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("GET /oauth/callback?state=st&code=" + QByteArray(TcpLoopbackListenerSession::kMaximumHeadSize, 'a'));
    EXPECT_EQ(receiverKind(TestSupport::failure(std::move(waiting))), Kind::invalidRequest);
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_TRUE(browser.received().isEmpty());
}

// The head has one line end but no blank line. Closing the browser's write side then ends the wait
// as invalidRequest.
TEST_F(TcpReceiverTest, earlyCloseIsAnInvalidRequest)
{
    auto waiting = receiver.waitForCallback(QStringLiteral("st"));
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("GET /oauth/callback?state=st&code=c HTTP/1.1\r\n");
    browser.closeWriting();
    EXPECT_EQ(receiverKind(TestSupport::failure(std::move(waiting))), Kind::invalidRequest);
    EXPECT_EQ(receiver.phase(), Phase::terminated);
}

// A stop requested while a partial head is buffered closes the browser's connection without a
// reply.
TEST_F(TcpReceiverTest, stoppingTheWaitClosesTheConnection)
{
    std::stop_source stop;
    auto waiting = receiver.waitForCallback(QStringLiteral("st"), stop.get_token());
    ASSERT_TRUE(browser.connectTo(port));
    browser.send("GET /oauth/callback?sta");
    stop.request_stop();
    EXPECT_TRUE(isCancellationError(TestSupport::failure(std::move(waiting))));
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_TRUE(browser.received().isEmpty());
}

// With the real clock and a 50 ms limit, an idle open connection ends in timedOut and is closed
// without a page.
TEST(TcpReceiverTimeout, realClockEndsTheWait)
{
    LoopbackOAuthReceiver receiver{std::chrono::milliseconds(50)};
    const QUrl url = run(receiver.start());
    FakeBrowser browser;
    ASSERT_TRUE(browser.connectTo(static_cast<quint16>(url.port())));
    EXPECT_EQ(receiverKind(TestSupport::failure(receiver.waitForCallback(QStringLiteral("st")))), Kind::timedOut);
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_TRUE(browser.received().isEmpty());
}

TEST(ContinuousTimeoutClock, countsTimeSpentSuspended)
{
    // Timers stop while the machine is suspended; the clock the wait is measured on does not.
    std::chrono::nanoseconds continuous{0};
    // The clock reads elapsed time only through the given function, which the test advances by
    // hand.
    ContinuousOAuthTimeoutClock clock([&continuous] { return continuous; }, std::chrono::milliseconds(2));
    auto sleeping = clock.sleep(std::chrono::seconds(300), {});
    // Real time passes for 50 ms, but the injected time has not moved, so the 300-second sleep
    // must stay pending.
    EXPECT_FALSE(spinUntil([&sleeping] { return sleeping.isReady(); }, std::chrono::milliseconds(50)));
    continuous += std::chrono::seconds(300); // five minutes of suspend
    EXPECT_TRUE(spinUntil([&sleeping] { return sleeping.isReady(); }));
    EXPECT_NO_THROW(run(std::move(sleeping)));

    std::stop_source stop;
    auto stopped = clock.sleep(std::chrono::seconds(300), stop.get_token());
    stop.request_stop();
    // A stop on the token ends a pending sleep with CancellationError.
    EXPECT_THROW(run(std::move(stopped)), CancellationError);
}

// ---- The listener session on its own ----

TEST(TcpListenerSession, bindsToLoopbackOnlyAndServesOnce)
{
    // The session alone: a second start() is alreadyStarted, and sendResponse before any
    // connection is listenerUnavailable.
    TcpLoopbackListenerSession session;
    const quint16 port = run(session.start());
    ASSERT_NE(port, 0);
    EXPECT_EQ(receiverKind(TestSupport::failure(session.start())), Kind::alreadyStarted);
    EXPECT_EQ(receiverKind(TestSupport::failure(session.sendResponse("x"))), Kind::listenerUnavailable);

    // Bound to 127.0.0.1 itself, not to every address: another address of the machine is refused.
    FakeBrowser elsewhere;
    EXPECT_FALSE(elsewhere.connectTo(port, QHostAddress(QStringLiteral("127.0.0.2"))));

    FakeBrowser browser;
    ASSERT_TRUE(browser.connectTo(port));
    // "GET /p HTTP/1.1\r\nX-Pad: " is 24 bytes and the terminator 4, so 16356 padding bytes make a
    // 16384-byte head. That head must be accepted and returned unchanged, terminator included.
    QByteArray head = "GET /p HTTP/1.1\r\nX-Pad: ";
    head.append(QByteArray(16384 - head.size() - 4, 'p'));
    head.append("\r\n\r\n");
    ASSERT_EQ(head.size(), 16384);
    browser.send(head);
    EXPECT_EQ(run(session.receive()), head);
    run(session.sendResponse("reply"));
    // The second cancel() must be harmless. After it, receive() is a cancellation and sendResponse
    // is listenerUnavailable.
    session.cancel();
    session.cancel();
    ASSERT_TRUE(browser.waitForClose());
    EXPECT_EQ(browser.received(), QByteArray("reply"));
    EXPECT_TRUE(isCancellationError(TestSupport::failure(session.receive())));
    EXPECT_EQ(receiverKind(TestSupport::failure(session.sendResponse("x"))), Kind::listenerUnavailable);
}

TEST(TcpListenerSession, aFailedAcceptEndsTheWait)
{
    TcpLoopbackListenerSession session;
    run(session.start());
    auto receiving = session.receive();
    // What the server reports when accept() fails for good (it then stops listening).
    auto *server = session.findChild<QTcpServer *>();
    ASSERT_TRUE(server);
    emit server->acceptError(QAbstractSocket::SocketResourceError);
    ASSERT_TRUE(spinUntil([&receiving] { return receiving.isReady(); }, std::chrono::seconds(2)));
    EXPECT_THROW(run(std::move(receiving)), LoopbackTransportError);
}

// Cancelling the session ends a receive that is still waiting for a connection with a
// cancellation.
TEST(TcpListenerSession, cancelEndsAWaitingReceive)
{
    TcpLoopbackListenerSession session;
    run(session.start());
    auto receiving = session.receive();
    session.cancel();
    EXPECT_TRUE(isCancellationError(TestSupport::failure(std::move(receiving))));
}

} // namespace
