/*
 * Emulates the streaming speech service over a real WebSocket on loopback. A plain QTcpServer
 * takes each connection first, so it can be refused with a handwritten HTTP reply, parked until
 * holdUpgrades(false), or handed to QWebSocketServer. Every connection, refused or upgraded, gets
 * a Connection record whose index the socket's handlers capture. Binary frames are logged and may
 * trigger a scripted reply. The close-stream text triggers the close replies and the configured
 * ending. send, sendBinary, dropConnection and close act on the newest open socket.
 */
#include "FakeSpeechToTextServer.h"

#include "TestSupport.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Compared byte for byte with each incoming text, so only this exact spelling counts as
// close-stream.
const QByteArray kCloseStream = QByteArrayLiteral(R"({"type":"CloseStream"})");

// Only the statuses listed get their phrase; any other refusal goes out as "Error".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 429:
        return "Too Many Requests";
    default:
        return "Error";
    }
}

} // namespace

FakeSpeechToTextServer::FakeSpeechToTextServer(QObject *parent)
    : QObject(parent), m_tcp(new QTcpServer(this)),
      m_server(new QWebSocketServer(QStringLiteral("fake speech service"), QWebSocketServer::NonSecureMode, this))
{
    // Only the TCP server listens; the WebSocket server never does and gets its sockets through
    // handleConnection.
    m_tcp->listen(QHostAddress::LocalHost, 0);
    connect(m_tcp, &QTcpServer::newConnection, this, &FakeSpeechToTextServer::accept);
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeSpeechToTextServer::upgraded);
}

FakeSpeechToTextServer::~FakeSpeechToTextServer()
{
    // Disconnecting from this first keeps the disconnected handler from touching m_connections and
    // m_sockets while the object is being destroyed.
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
    }
}

QString FakeSpeechToTextServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_tcp->serverPort());
}

ServiceHosts FakeSpeechToTextServer::hosts(ServiceHosts base) const
{
    base.speechToTextHost = host();
    return base;
}

QByteArray FakeSpeechToTextServer::sample(const QString &name)
{
    return TestSupport::readData(QStringLiteral("wire/deepgram/") + name);
}

QByteArray FakeSpeechToTextServer::results(const QString &transcript, double start, bool isFinal)
{
    QByteArray escaped = transcript.toUtf8();
    // Backslashes are escaped before quotes; the other order would double the backslash just added
    // for a quote. a"b becomes a\"b.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return R"({"type":"Results","channel_index":[0,1],"duration":1.0,"start":)" + QByteArray::number(start)
           + R"(,"is_final":)" + (isFinal ? "true" : "false")
           + R"(,"speech_final":false,"channel":{"alternatives":[{"transcript":")" + escaped
           + R"(","confidence":0.98,"words":[]}]}})";
}

void FakeSpeechToTextServer::setRepliesToAudio(QList<QByteArray> messages)
{
    // The list is moved into a mutable lambda, and each audio message takes one reply from it;
    // once empty, audio gets no answer. It replaces any earlier replier.
    m_audioReplier = [messages = std::move(messages)](double) mutable -> std::optional<QByteArray> {
        if (messages.isEmpty())
            return std::nullopt;
        return messages.takeFirst();
    };
}

void FakeSpeechToTextServer::refuseUpgrades(int status, QByteArray body)
{
    // Status 0 turns refusal off; the setting applies to connections accepted from then on.
    m_refusalStatus = status;
    m_refusalBody = std::move(body);
}

void FakeSpeechToTextServer::holdUpgrades(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    // Releasing hands every parked socket to the WebSocket server in arrival order, and m_held is
    // emptied first.
    for (QTcpSocket *socket : std::exchange(m_held, {}))
        m_server->handleConnection(socket);
}

void FakeSpeechToTextServer::accept()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        // Refusal is checked before holding, so it wins when both are set.
        if (m_refusalStatus != 0) {
            refuse(socket);
        } else if (m_hold) {
            m_held.append(socket);
            // A held socket the client closes is dropped from the list, so a later release does
            // not hand it over.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { m_held.removeOne(socket); });
        } else {
            m_server->handleConnection(socket);
        }
    }
}

void FakeSpeechToTextServer::refuse(QTcpSocket *socket)
{
    // The shared buffer lets the handler collect partial reads across readyRead calls until the
    // header block ends.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Connection connection;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // No upgrade takes place, so the URL is rebuilt from the request target. Header names are
        // matched case-insensitively by lowering the line.
        connection.url = QUrl(QStringLiteral("ws://") + host() + QString::fromLatin1(requestLine.value(1)));
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("authorization:"))
                connection.authorization = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // Recorded as never upgraded and already disconnected.
        connection.disconnected = true;
        m_connections.append(connection);
        socket->write("HTTP/1.1 " + QByteArray::number(m_refusalStatus) + ' ' + reasonPhrase(m_refusalStatus)
                      + "\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(m_refusalBody.size()) + "\r\nConnection: close\r\n\r\n" + m_refusalBody);
        // disconnectFromHost sends what was written before closing; the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeSpeechToTextServer::upgraded()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // m_connections is only appended to, so this index keeps pointing at the connection's
        // record.
        const qsizetype index = m_connections.size();
        Connection connection;
        connection.url = socket->requestUrl();
        connection.authorization = socket->request().rawHeader("Authorization");
        connection.upgraded = true;
        m_connections.append(connection);
        m_sockets.append(socket);

        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket, index](const QByteArray &message) {
            Connection &connection = m_connections[index];
            connection.audio.append(message);
            connection.audioBytes += message.size();
            if (!m_audioReplier)
                return;
            // At 16-bit mono and 16 kHz, audio is 32000 bytes a second: after 64000 bytes the
            // replier gets 2.0.
            if (const std::optional<QByteArray> reply = m_audioReplier(double(connection.audioBytes) / 32000))
                socket->sendTextMessage(QString::fromUtf8(*reply));
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, index](const QString &message) {
            m_connections[index].texts.append(message.toUtf8());
            // Every text is recorded, but only the exact close-stream message goes on to the
            // replies and the ending.
            if (message.toUtf8() != kCloseStream)
                return;
            for (const QByteArray &reply : std::as_const(m_closeReplies))
                socket->sendTextMessage(QString::fromUtf8(reply));
            switch (m_ending) {
            case Ending::closeNormally:
                socket->close(QWebSocketProtocol::CloseCodeNormal);
                break;
            case Ending::drop:
                // Flushing pushes the close replies out before the abort breaks the connection.
                socket->flush();
                socket->abort();
                break;
            case Ending::ignore:
                break;
            }
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, index] {
            m_connections[index].disconnected = true;
            // Once removed, newest() falls back to the previous socket that is still open.
            m_sockets.removeOne(socket);
            socket->deleteLater();
        });
    }
}

QWebSocket *FakeSpeechToTextServer::newest() const
{
    // When no socket is open this is null, and the send helpers do nothing.
    return m_sockets.isEmpty() ? nullptr : m_sockets.last();
}

void FakeSpeechToTextServer::send(const QByteArray &message)
{
    if (QWebSocket *socket = newest())
        socket->sendTextMessage(QString::fromUtf8(message));
}

void FakeSpeechToTextServer::sendBinary(const QByteArray &message)
{
    if (QWebSocket *socket = newest())
        socket->sendBinaryMessage(message);
}

void FakeSpeechToTextServer::dropConnection()
{
    if (QWebSocket *socket = newest())
        socket->abort();
}

void FakeSpeechToTextServer::close(QWebSocketProtocol::CloseCode code)
{
    if (QWebSocket *socket = newest())
        socket->close(code);
}

qsizetype FakeSpeechToTextServer::audioBytes() const
{
    qsizetype total = 0;
    // Refused connections are included, with 0 bytes each.
    for (const Connection &connection : m_connections)
        total += connection.audioBytes;
    return total;
}
