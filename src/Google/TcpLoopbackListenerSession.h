#pragma once

#include "Google/LoopbackListenerSession.h"
#include "Support/AsyncResult.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <variant>

class QTcpServer;
class QTcpSocket;

// The loopback listener of the browser sign-in on a QTcpServer bound to 127.0.0.1 only, at a port
// the system picks. Serves exactly one connection: later ones are closed at once, unread. Reads
// the request head in chunks of at most 4096 bytes up to the first empty line; a head above
// 16384 bytes, or a connection that ends before the empty line, is invalidRequest.
class TcpLoopbackListenerSession final : public QObject, public LoopbackListenerSession {
public:
    static constexpr qsizetype kChunkSize = 4096;
    static constexpr qsizetype kMaximumHeadSize = 16384;

    TcpLoopbackListenerSession();
    ~TcpLoopbackListenerSession() override;

    QCoro::Task<quint16> start(std::stop_token stop = {}) override;
    QCoro::Task<QByteArray> receive(std::stop_token stop = {}) override;
    QCoro::Task<void> sendResponse(QByteArray bytes) override;
    void cancel() override;

private:
    void accept();
    void readChunks();
    void readEnded();
    void deliver(QByteArray head);
    void finish(std::exception_ptr error);
    std::stop_callback<std::function<void()>> cancelOnStop(const std::stop_token &stop);

    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_connection;
    std::optional<AsyncResult<QByteArray>> m_receiveSlot;
    std::optional<AsyncResult<std::monostate>> m_sendSlot;
    std::optional<QByteArray> m_pendingRequest;
    QByteArray m_requestBuffer;
    std::exception_ptr m_terminalError;
    bool m_didStart = false;
    bool m_isCancelled = false;
    bool m_headDone = false;
};
