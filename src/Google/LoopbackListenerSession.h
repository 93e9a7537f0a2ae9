#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <QCoroTask>

#include <stop_token>

// A one-shot HTTP endpoint on 127.0.0.1: one connection, one request head, one reply. A stop
// requested on start() or receive() cancels the whole session.
class LoopbackListenerSession {
public:
    virtual ~LoopbackListenerSession() = default;

    // Starts listening; answers the port the system picked. Only once per session.
    virtual QCoro::Task<quint16> start(std::stop_token stop = {}) = 0;
    // The bytes of the first connection's request head, up to and including the empty line (and
    // whatever arrived with it).
    virtual QCoro::Task<QByteArray> receive(std::stop_token stop = {}) = 0;
    // Writes the reply on the connection; does not close it.
    virtual QCoro::Task<void> sendResponse(QByteArray bytes) = 0;
    // Closes the listener and the connection (gracefully, so a reply already sent still arrives)
    // and fails a waiting start() or receive() with CancellationError. Never fails; repeatable.
    virtual void cancel() = 0;
};
