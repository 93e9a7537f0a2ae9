/*
 * Streams one capture's audio to Deepgram over a WebSocket and hands back transcript segments and
 * error texts. Every socket signal handler records what happened in a field and then calls
 * notify(), which wakes every coroutine waiting on nextEvent(); those coroutines re-read the
 * fields and decide whether to keep waiting. start() connects and pings, then runs sendLoop (which
 * drains the bounded audio queue) and receiveLoop (which parses the inbox) and installs the sink
 * callback that fills the queue. stop() takes the sink away, awaits both loops under a close
 * watchdog, reports incomplete results and closes. The loops hold the session only weakly, so
 * destroying it wakes them and they end.
 */
#include "Services/DeepgramSession.h"

#include "Models/MeetingCaptureError.h"
#include "Models/MeetingSegment.h"
#include "Services/DeepgramAudioEncoder.h"
#include "Services/DeepgramTranscript.h"
#include "Services/MeetingAudioSink.h"
#include "Support/EventLoopContext.h"

#include <QTimer>
#include <QWebSocket>

namespace {

// Sent as a text message by sendLoop once the queue has finished; only a fully written copy sets
// m_closeSent, which stop() needs in order not to report incomplete results.
const QByteArray kCloseStream = QByteArrayLiteral(R"({"type":"CloseStream"})");

} // namespace

const QString DeepgramSession::connectText =
    QStringLiteral("Deepgramに接続できません。Sorvelの接続状態とネットワークを確認してください。");
const QString DeepgramSession::cannotSendText =
    QStringLiteral("音声を送信できないため停止しました。ネットワークを確認して再開してください。");
const QString DeepgramSession::sendStoppedText =
    QStringLiteral("Deepgramへの音声送信が停止しました。ネットワークを確認して再開してください。");
const QString DeepgramSession::connectionLostText = QStringLiteral(
    "Deepgramとの接続が切れました。取得済みの文字は保存されます。ネットワークとSorvelの接続状態を確認して再開してください。");
const QString DeepgramSession::incompleteResultsText = QStringLiteral(
    "終了時の認識結果をすべて受信できませんでした。取得済みの文字は保存していますが、末尾が未確定の可能性があります。");

// With no clock in the options, m_now falls back to Date::now.
DeepgramSession::DeepgramSession(QNetworkRequest request, ResultHandler onResult, ErrorHandler onError, Options options)
    : m_request(std::move(request)), m_onResult(std::move(onResult)), m_onError(std::move(onError)),
      m_now(options.now ? std::move(options.now) : Clock(&Date::now)), m_closeTimeout(options.closeTimeout), m_sink(std::make_shared<MeetingAudioSink>()),
      m_context(std::make_shared<EventLoopContext>()), m_socket(std::make_unique<QWebSocket>())
{
    QWebSocket *socket = m_socket.get();
    // Each handler sets its field before notify(), because a woken waiter reads the field at once
    // and would otherwise go back to sleep.
    QObject::connect(socket, &QWebSocket::connected, socket, [this] { notify(); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
        m_disconnected = true;
        notify();
    });
    // Only connectAndPing() ends its wait on m_socketError; the send and receive waits end on
    // m_disconnected.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [this](QAbstractSocket::SocketError) {
                         m_socketError = true;
                         notify();
                     });
    QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray &) {
        m_pong = true;
        notify();
    });
    // A running total of bytes written since construction, which send() compares against the total
    // it needs reached.
    QObject::connect(socket, &QWebSocket::bytesWritten, socket, [this](qint64 bytes) {
        m_written += bytes;
        notify();
    });
    // The close frame of the service; our own closing raises this signal too and is told apart.
    QObject::connect(socket, &QWebSocket::aboutToClose, socket, [this] {
        // closeSocket() sets m_closingLocally before closing, so only a close that did not start
        // here sets m_peerClosed, which endReceiving() needs to judge a clean close.
        if (!m_closingLocally)
            m_peerClosed = true;
    });
    // Messages wait here for the receive loop; once it has ended nobody reads them.
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &message) {
        // After endReceiving() messages are dropped, but notify() still runs so other waiters
        // wake.
        if (!m_receiverEnded)
            m_inbox.append(message.toUtf8());
        notify();
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray &message) {
        if (!m_receiverEnded)
            m_inbox.append(message);
        notify();
    });
}

DeepgramSession::~DeepgramSession()
{
    // Loops still waiting wake up, find the session gone and end.
    m_sink->replace({}, {});
    // Removes every connection from the socket, so no handler that uses this can run while or
    // after the members are destroyed.
    m_socket->disconnect();
    // Each woken loop then fails its weak lock, because the session is being destroyed, and
    // returns.
    notify();
}

void DeepgramSession::notify()
{
    // Installs a fresh, unfulfilled event before completing the old one; a waiter woken by the old
    // one that asks nextEvent() again gets the new one and so waits for the next signal.
    AsyncResult<bool> fired = std::exchange(m_event, AsyncResult<bool>());
    fired.setValue(true);
}

void DeepgramSession::closeSocket(int code)
{
    // Set first so the aboutToClose this causes is not taken for the service's close frame. A
    // connected socket gets a close handshake with the code; a socket still connecting or already
    // closing is aborted; an unconnected one is left alone.
    m_closingLocally = true;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCode(code));
    else if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

void DeepgramSession::reportFromAnyThread(QString text)
{
    // May run on the audio thread; posting moves the callback onto the session's own context. The
    // weak pointer makes a report that arrives after destruction do nothing, and m_stopped is read
    // when the post runs, so reports made after stop() began are dropped.
    m_context->post([weak = weak_from_this(), text = std::move(text)] {
        const std::shared_ptr<DeepgramSession> self = weak.lock();
        if (self && !self->m_stopped)
            self->m_onError(text);
    });
}

QCoro::Task<void> DeepgramSession::start(AudioFormat format, std::stop_token stop)
{
    // Holds the session across every suspension below, even if the caller drops its pointer
    // meanwhile.
    const std::shared_ptr<DeepgramSession> keep = shared_from_this();
    auto encoder = std::make_shared<DeepgramAudioEncoder>(format);

    m_socket->open(m_request);
    // A failed connect or ping closes with "going away" and throws connectText.
    const bool reachable = co_await connectAndPing();
    if (!reachable) {
        closeSocket(QWebSocketProtocol::CloseCodeGoingAway);
        throw MeetingCaptureError(connectText);
    }
    // stop() or the token may have fired while the connection was being made.
    if (m_stopped || stop.stop_requested())
        throw CancellationError(CancellationError::Reason::taskCancelled);

    // Set before any audio flows; each result's start offset is added to it.
    m_beganAt = m_now();
    const AsyncBoundedQueue<QByteArray> queue(kQueueCapacity);
    // The loops get weak pointers so they never keep the session alive; their tasks are kept so
    // that stop() can await them.
    m_sender.emplace(sendLoop(weak_from_this(), queue));
    m_receiver.emplace(receiveLoop(weak_from_this()));
    const std::weak_ptr<DeepgramSession> weak = weak_from_this();
    // Installed only after both loops exist, so no block is queued before there is a sender to
    // drain it.
    m_sink->replace(
        // On the audio thread, under the sink's lock.
        [encoder, queue, weak](const AudioBlock &block) {
            QByteArray bytes;
            try {
                bytes = encoder->encode(block);
            } catch (const MeetingCaptureError &) {
                if (const auto self = weak.lock())
                    self->reportFromAnyThread(cannotSendText);
                return;
            }
            if (bytes.isEmpty())
                return;
            // Any result other than enqueued, such as a queue already holding 64 blocks, drops
            // this block and posts one report for it.
            if (queue.push(std::move(bytes)) != AsyncBoundedQueue<QByteArray>::PushResult::enqueued) {
                if (const auto self = weak.lock())
                    self->reportFromAnyThread(cannotSendText);
            }
        },
        [queue] { queue.finish(); });
}

QCoro::Task<bool> DeepgramSession::connectAndPing()
{
    // The timer and the flag are locals of this coroutine, so the timeout handler cannot fire
    // after it returns.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [this, &timedOut] {
        timedOut = true;
        notify();
    });
    // A positive transfer timeout on the request wins, otherwise 15 s; request() sets 15000 ms, so
    // by default one 15 s deadline covers both the connection and the pong.
    const int timeout = m_request.transferTimeout();
    if (timeout > 0)
        deadline.start(timeout);
    else
        deadline.start(std::chrono::milliseconds(DeepgramTranscript::kConnectTimeout));

    while (m_socket->state() != QAbstractSocket::ConnectedState && !m_disconnected && !m_socketError && !timedOut)
        co_await nextEvent().wait();
    // Fails if the socket is not connected, has disconnected or the deadline passed.
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_disconnected || timedOut)
        co_return false;
    m_socket->ping();
    // From here only a pong, a disconnect or the deadline ends the wait.
    while (!m_pong && !m_disconnected && !timedOut)
        co_await nextEvent().wait();
    co_return m_pong && !m_disconnected;
}

QCoro::Task<bool> DeepgramSession::send(QByteArray bytes, bool binary)
{
    if (m_disconnected || m_socket->state() != QAbstractSocket::ConnectedState)
        co_return false;
    qint64 queued = 0;
    if (binary)
        queued = m_socket->sendBinaryMessage(bytes);
    else
        queued = m_socket->sendTextMessage(QString::fromUtf8(bytes));
    // Fewer bytes accepted than the message holds counts as a failed send.
    if (queued != bytes.size())
        co_return false;
    // Everything handed to the socket so far, this message last; it goes out in order.
    const qint64 target = m_written + m_socket->bytesToWrite();
    while (m_written < target && !m_disconnected)
        co_await nextEvent().wait();
    // A disconnect before the target is reached gives false.
    co_return m_written >= target;
}

QCoro::Task<void> DeepgramSession::sendLoop(std::weak_ptr<DeepgramSession> weak, AsyncBoundedQueue<QByteArray> queue)
{
    bool sent = true;
    while (sent) {
        // Empty only once the queue is finished and drained, so every block queued before stop()
        // goes out first.
        std::optional<QByteArray> block = co_await queue.next();
        // Locked afresh after every wait, so the session may be destroyed while this loop waits.
        const std::shared_ptr<DeepgramSession> self = weak.lock();
        if (!self)
            co_return;
        if (!block) {
            sent = co_await self->send(kCloseStream, false);
            if (sent)
                self->m_closeSent = true;
            break;
        }
        sent = co_await self->send(std::move(*block), true);
    }
    const std::shared_ptr<DeepgramSession> self = weak.lock();
    // After stop() has begun a failed send is not reported here; stop() then reports incomplete
    // results because m_closeSent stays false.
    if (!sent && self && !self->m_stopped)
        self->m_onError(sendStoppedText);
}

QCoro::Task<void> DeepgramSession::receiveLoop(std::weak_ptr<DeepgramSession> weak)
{
    // Local to the loop so its utterance state carries over from one message to the next.
    DeepgramTranscript transcript;
    while (true) {
        // Declared outside the block so that self is released before the suspension; a waiting
        // loop never keeps the session alive.
        AsyncResult<bool> event;
        {
            const std::shared_ptr<DeepgramSession> self = weak.lock();
            if (!self)
                co_return;
            // The inbox is drained before m_disconnected is checked, so results that arrived
            // before the close are still delivered.
            if (!self->m_inbox.isEmpty()) {
                const QByteArray message = self->m_inbox.takeFirst();
                std::optional<MeetingSegment> segment;
                bool unusable = false;
                try {
                    segment = transcript.receive(message, self->m_beganAt);
                } catch (const SorvelError &) {
                    unusable = true;
                }
                if (unusable) {
                    self->endReceiving();
                    co_return;
                }
                if (segment)
                    self->m_onResult(*segment);
                // Goes straight to the next message without waiting for an event.
                continue;
            }
            if (self->m_disconnected) {
                self->endReceiving();
                co_return;
            }
            event = self->nextEvent();
        }
        co_await event.wait();
    }
}

void DeepgramSession::endReceiving()
{
    m_receiverEnded = true;
    m_inbox.clear();
    // Clean only when the service itself closed with the normal code; a close from the stop()
    // watchdog sets m_closingLocally first, so it never counts.
    m_closedCleanly = m_peerClosed && m_socket->closeCode() == QWebSocketProtocol::CloseCodeNormal;
    // Outside stop() any end of receiving, a parse failure included, is reported as a lost
    // connection.
    if (!m_stopped)
        m_onError(connectionLostText);
}

QCoro::Task<void> DeepgramSession::stop()
{
    const std::shared_ptr<DeepgramSession> keep = shared_from_this();
    // A second call waits for the first to finish instead of repeating the work.
    if (m_stopDone) {
        co_await m_stopDone->wait();
        co_return;
    }
    m_stopDone.emplace();
    // From here the loops and reportFromAnyThread() no longer report errors.
    m_stopped = true;
    // The queue ends after the blocks already in it; no further audio is taken.
    m_sink->replace({}, {});

    // If the service has not closed within m_closeTimeout (3 s by default), the socket is closed
    // locally, which disconnects it and ends both loops.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { closeSocket(QWebSocketProtocol::CloseCodeGoingAway); });
    watchdog.start(m_closeTimeout);

    // Only a session whose start() got as far as streaming can report incomplete results.
    const bool streamed = m_sender.has_value();
    if (m_sender)
        co_await *m_sender;
    if (m_receiver)
        co_await *m_receiver;
    watchdog.stop();
    // Reports unless the close-stream message was fully written and the service then closed
    // normally.
    if (streamed && !(m_closeSent && m_closedCleanly))
        m_onError(incompleteResultsText);
    // Closes whatever remains; an unconnected socket is left as it is.
    closeSocket(QWebSocketProtocol::CloseCodeNormal);
    m_sender.reset();
    m_receiver.reset();
    // Releases any later stop() calls waiting above.
    m_stopDone->setValue(true);
}
