#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A scriptable HTTP/1.1 server on 127.0.0.1 (a free port) for tests. It speaks just enough HTTP
// for QNetworkAccessManager: Content-Length bodies, keep-alive, one request at a time per
// connection.
//
//   FakeHttpServer server;
//   server.on("GET", "/v1/state", [](const FakeHttpServer::Request &r) {
//       return FakeHttpServer::Reply::json(200, R"({"ok":true})");
//   });
//   server.enqueue("GET", "/v1/state", FakeHttpServer::Reply{503});   // served once, first
//   ... server.baseUrl() ... server.requests() ...
//
// Routing order: queued one-shot replies for (method, path), then the exact handler for
// (method, path), then the longest prefix handler, then the fallback (404 by default).
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path;          // decoded path, without the query
        QByteArray rawTarget;  // the request target exactly as sent
        QUrlQuery query;
        Headers headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        Headers headers;
        QByteArray body;
        // Wait this long before answering (for cancellation and timeout tests).
        std::chrono::milliseconds delay{0};
        // Close the connection instead of answering.
        bool dropConnection = false;

        static Reply json(int status, const QByteArray &body);
        static Reply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
        static Reply redirect(int status, const QByteArray &location);
    };

    using Handler = std::function<Reply(const Request &)>;

    // port 0 takes any free port.
    explicit FakeHttpServer(QObject *parent = nullptr, quint16 port = 0);
    ~FakeHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    QUrl url(const QString &pathAndQuery) const;

    void on(const QByteArray &method, const QString &path, Handler handler);
    void onPrefix(const QByteArray &method, const QString &pathPrefix, Handler handler);
    void enqueue(const QByteArray &method, const QString &path, Reply reply);
    void setFallback(Handler handler);

    // Every request received, in order.
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    Reply route(const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QPair<QByteArray, QString>, Handler> m_exact;
    QList<std::tuple<QByteArray, QString, Handler>> m_prefixes;
    QHash<QPair<QByteArray, QString>, QList<Reply>> m_queued;
    Handler m_fallback;
    QList<Request> m_requests;
};
