/*
 * Serves scripted HTTP/1.1 replies on the loopback interface. Each accepted socket gets a byte
 * buffer: readFrom appends incoming bytes and cuts off every complete request (headers up to a
 * blank line, then a Content-Length body). It records the request in m_requests, emits
 * requestReceived and asks route for a reply. send writes that reply, adding Content-Length when
 * it has none, or aborts the socket. Delayed replies go out from a single-shot timer that checks
 * the socket still exists.
 */
#include "FakeHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Codes not listed, such as 418, still go out with the generic phrase "Status", so any number can
// be sent.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    // Names match case-insensitively and the first match wins; a missing header gives an empty
    // array, the same as a header sent with an empty value.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(int status, const QByteArray &body)
{
    return Reply{status, {{"Content-Type", "application/json; charset=UTF-8"}}, body};
}

FakeHttpServer::Reply FakeHttpServer::Reply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    return Reply{status, {{"Content-Type", contentType}}, body};
}

FakeHttpServer::Reply FakeHttpServer::Reply::redirect(int status, const QByteArray &location)
{
    return Reply{status, {{"Location", location}}, {}};
}

FakeHttpServer::FakeHttpServer(QObject *parent, quint16 port) : QObject(parent), m_server(new QTcpServer(this))
{
    // Any request no handler or queued reply claims gets this JSON 404 until setFallback replaces
    // it.
    m_fallback = [](const Request &) { return Reply::json(404, R"({"error":"not found"})"); };
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
    // Binds only the loopback interface; with port 0 the system picks a free port, which port()
    // reads back.
    m_server->listen(QHostAddress::LocalHost, port);
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    // A second handler for the same method and path replaces the first.
    m_exact.insert({method, path}, std::move(handler));
}

void FakeHttpServer::onPrefix(const QByteArray &method, const QString &pathPrefix, Handler handler)
{
    // Kept in registration order; route only switches to a strictly longer prefix, so between
    // equal prefixes the first registered wins.
    m_prefixes.append({method, pathPrefix, std::move(handler)});
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, Reply reply)
{
    // operator[] creates the list on first use; replies for one key are served first in, first
    // out.
    m_queued[{method, path}].append(std::move(reply));
}

void FakeHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> out;
    for (const Request &r : m_requests)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

void FakeHttpServer::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer goes with its socket, so no buffer outlives it.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    // Loops because one read can hold several keep-alive requests back to back.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // Headers are still incomplete: the bytes stay in the buffer until the next readyRead.
        if (headerEnd < 0)
            return;
        // Splitting on '\n' and trimming each line also drops the '\r' of the CRLF endings.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.rawTarget = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // The body has not fully arrived, so nothing is consumed and the headers are parsed again
        // next time. With the header end at offset 100 and a length of 20, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, headerEnd + 4 + contentLength);

        // The target is only a path and query. Prefixing a scheme and host lets QUrl split them:
        // "/a%20b?x=1" gives path "/a b" and query x=1.
        const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request.rawTarget));
        request.path = target.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(target);
        // Recorded before routing, so a handler already sees this request in requests().
        m_requests.append(request);
        emit requestReceived(request);

        const Reply reply = route(request);
        // Later requests on the same connection keep being answered without waiting, so a delayed
        // reply can go out after them. The QPointer turns null if the socket was deleted after a
        // disconnect.
        if (reply.delay.count() > 0) {
            QPointer<QTcpSocket> guard = socket;
            QTimer::singleShot(reply.delay, this, [this, guard, reply] {
                if (guard)
                    send(guard, reply);
            });
        } else {
            send(socket, reply);
        }
    }
}

FakeHttpServer::Reply FakeHttpServer::route(const Request &request)
{
    const QPair<QByteArray, QString> key{request.method, request.path};
    auto queued = m_queued.find(key);
    // A drained queue stays in the hash as an empty list, so the check falls through to the
    // handlers.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    if (const auto it = m_exact.constFind(key); it != m_exact.cend())
        return (*it)(request);
    const Handler *best = nullptr;
    qsizetype bestLength = -1;
    // Longest prefix wins. For "/v1/state/x", the prefixes "/v1" and "/v1/state" both match, and
    // "/v1/state" (length 9) is chosen.
    for (const auto &[method, prefix, handler] : m_prefixes) {
        if (method == request.method && request.path.startsWith(prefix) && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    if (best)
        return (*best)(request);
    return m_fallback(request);
}

void FakeHttpServer::send(QTcpSocket *socket, const Reply &reply)
{
    if (reply.dropConnection) {
        // Nothing is written, so the client sees a broken connection instead of a status.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
}
