#include "Platform/QtHTTPTransport.h"

#include "Support/AsyncSleep.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Keeps no cookie: each request stands on its own.
class DiscardingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QThreadStorage<QNetworkAccessManager *> &sharedManagers()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    return managers;
}

// Left to the application's thread-data cleanup, the main thread's manager would be deleted after
// the application object: its destructor waits for its HTTP thread, whose events then reach an
// application that is gone (a crash at exit). Post routines run while the application still exists.
void releaseMainThreadManager()
{
    if (sharedManagers().hasLocalData())
        sharedManagers().setLocalData(nullptr); // deletes the manager
}

// The most a reply's announced length reserves when the request sets no limit.
constexpr qint64 kMaxReservedBody = 64 * 1024 * 1024;
// What one step of the thread copies out of a reply: well under a millisecond of work.
constexpr qint64 kBodySlice = 128 * 1024;

// Appends at most one slice of what the reply holds to the body; true when more is left.
bool takeSlice(QNetworkReply &reply, QByteArray &body)
{
    const qint64 wanted = std::min(reply.bytesAvailable(), kBodySlice);
    if (wanted <= 0)
        return false;
    const qsizetype start = body.size();
    body.resize(start + wanted);
    const qint64 taken = reply.read(body.data() + start, wanted);
    body.resize(start + std::max<qint64>(taken, 0));
    return taken > 0 && reply.bytesAvailable() > 0;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        // The handlers that live as long as the reply hold the waiting frame's locals, which go
        // away with it.
        QObject::disconnect(reply, nullptr, reply, nullptr);
        reply->deleteLater();
    }
};

} // namespace

QString HTTPTransportError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::invalidResponse:
        return QStringLiteral("The server returned an invalid HTTP response.");
    // Network failures read like the system's own messages in the Japanese interface; Qt's
    // English error string stays in detail() for the log.
    case Kind::timedOut:
        return QStringLiteral("要求がタイムアウトになりました。");
    case Kind::responseTooLarge:
        return QStringLiteral("サーバからの応答が大きすぎます。");
    case Kind::connectionFailed:
        break;
    }
    return QStringLiteral("サーバに接続できませんでした。");
}

void HTTPRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return sameName(h.first, name); });
    headers.append({name, value});
}

QByteArray HTTPRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

QByteArray HTTPResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

QtHTTPTransport::QtHTTPTransport(QNetworkAccessManager *manager) : m_manager(manager ? manager : sharedManager()) {}

QNetworkAccessManager *QtHTTPTransport::sharedManager()
{
    QThreadStorage<QNetworkAccessManager *> &managers = sharedManagers();
    if (!managers.hasLocalData() || !managers.localData()) {
        auto *manager = new QNetworkAccessManager();
        manager->setCookieJar(new DiscardingCookieJar(manager));
        manager->setCache(nullptr);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setAutoDeleteReplies(false);
        managers.setLocalData(manager);
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            qAddPostRoutine(releaseMainThreadManager);
    }
    return managers.localData();
}

QCoro::Task<HTTPResponse> QtHTTPTransport::data(HTTPRequest request, std::stop_token stop)
{
    throwIfCancelled(stop);
    if (!m_manager)
        throw HTTPTransportError(HTTPTransportError::Kind::connectionFailed);

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        request.body.isEmpty() && (request.method == "GET" || request.method == "DELETE")
            ? m_manager->sendCustomRequest(networkRequest, request.method)
            : m_manager->sendCustomRequest(networkRequest, request.method, request.body));

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    deadline.start(request.timeout);

    // Stop reading as soon as the announced or received size passes the limit, so a hostile
    // server cannot make us buffer without end.
    bool tooLarge = false;
    if (request.maxResponseBytes > 0) {
        const qint64 limit = request.maxResponseBytes;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [&tooLarge, limit, r = reply.get()](qint64 received, qint64 total) {
                             if (!tooLarge && (received > limit || total > limit)) {
                                 tooLarge = true;
                                 r->abort();
                             }
                         });
    }

    // The body is copied out of the reply a slice at a time: one slice whenever data arrives, the
    // rest once the reply is complete, a slice per turn of the event loop.
    QByteArray body;
    const qint64 reserveAtMost = request.maxResponseBytes > 0 ? request.maxResponseBytes : kMaxReservedBody;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, reserveAtMost, r = reply.get()] {
        if (body.capacity() == 0) {
            bool announced = false;
            const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
            if (announced && length > 0)
                body.reserve(std::min(length, reserveAtMost));
        }
        takeSlice(*r, body);
    });

    QPointer<QNetworkReply> guard = reply.get();
    std::stop_callback onStop(stop, [guard] {
        QMetaObject::invokeMethod(
            guard.data(), [guard] { if (guard) guard->abort(); }, Qt::QueuedConnection);
    });

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    deadline.stop();

    if (stop.stop_requested())
        throw CancellationError();
    if (timedOut)
        throw HTTPTransportError(HTTPTransportError::Kind::timedOut);
    if (tooLarge)
        throw HTTPTransportError(HTTPTransportError::Kind::responseTooLarge);
    // An aborted reply is closed and holds nothing more.
    while (reply->isOpen() && takeSlice(*reply, body)) {
        if (request.maxResponseBytes > 0 && body.size() > request.maxResponseBytes)
            break;
        co_await sleepFor(std::chrono::milliseconds(0), stop);
    }
    if (request.maxResponseBytes > 0 && body.size() > request.maxResponseBytes)
        throw HTTPTransportError(HTTPTransportError::Kind::responseTooLarge);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::NoError)
            throw HTTPTransportError(HTTPTransportError::Kind::invalidResponse);
        throw HTTPTransportError(HTTPTransportError::Kind::connectionFailed, reply->errorString());
    }

    HTTPResponse response;
    response.statusCode = status.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = std::move(body);
    co_return response;
}
