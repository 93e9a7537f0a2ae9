/*
 * Receives the OAuth redirect on a one-shot loopback listener and extracts the authorization code.
 * start() creates a listener, records it as a numbered session and answers the callback URL.
 * waitForCallback() then races the first request head against the timeout clock, parses it, sends
 * an HTML page and closes the listener. m_phase and the session generation are the shared state.
 * After each suspension a step checks with owns() that its session is still current and in the
 * expected phase, so a cancel() in between turns the rest into CancellationError. Calls go start()
 * then waitForCallback(), each once per receiver.
 */
#include "Google/LoopbackOAuthReceiver.h"

#include "Google/LoopbackListenerSession.h"
#include "Google/LoopbackOAuthReceiverError.h"
#include "Google/OAuthCallback.h"
#include "Google/OAuthTimeoutClock.h"
#include "Google/TcpLoopbackListenerSession.h"
#include "Support/AsyncResult.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>

#include <variant>

namespace {

using Kind = LoopbackOAuthReceiverError::Kind;

// Outcome of the race between the listener and the clock: the head, or nothing for a timeout.
using RaceOutcome = std::optional<QByteArray>;

// Shared by firstRequest() and its two children: the children report into first, and allDone is
// set once both have ended.
struct Race {
    AsyncResult<RaceOutcome> first;
    AsyncResult<std::monostate> allDone;
    // One count per child; the second childEnded() brings it to 0 and sets allDone.
    int remaining = 2;

    void childEnded()
    {
        if (--remaining == 0)
            allDone.setValue({});
    }
};

// Reports the head, or the receive error, into the race, then marks itself ended whichever way the
// receive finished.
QCoro::Task<void> receiveChild(std::shared_ptr<LoopbackListenerSession> listener, std::stop_token stop,
                               std::shared_ptr<Race> race)
{
    try {
        QByteArray head = co_await listener->receive(stop);
        race->first.setValue(RaceOutcome(std::move(head)));
    } catch (...) {
        race->first.setError(std::current_exception());
    }
    race->childEnded();
}

// A completed sleep reports an empty outcome, which firstRequest() turns into timedOut. A sleep
// that fails reports its error instead.
QCoro::Task<void> timeoutChild(std::shared_ptr<OAuthTimeoutClock> clock, std::chrono::milliseconds timeout,
                               std::stop_token stop, std::shared_ptr<Race> race)
{
    try {
        co_await clock->sleep(timeout, stop);
        race->first.setValue(RaceOutcome());
    } catch (...) {
        race->first.setError(std::current_exception());
    }
    race->childEnded();
}

// Cancels the listener when the stop token fires, from the listener's own thread.
std::stop_callback<std::function<void()>> cancelListenerOnStop(const std::stop_token &stop,
                                                                std::shared_ptr<LoopbackListenerSession> listener)
{
    // The cancel is queued onto the application object's thread, not run on the thread that
    // requests the stop. The weak pointer keeps the queued call from extending the listener's
    // life, and a listener already gone is skipped.
    QPointer<QObject> guard(QCoreApplication::instance());
    std::weak_ptr<LoopbackListenerSession> weak = listener;
    return std::stop_callback<std::function<void()>>(stop, std::function<void()>([guard, weak] {
        QMetaObject::invokeMethod(
            guard.data(),
            [weak] {
                if (const auto l = weak.lock())
                    l->cancel();
            },
            Qt::QueuedConnection);
    }));
}

} // namespace

QString LoopbackOAuthReceiverError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::alreadyStarted:
        return QStringLiteral("An OAuth callback listener is already running.");
    case Kind::notStarted:
        return QStringLiteral("The OAuth callback listener has not started.");
    case Kind::callbackAlreadyConsumed:
        return QStringLiteral("The OAuth callback was already consumed.");
    case Kind::invalidRequest:
        return QStringLiteral("The OAuth callback request is invalid.");
    case Kind::listenerUnavailable:
        return QStringLiteral("The OAuth callback listener is unavailable.");
    case Kind::timedOut:
        return QStringLiteral("The OAuth callback timed out.");
    }
    return {};
}

LoopbackOAuthReceiver::LoopbackOAuthReceiver(std::chrono::milliseconds callbackTimeout)
    : LoopbackOAuthReceiver([] { return std::make_shared<TcpLoopbackListenerSession>(); },
                            std::make_shared<ContinuousOAuthTimeoutClock>(), callbackTimeout)
{
}

LoopbackOAuthReceiver::LoopbackOAuthReceiver(ListenerFactory listenerFactory,
                                             std::shared_ptr<OAuthTimeoutClock> timeoutClock,
                                             std::chrono::milliseconds callbackTimeout)
    : m_listenerFactory(std::move(listenerFactory)),
      m_timeoutClock(std::move(timeoutClock)),
      m_callbackTimeout(callbackTimeout)
{
}

// Destroying the receiver cancels any current session, closing its listener.
LoopbackOAuthReceiver::~LoopbackOAuthReceiver()
{
    cancel();
}

// A session is current only if it matches the stored one by generation and the phase is the one
// asked for. After cancel() clears m_session this is always false.
bool LoopbackOAuthReceiver::owns(const Session &session, Phase phase) const
{
    return m_phase == phase && m_session && m_session->generation == session.generation;
}

// Moves a waiting session to finishing, or confirms one already finishing. Returns false once the
// session has been cancelled or terminated.
bool LoopbackOAuthReceiver::beginFinishing(const Session &session)
{
    if (owns(session, Phase::finishing))
        return true;
    if (owns(session, Phase::waiting)) {
        m_phase = Phase::finishing;
        return true;
    }
    return false;
}

// Ends the given session only if it is still the stored one; otherwise the state is left alone.
void LoopbackOAuthReceiver::terminate(const Session &session)
{
    if (m_session && m_session->generation == session.generation) {
        m_phase = Phase::terminated;
        m_session.reset();
    }
}

// The phase check makes start() single-use. A call while an attempt is active is alreadyStarted; a
// call after a finished or cancelled attempt is callbackAlreadyConsumed.
QCoro::Task<QUrl> LoopbackOAuthReceiver::start(std::stop_token stop)
{
    switch (m_phase) {
    case Phase::starting:
    case Phase::listening:
    case Phase::waiting:
        throw LoopbackOAuthReceiverError(Kind::alreadyStarted);
    case Phase::finishing:
    case Phase::terminated:
        throw LoopbackOAuthReceiverError(Kind::callbackAlreadyConsumed);
    case Phase::idle:
        break;
    }

    std::shared_ptr<LoopbackListenerSession> listener;
    // A factory that throws or returns null leaves the receiver terminated, so it cannot be
    // started again.
    try {
        listener = m_listenerFactory();
        if (!listener)
            throw LoopbackOAuthReceiverError(Kind::listenerUnavailable);
    } catch (...) {
        m_phase = Phase::terminated;
        throw;
    }
    // Each start gets a fresh generation number, so later steps can tell their own session apart.
    const Session session{++m_nextGeneration, listener};
    m_phase = Phase::starting;
    m_session = session;

    std::exception_ptr failure;
    try {
        const quint16 port = co_await listener->start(stop);
        // A cancel() while the listener was starting has cleared the session, so the port is
        // discarded.
        if (!owns(session, Phase::starting))
            throw CancellationError(CancellationError::Reason::taskCancelled);
        const QUrl url(QString::fromLatin1("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(OAuthCallback::kPath)),
                       QUrl::StrictMode);
        if (!url.isValid() || port == 0)
            throw LoopbackOAuthReceiverError(Kind::listenerUnavailable);
        m_phase = Phase::listening;
        co_return url;
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure ends this session if it is still current, then closes the listener before
    // rethrowing.
    if (m_session && m_session->generation == session.generation)
        terminate(session);
    listener->cancel();
    std::rethrow_exception(failure);
}

// Runs the receive and the timeout concurrently under a private stop source. The first outcome
// reported through race->first is taken; then both children are stopped and awaited.
QCoro::Task<QByteArray> LoopbackOAuthReceiver::firstRequest(std::shared_ptr<LoopbackListenerSession> listener,
                                                            std::stop_token stop)
{
    auto race = std::make_shared<Race>();
    std::stop_source raceStop;
    // Forwarding the caller's stop into raceStop stops both children with one request.
    std::stop_callback forward(stop, [&raceStop] { raceStop.request_stop(); });
    // Started here and ended through raceStop; each child reports into the race itself.
    auto receiving = receiveChild(listener, raceStop.get_token(), race);
    auto sleeping = timeoutChild(m_timeoutClock, m_callbackTimeout, raceStop.get_token(), race);

    std::exception_ptr failure;
    RaceOutcome outcome;
    try {
        outcome = co_await race->first.wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopping the receive also cancels the listener, so a timeout closes the socket as well.
    raceStop.request_stop();
    // Waiting for allDone keeps either child from running on after this coroutine returns.
    co_await race->allDone.wait();
    if (failure)
        std::rethrow_exception(failure);
    // An empty outcome means the clock reported before the listener.
    if (!outcome)
        throw LoopbackOAuthReceiverError(Kind::timedOut);
    co_return *outcome;
}

// Only a listening session may wait, and only once; any later call is callbackAlreadyConsumed.
QCoro::Task<QString> LoopbackOAuthReceiver::waitForCallback(QString expectedState, std::stop_token stop)
{
    switch (m_phase) {
    case Phase::idle:
    case Phase::starting:
        throw LoopbackOAuthReceiverError(Kind::notStarted);
    case Phase::waiting:
    case Phase::finishing:
    case Phase::terminated:
        throw LoopbackOAuthReceiverError(Kind::callbackAlreadyConsumed);
    case Phase::listening:
        break;
    }
    // Copying the session keeps its listener alive here even if cancel() clears m_session during a
    // suspension.
    const Session session = *m_session;
    m_phase = Phase::waiting;

    QByteArray head;
    std::exception_ptr failure;
    try {
        head = co_await firstRequest(session.listener, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No page: the connection broke, the time ran out or the attempt was cancelled.
        const bool began = beginFinishing(session);
        session.listener->cancel();
        if (began && owns(session, Phase::finishing))
            terminate(session);
        std::rethrow_exception(failure);
    }
    // The head arrived, but the session was cancelled while waiting; the attempt ends as cancelled
    // without parsing it.
    if (!owns(session, Phase::waiting)) {
        const bool began = beginFinishing(session);
        session.listener->cancel();
        if (began && owns(session, Phase::finishing))
            terminate(session);
        throw CancellationError(CancellationError::Reason::taskCancelled);
    }

    bool pageSent = false;
    try {
        // Any failure from here on, an invalid head or a wrong state included, falls through to
        // the error page below.
        const QString code = OAuthCallback::parse(callbackURL(head), expectedState);
        // If the session has been ended in the meantime, nothing is sent and the attempt is
        // cancelled.
        if (!beginFinishing(session))
            throw CancellationError(CancellationError::Reason::taskCancelled);
        {
            // While the success page is written, a stop closes the listener through the queued
            // hook. The hook is removed when the block ends.
            const auto hook = cancelListenerOnStop(stop, session.listener);
            co_await session.listener->sendResponse(httpResponse(true));
        }
        pageSent = true;
        // A stop that arrived during the send still fails the attempt, even though the page has
        // gone out.
        throwIfCancelled(stop);
        session.listener->cancel();
        if (!owns(session, Phase::finishing))
            throw CancellationError(CancellationError::Reason::taskCancelled);
        terminate(session);
        co_return code;
    } catch (...) {
        failure = std::current_exception();
    }

    // The error page goes out only if the session can still be claimed and no success page was
    // sent, so the browser never gets two replies.
    const bool began = beginFinishing(session);
    if (began && !pageSent) {
        try {
            co_await session.listener->sendResponse(httpResponse(false));
        } catch (...) {
            // The browser may be gone; the attempt fails with the first error either way.
        }
    }
    session.listener->cancel();
    if (began && owns(session, Phase::finishing))
        terminate(session);
    std::rethrow_exception(failure);
}

// Marks the receiver terminated in any phase, so it cannot start again, and closes the current
// listener if there is one. Suspended coroutines then find owns() false.
void LoopbackOAuthReceiver::cancel()
{
    m_phase = Phase::terminated;
    if (const auto session = std::exchange(m_session, std::nullopt))
        session->listener->cancel();
}

QUrl LoopbackOAuthReceiver::callbackURL(const QByteArray &requestHead)
{
    const LoopbackOAuthReceiverError invalid(Kind::invalidRequest);
    if (requestHead.size() > TcpLoopbackListenerSession::kMaximumHeadSize)
        throw invalid;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(requestHead);
    if (decoder.hasError())
        throw invalid;
    const qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"));
    // A head with no CRLF is read as one request line.
    const QString requestLine = lineEnd < 0 ? text : text.left(lineEnd);
    const QStringList fields = requestLine.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (fields.size() != 3 || fields[0] != QLatin1String("GET") || fields[1].isEmpty()
        || !fields[1].startsWith(QLatin1Char('/')) || !fields[2].startsWith(QLatin1String("HTTP/1.")))
        throw invalid;
    const QUrl url(QStringLiteral("http://127.0.0.1") + fields[1], QUrl::StrictMode);
    if (!url.isValid())
        throw invalid;
    return url;
}

// Builds a complete HTTP/1.1 reply around a small HTML page: 200 on success, 400 otherwise.
// Content-Length is the body's byte count, and "Connection: close" tells the browser the
// connection will not be reused.
QByteArray LoopbackOAuthReceiver::httpResponse(bool success)
{
    const QByteArray title = success ? "Authorization complete" : "Authorization failed";
    const QByteArray sentence =
        success ? "You can close this window and return to Sorvel." : "Return to Sorvel and try connecting again.";
    const QByteArray body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
                            + "</title></head><body><h1>" + title + "</h1><p>" + sentence + "</p></body></html>";
    return "HTTP/1.1 " + QByteArray(success ? "200 OK" : "400 Bad Request")
           + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}
