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
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received.append(m_socket.readAll()); });
    const auto onConnected = QObject::connect(&m_socket, &QTcpSocket::connected, [&connected] { connected = true; });
    const auto onError = QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [&failed] { failed = true; });
    m_socket.connectToHost(address, port);
    TestSupport::spinUntil([&] { return connected || failed; }, std::chrono::seconds(5));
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

QCoro::Task<bool> FakeAuthorizationBrowser::open(QUrl url)
{
    opened.append(url);
    if (!opens)
        co_return false;
    if (followsRedirect)
        m_visit.emplace(run(url, tamper, visit)); // goes on while the sign-in waits, like a real browser
    co_return true;
}

QCoro::Task<void> FakeAuthorizationBrowser::run(QUrl url, std::function<QUrl(const QUrl &)> tamper,
                                                std::shared_ptr<Visit> visit)
{
    try {
        QtHTTPTransport transport;
        HTTPRequest request;
        request.url = url;
        const HTTPResponse authorization = co_await transport.data(request);
        if (authorization.statusCode == 302) {
            visit->redirect = QUrl::fromEncoded(authorization.header("Location"), QUrl::StrictMode);
            if (tamper)
                visit->redirect = tamper(visit->redirect);
            request.url = visit->redirect;
            const HTTPResponse callback = co_await transport.data(request);
            visit->pageStatus = callback.statusCode;
            visit->page = callback.body;
        }
    } catch (...) {
        visit->pageStatus = -1;
    }
    visit->finished = true;
}

} // namespace GoogleTestDoubles
