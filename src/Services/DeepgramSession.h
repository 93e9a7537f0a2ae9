#pragma once

#include "Platform/AudioBlock.h"
#include "Support/AsyncBoundedQueue.h"
#include "Support/AsyncResult.h"
#include "Support/Date.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class EventLoopContext;
class MeetingAudioSink;
class QWebSocket;
struct MeetingSegment;

struct DeepgramSessionOptions {
    using Clock = std::function<Date()>;

    // The wall clock; results count from the moment streaming began.
    Clock now;
    // How long stop() waits for the service to close after the close-stream message.
    std::chrono::milliseconds closeTimeout = std::chrono::seconds(3);
};

// One WebSocket connection to the streaming speech service for one capture. Audio enters only
// through sink(): every block is encoded to 16 kHz mono 16-bit on the delivering thread and
// queued (at most 64 blocks wait; a block that finds the queue full is lost and reported);
// one send at a time goes out, each awaited until the socket has written it. Every message of
// the service goes through the transcript parser; segments and error texts reach the two
// callbacks on the thread that made the session. At the end the session sends the close-stream
// message, waits up to 3 s for the final results and the service's close, and closes.
//
// Owned through std::shared_ptr (start() and stop() keep it alive while they run; its loops
// hold it weakly). Used once: start(), then stop().
class DeepgramSession : public std::enable_shared_from_this<DeepgramSession> {
public:
    using ResultHandler = std::function<void(const MeetingSegment &)>;
    using ErrorHandler = std::function<void(const QString &)>;
    using Clock = DeepgramSessionOptions::Clock;

    static constexpr qsizetype kQueueCapacity = 64;

    static const QString connectText;
    static const QString cannotSendText;
    static const QString sendStoppedText;
    static const QString connectionLostText;
    static const QString incompleteResultsText;

    using Options = DeepgramSessionOptions;

    // The connection opens with the request's headers; its transfer timeout bounds the connection
    // and the first ping.
    DeepgramSession(QNetworkRequest request, ResultHandler onResult, ErrorHandler onError, Options options = {});
    ~DeepgramSession();
    DeepgramSession(const DeepgramSession &) = delete;
    DeepgramSession &operator=(const DeepgramSession &) = delete;

    // Connects, pings, and starts streaming blocks of the format. Throws the encoder's
    // MeetingCaptureError for a format it cannot convert, connectText when the connection or
    // the ping fails, and CancellationError when stop() began or the token fired meanwhile.
    QCoro::Task<void> start(AudioFormat format, std::stop_token stop = {});
    // Ends the audio, lets the queued blocks and the close-stream message go out, waits for the
    // service to close (at most the close timeout, 3 s unless told), and closes. Reports incompleteResultsText when the
    // close-stream message did not go out or the service did not close normally. Never throws.
    QCoro::Task<void> stop();

    // The capture's way in; safe to keep on an audio thread beyond the session's life.
    std::shared_ptr<MeetingAudioSink> sink() const { return m_sink; }

private:
    static QCoro::Task<void> sendLoop(std::weak_ptr<DeepgramSession> weak, AsyncBoundedQueue<QByteArray> queue);
    static QCoro::Task<void> receiveLoop(std::weak_ptr<DeepgramSession> weak);

    QCoro::Task<bool> connectAndPing();
    // Sends one message; true once the socket has written all of it.
    QCoro::Task<bool> send(QByteArray bytes, bool binary);
    // Resumes every coroutine that waits for the next socket event.
    void notify();
    AsyncResult<bool> nextEvent() const { return m_event; }
    void closeSocket(int code);
    void endReceiving();
    void reportFromAnyThread(QString text);

    QNetworkRequest m_request;
    ResultHandler m_onResult;
    ErrorHandler m_onError;
    Clock m_now;
    std::chrono::milliseconds m_closeTimeout;
    std::shared_ptr<MeetingAudioSink> m_sink;
    std::shared_ptr<EventLoopContext> m_context;
    std::unique_ptr<QWebSocket> m_socket;
    AsyncResult<bool> m_event;

    std::optional<QCoro::Task<void>> m_sender;
    std::optional<QCoro::Task<void>> m_receiver;
    std::optional<AsyncResult<bool>> m_stopDone;
    Date m_beganAt;
    QList<QByteArray> m_inbox;
    qint64 m_written = 0;
    bool m_stopped = false;
    bool m_closeSent = false;
    bool m_closedCleanly = false;
    bool m_pong = false;
    bool m_disconnected = false;
    bool m_socketError = false;
    bool m_closingLocally = false;
    bool m_peerClosed = false;
    bool m_receiverEnded = false;
};
