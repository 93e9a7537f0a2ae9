#pragma once

#include "Platform/ServiceHosts.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QWebSocketProtocol>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The streaming speech-to-text service on 127.0.0.1 (a free port), speaking its wire format over
// a real WebSocket: it takes the audio and the close-stream message, answers with scripted
// messages (the recorded samples in tests/data/wire/deepgram), and can refuse the upgrade with an
// HTTP error, hold connections before the upgrade, ignore the close-stream message, drop the
// connection or close it.
//
//   FakeSpeechToTextServer speech;
//   ServiceHosts::setCurrent(speech.hosts());
//   speech.setRepliesToAudio({FakeSpeechToTextServer::sample("results-interim-no-type-docs.json")});
class FakeSpeechToTextServer : public QObject {
    Q_OBJECT

public:
    // What the service does once the close-stream message arrived and its replies went out.
    enum class Ending { closeNormally, ignore, drop };

    struct Connection {
        QUrl url;
        QByteArray authorization;
        QList<QByteArray> audio; // binary messages, in order
        qsizetype audioBytes = 0;
        QList<QByteArray> texts; // text messages, in order
        bool upgraded = false;
        bool disconnected = false;
    };

    explicit FakeSpeechToTextServer(QObject *parent = nullptr);
    ~FakeSpeechToTextServer() override;

    // "127.0.0.1:<port>"
    QString host() const;
    // The given hosts with the speech service pointing here.
    ServiceHosts hosts(ServiceHosts base = ServiceHosts::production()) const;

    // A recorded message of the service, by file name.
    static QByteArray sample(const QString &name);
    // A results message of the service's current shape.
    static QByteArray results(const QString &transcript, double start, bool isFinal);

    // Answers every upgrade request with this status and body instead (status 0: upgrade again).
    void refuseUpgrades(int status, QByteArray body = {});
    // Keeps new connections waiting before the upgrade until released.
    void holdUpgrades(bool hold);
    qsizetype heldUpgrades() const { return m_held.size(); }

    // Sent one by one, one after each audio message received, until they run out.
    void setRepliesToAudio(QList<QByteArray> messages);
    // Asked after each audio message with the seconds of audio the connection has received so far
    // (16-bit mono at 16 kHz); a message it gives is sent. Replaces the replies above.
    using AudioReplier = std::function<std::optional<QByteArray>(double receivedSeconds)>;
    void setAudioReplier(AudioReplier replier) { m_audioReplier = std::move(replier); }
    // Sent when the close-stream message arrives, before the ending.
    void setRepliesToCloseStream(QList<QByteArray> messages) { m_closeReplies = std::move(messages); }
    void setEnding(Ending ending) { m_ending = ending; }

    // On the newest upgraded connection, now.
    void send(const QByteArray &message);
    void sendBinary(const QByteArray &message);
    void dropConnection();
    void close(QWebSocketProtocol::CloseCode code);

    const QList<Connection> &connections() const { return m_connections; }
    // Audio bytes received on all connections.
    qsizetype audioBytes() const;

private:
    void accept();
    void refuse(QTcpSocket *socket);
    void upgraded();
    QWebSocket *newest() const;

    QTcpServer *m_tcp;
    QWebSocketServer *m_server;
    QList<QWebSocket *> m_sockets;
    QList<QTcpSocket *> m_held;
    QList<Connection> m_connections;
    AudioReplier m_audioReplier;
    QList<QByteArray> m_closeReplies;
    Ending m_ending = Ending::closeNormally;
    int m_refusalStatus = 0;
    QByteArray m_refusalBody;
    bool m_hold = false;
};
