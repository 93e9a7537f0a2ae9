/*
 * Runs one loopback HTTP exchange on Qt's event loop. start listens, accept takes the first
 * connection, readChunks gathers its request head, receive hands that head out, and sendResponse
 * writes the reply on the same socket. Results pass through one-shot slots: a head or error that
 * arrives before receive is kept in m_pendingRequest or m_terminalError, and otherwise it
 * completes the waiting slot. cancel closes the server and socket and fails any slot still open.
 * m_didStart, m_headDone and m_isCancelled make start, head completion and cancel each take effect
 * once.
 */
#include "Google/TcpLoopbackListenerSession.h"

#include "Google/LoopbackOAuthReceiverError.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

std::exception_ptr receiverError(LoopbackOAuthReceiverError::Kind kind)
{
    return std::make_exception_ptr(LoopbackOAuthReceiverError(kind));
}

std::exception_ptr cancellation()
{
    return std::make_exception_ptr(CancellationError(CancellationError::Reason::taskCancelled));
}

} // namespace

TcpLoopbackListenerSession::TcpLoopbackListenerSession() = default;

TcpLoopbackListenerSession::~TcpLoopbackListenerSession()
{
    // Closes the server and socket and fails any wait that is still pending.
    cancel();
}

std::stop_callback<std::function<void()>> TcpLoopbackListenerSession::cancelOnStop(const std::stop_token &stop)
{
    // The callback runs on whichever thread requests the stop; the session itself is only touched
    // from its own thread.
    QPointer<TcpLoopbackListenerSession> self(this);
    // The stop callback posts cancel to the session's thread; the QPointer turns the call into
    // nothing if the session was deleted before it ran.
    return std::stop_callback<std::function<void()>>(stop, std::function<void()>([self] {
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->cancel(); }, Qt::QueuedConnection);
    }));
}

QCoro::Task<quint16> TcpLoopbackListenerSession::start(std::stop_token stop)
{
    // The flag is set before any check, so a second start fails even after a failed first one.
    if (m_didStart)
        throw LoopbackOAuthReceiverError(LoopbackOAuthReceiverError::Kind::alreadyStarted);
    m_didStart = true;
    // A cancel or stop before listening still goes through cancel, so later receive calls rethrow
    // the cancellation.
    if (m_isCancelled || stop.stop_requested()) {
        cancel();
        throw CancellationError(CancellationError::Reason::taskCancelled);
    }

    m_server = new QTcpServer(this);
    // Port 0 lets the system pick a free port.
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        const QString message = m_server->errorString();
        // The pointer is cleared so that cancel does not close a deleted server.
        delete std::exchange(m_server, nullptr);
        throw LoopbackTransportError(message);
    }
    connect(m_server, &QTcpServer::newConnection, this, &TcpLoopbackListenerSession::accept);
    // After a failed accept (out of file descriptors, say) the server stops accepting for good, so
    // the browser can no longer reach us: fail the wait now rather than at the time-out.
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Ignored once a connection exists, after cancel, or when the server is gone.
        if (m_connection || m_isCancelled || !m_server)
            return;
        finish(std::make_exception_ptr(LoopbackTransportError(m_server->errorString())));
    });
    const quint16 port = m_server->serverPort();
    // The failure is recorded through finish as well, so a later receive throws the same kind.
    if (port == 0) {
        finish(receiverError(LoopbackOAuthReceiverError::Kind::listenerUnavailable));
        throw LoopbackOAuthReceiverError(LoopbackOAuthReceiverError::Kind::listenerUnavailable);
    }
    co_return port;
}

void TcpLoopbackListenerSession::accept()
{
    // One newConnection signal can stand for several queued connections, so the loop drains them
    // all.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (m_connection || m_isCancelled) {
            // One connection per session: any other is closed without being read.
            socket->close();
            socket->deleteLater();
            continue;
        }
        // Reparented so the socket is deleted with the session.
        socket->setParent(this);
        m_connection = socket;
        connect(socket, &QTcpSocket::readyRead, this, &TcpLoopbackListenerSession::readChunks);
        connect(socket, &QTcpSocket::readChannelFinished, this, &TcpLoopbackListenerSession::readEnded);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            // Errors after the head is complete, or from a socket that is no longer the
            // connection, are left to sendResponse.
            if (m_headDone || socket != m_connection)
                return;
            // A remote close counts as the end of input; readEnded decides whether the head was
            // complete.
            if (error == QAbstractSocket::RemoteHostClosedError) {
                readEnded();
                return;
            }
            m_headDone = true;
            finish(std::make_exception_ptr(LoopbackTransportError(socket->errorString())));
        });
        // Bytes may already be buffered before readyRead was connected, so they are read now.
        readChunks();
    }
}

void TcpLoopbackListenerSession::readChunks()
{
    while (m_connection && !m_headDone && !m_isCancelled) {
        const QByteArray chunk = m_connection->read(kChunkSize);
        if (chunk.isEmpty())
            return;
        m_requestBuffer.append(chunk);
        // The limit is checked after appending. Four 4096-byte chunks make exactly 16384 and pass;
        // the next chunk fails if no blank line has been seen.
        if (m_requestBuffer.size() > kMaximumHeadSize) {
            m_headDone = true;
            m_requestBuffer.clear();
            finish(receiverError(LoopbackOAuthReceiverError::Kind::invalidRequest));
            return;
        }
        // The whole buffer is searched, so a blank line split across two chunks is still found;
        // bytes after it in the same chunk go out with the head.
        if (m_requestBuffer.contains("\r\n\r\n")) {
            m_headDone = true;
            deliver(std::exchange(m_requestBuffer, QByteArray()));
            return;
        }
    }
}

void TcpLoopbackListenerSession::readEnded()
{
    if (m_headDone || m_isCancelled)
        return;
    // Bytes still buffered may complete the head, so they are read before the request is judged
    // cut short.
    readChunks();
    if (m_headDone)
        return;
    // The peer stopped sending before the empty line.
    m_headDone = true;
    finish(receiverError(LoopbackOAuthReceiverError::Kind::invalidRequest));
}

void TcpLoopbackListenerSession::deliver(QByteArray head)
{
    // A waiting receive gets the head at once; otherwise the head is kept for the next receive.
    if (m_receiveSlot) {
        // The slot is taken out before it completes, so code resumed by setValue sees no pending
        // slot.
        auto slot = std::move(*m_receiveSlot);
        m_receiveSlot.reset();
        slot.setValue(std::move(head));
    } else {
        m_pendingRequest = std::move(head);
    }
}

void TcpLoopbackListenerSession::finish(std::exception_ptr error)
{
    // Kept so that a later receive rethrows the same error.
    m_terminalError = error;
    if (m_receiveSlot) {
        auto slot = std::move(*m_receiveSlot);
        m_receiveSlot.reset();
        slot.setError(error);
    }
}

QCoro::Task<QByteArray> TcpLoopbackListenerSession::receive(std::stop_token stop)
{
    throwIfCancelled(stop);
    // A delivered head is handed out once, ahead of any stored error.
    if (m_pendingRequest)
        co_return *std::exchange(m_pendingRequest, std::nullopt);
    if (m_terminalError)
        std::rethrow_exception(m_terminalError);

    AsyncResult<QByteArray> slot;
    m_receiveSlot = slot;
    // The hook lives until the await returns, so a stop during the wait cancels the whole session.
    const auto hook = cancelOnStop(stop);
    co_return co_await slot.wait();
}

QCoro::Task<void> TcpLoopbackListenerSession::sendResponse(QByteArray bytes)
{
    const QPointer<QTcpSocket> socket = m_connection;
    if (!socket || m_isCancelled)
        throw LoopbackOAuthReceiverError(LoopbackOAuthReceiverError::Kind::listenerUnavailable);
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw LoopbackTransportError(socket->errorString());

    AsyncResult<std::monostate> sent;
    m_sendSlot = sent;
    // Counts down bytesWritten reports: a 1200-byte reply reported as 1000 and then 200 completes
    // on the second report.
    qint64 remaining = bytes.size();
    const QMetaObject::Connection written =
        connect(socket, &QTcpSocket::bytesWritten, this, [sent, &remaining](qint64 count) mutable {
            remaining -= count;
            if (remaining <= 0)
                sent.setValue({});
        });
    const QMetaObject::Connection failed =
        connect(socket, &QTcpSocket::errorOccurred, this, [sent, socket](QAbstractSocket::SocketError) mutable {
            sent.setError(std::make_exception_ptr(LoopbackTransportError(socket ? socket->errorString() : QString())));
        });
    // A short write fails the send at once.
    if (socket->write(bytes) != bytes.size())
        sent.setError(std::make_exception_ptr(LoopbackTransportError(socket->errorString())));
    try {
        co_await sent.wait();
    } catch (...) {
        disconnect(written);
        disconnect(failed);
        m_sendSlot.reset();
        throw;
    }
    disconnect(written);
    disconnect(failed);
    m_sendSlot.reset();
}

void TcpLoopbackListenerSession::cancel()
{
    // Repeated calls do nothing.
    if (m_isCancelled)
        return;
    m_isCancelled = true;
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        // Cleared at once, so accept and the acceptError handler see no server from here on.
        m_server = nullptr;
    }
    if (QTcpSocket *socket = m_connection.data()) {
        m_connection = nullptr;
        // Disconnecting this session first keeps signals raised during the close away from
        // readChunks and finish.
        socket->disconnect(this);
        // Unread input would turn the close into a reset and could cost the browser its page.
        socket->readAll();
        socket->disconnectFromHost();
        // An unconnected socket emits no disconnected signal, so it is deleted directly; otherwise
        // it deletes itself once the close completes.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        else
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    // Replaces any earlier stored error, so every later receive throws CancellationError.
    m_terminalError = cancellation();
    if (m_receiveSlot) {
        auto slot = std::move(*m_receiveSlot);
        m_receiveSlot.reset();
        slot.setError(m_terminalError);
    }
    if (m_sendSlot) {
        auto slot = std::move(*m_sendSlot);
        m_sendSlot.reset();
        slot.setError(m_terminalError);
    }
}
