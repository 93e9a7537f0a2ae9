#pragma once

#include "FakeAuthorizationBrowser.h"
#include "Google/AuthorizationURLOpening.h"
#include "Google/LoopbackListenerSession.h"
#include "Google/LoopbackOAuthReceiverError.h"
#include "Google/OAuthTimeoutClock.h"
#include "Platform/HTTPTransport.h"
#include "Support/AsyncResult.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace GoogleTestDoubles {

// An HTTPTransport that answers from a script and records every request.
class ScriptedHTTPTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResponse(const HTTPRequest &)>;

    // Answers (or failures) in order; when the queue is empty the handler answers (404 without one).
    void enqueue(HTTPResponse response) { m_queue.push_back(std::move(response)); }
    void enqueue(int status, QByteArray body = {}) { enqueue(HTTPResponse{status, {}, std::move(body)}); }
    void enqueueError(std::exception_ptr error) { m_queue.push_back(std::move(error)); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QCoro::Task<HTTPResponse> data(HTTPRequest request, std::stop_token stop) override
    {
        throwIfCancelled(stop);
        requests.append(request);
        if (!m_queue.empty()) {
            auto next = std::move(m_queue.front());
            m_queue.pop_front();
            if (const auto *error = std::get_if<std::exception_ptr>(&next))
                std::rethrow_exception(*error);
            co_return std::get<HTTPResponse>(std::move(next));
        }
        if (m_handler)
            co_return m_handler(request);
        co_return HTTPResponse{404, {}, {}};
    }

    QList<HTTPRequest> requests;

private:
    std::deque<std::variant<HTTPResponse, std::exception_ptr>> m_queue;
    Handler m_handler;
};

// A clock whose sleeps end only when the test says so.
class ManualTimeoutClock final : public OAuthTimeoutClock {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        requested.append(duration);
        co_await m_elapsed.wait(stop);
    }
    void elapse() { m_elapsed.setValue({}); }

    QList<std::chrono::milliseconds> requested;

private:
    AsyncResult<std::monostate> m_elapsed;
};

// A listener the test drives by hand: the port, the request head and the send outcome.
class ScriptedListener final : public LoopbackListenerSession {
public:
    QCoro::Task<quint16> start(std::stop_token stop) override
    {
        ++startCalls;
        std::stop_callback hook(stop, [this] { cancel(); });
        co_return co_await port.wait();
    }
    QCoro::Task<QByteArray> receive(std::stop_token stop) override
    {
        std::stop_callback hook(stop, [this] { cancel(); });
        co_return co_await head.wait();
    }
    QCoro::Task<void> sendResponse(QByteArray bytes) override
    {
        if (cancelCount > 0)
            throw LoopbackOAuthReceiverError(LoopbackOAuthReceiverError::Kind::listenerUnavailable);
        sent.append(bytes);
        if (sendError)
            std::rethrow_exception(sendError);
        co_return;
    }
    void cancel() override
    {
        ++cancelCount;
        const auto cancelled = std::make_exception_ptr(CancellationError());
        port.setError(cancelled);
        head.setError(cancelled);
    }

    AsyncResult<quint16> port;
    AsyncResult<QByteArray> head;
    std::exception_ptr sendError;
    QList<QByteArray> sent;
    int startCalls = 0;
    int cancelCount = 0;
};

// A browser stand-in on a real TCP socket: sends request bytes to the loopback receiver and
// collects the reply until the receiver closes the connection.
class FakeBrowser {
public:
    bool connectTo(quint16 port, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    // Writes the bytes and lets the event loop deliver them before returning.
    void send(const QByteArray &bytes);
    // Sends "GET <target> HTTP/1.1" with a Host header and an empty line.
    void get(const QString &target, quint16 port);
    void closeWriting();
    void abort() { m_socket.abort(); }
    // Waits until the receiver closed the connection; answers whether it did.
    bool waitForClose();
    QByteArray received() const { return m_received; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// The sign-in browser lives with the fakes so that other tests and the development shell use it.
using FakeAuthorizationBrowser = ::FakeAuthorizationBrowser;

} // namespace GoogleTestDoubles
