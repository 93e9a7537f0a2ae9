/*
 * Implements FakeBrowser's socket work: connectTo opens a real TCP connection, send and get write
 * request bytes, closeWriting half-closes, and waitForClose waits for the peer to hang up. Each
 * wait is bounded by a time limit.
 */
#include "GoogleTestDoubles.h"

#include "Platform/QtHTTPTransport.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <sys/socket.h>

namespace GoogleTestDoubles {

bool FakeBrowser::connectTo(quint16 port, const QHostAddress &address)
{
    bool connected = false;
    bool failed = false;
    // This reader stays connected for the socket's lifetime, so m_received gathers every reply
    // byte.
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received.append(m_socket.readAll()); });
    const auto onConnected = QObject::connect(&m_socket, &QTcpSocket::connected, [&connected] { connected = true; });
    const auto onError = QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [&failed] { failed = true; });
    m_socket.connectToHost(address, port);
    TestSupport::spinUntil([&] { return connected || failed; }, std::chrono::seconds(5));
    // These two connections capture locals by reference, so they must be dropped before those
    // locals go out of scope.
    QObject::disconnect(onConnected);
    QObject::disconnect(onError);
    return connected;
}

void FakeBrowser::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    TestSupport::spinUntil([this] { return m_socket.bytesToWrite() == 0; }, std::chrono::seconds(5));
    // Give the receiver a turn to read this piece on its own.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void FakeBrowser::get(const QString &target, quint16 port)
{
    send("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
         + "\r\nUser-Agent: FakeBrowser\r\n\r\n");
}

void FakeBrowser::closeWriting()
{
    ::shutdown(static_cast<int>(m_socket.socketDescriptor()), SHUT_WR);
}

bool FakeBrowser::waitForClose()
{
    const bool closed = TestSupport::spinUntil(
        [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(10));
    m_received.append(m_socket.readAll());
    return closed;
}

} // namespace GoogleTestDoubles
