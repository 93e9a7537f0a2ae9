#pragma once

#include "Google/OAuthCallbackReceiving.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LoopbackListenerSession;
class OAuthTimeoutClock;

// The redirect end of one sign-in attempt: a loopback listener, a wait of at most callbackTimeout
// for the browser's first request, the redirect check, a fixed success or failure page, and the
// listener closed. A receiver serves exactly one attempt and never returns to idle.
//
// Every step after a wait checks that the attempt it belongs to is still the receiver's, so a
// cancel() that ran meanwhile wins and the step fails with CancellationError. The receiver must
// outlive the calls made on it.
class LoopbackOAuthReceiver final : public OAuthCallbackReceiving {
public:
    using ListenerFactory = std::function<std::shared_ptr<LoopbackListenerSession>()>;

    enum class Phase { idle, starting, listening, waiting, finishing, terminated };

    static constexpr std::chrono::seconds kDefaultCallbackTimeout{300};

    // The program's receiver: a TCP listener per attempt and the monotonic clock.
    explicit LoopbackOAuthReceiver(std::chrono::milliseconds callbackTimeout = kDefaultCallbackTimeout);
    LoopbackOAuthReceiver(ListenerFactory listenerFactory, std::shared_ptr<OAuthTimeoutClock> timeoutClock,
                          std::chrono::milliseconds callbackTimeout);
    ~LoopbackOAuthReceiver() override;

    QCoro::Task<QUrl> start(std::stop_token stop = {}) override;
    QCoro::Task<QString> waitForCallback(QString expectedState, std::stop_token stop = {}) override;
    void cancel() override;

    Phase phase() const { return m_phase; }

    // The redirect URL of a request head: "http://127.0.0.1" followed by the request target.
    // Throws invalidRequest for anything but "GET <target starting with /> HTTP/1.x".
    static QUrl callbackURL(const QByteArray &requestHead);
    // The whole reply, head and HTML body, for a success or a failure.
    static QByteArray httpResponse(bool success);

private:
    struct Session {
        quint64 generation = 0;
        std::shared_ptr<LoopbackListenerSession> listener;
    };

    bool owns(const Session &session, Phase phase) const;
    bool beginFinishing(const Session &session);
    void terminate(const Session &session);
    QCoro::Task<QByteArray> firstRequest(std::shared_ptr<LoopbackListenerSession> listener, std::stop_token stop);

    ListenerFactory m_listenerFactory;
    std::shared_ptr<OAuthTimeoutClock> m_timeoutClock;
    std::chrono::milliseconds m_callbackTimeout;
    Phase m_phase = Phase::idle;
    std::optional<Session> m_session;
    quint64 m_nextGeneration = 0;
};
