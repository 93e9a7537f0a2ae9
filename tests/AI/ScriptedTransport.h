#pragma once

#include "Platform/HTTPTransport.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <functional>
#include <vector>

// An HTTPTransport that answers from a script keyed by method and URL path, records every
// request, and can hold the replies of one path until the test releases them.
class ScriptedTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResponse(const HTTPRequest &)>;

    // Every request with this method and path gets the handler's reply.
    void on(const QByteArray &method, const QString &path, Handler handler)
    {
        m_routes.insert(key(method, path), std::move(handler));
    }
    void on(const QByteArray &method, const QString &path, int status, const QByteArray &body)
    {
        on(method, path, [status, body](const HTTPRequest &) { return HTTPResponse{status, {}, body}; });
    }
    // The request fails without a response.
    void failOn(const QByteArray &method, const QString &path, HTTPTransportError::Kind kind)
    {
        on(method, path, [kind](const HTTPRequest &) -> HTTPResponse { throw HTTPTransportError(kind); });
    }

    // Requests to the path wait (after being logged) until release().
    void hold(const QString &path) { m_held = path; }
    void release()
    {
        m_held.clear();
        for (auto handle : std::exchange(m_waiters, {}))
            QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    QList<HTTPRequest> log;

    qsizetype count(const QString &path) const
    {
        return std::count_if(log.begin(), log.end(), [&](const HTTPRequest &r) { return r.url.path() == path; });
    }
    const HTTPRequest *last(const QString &path) const
    {
        for (auto it = log.crbegin(); it != log.crend(); ++it)
            if (it->url.path() == path)
                return &*it;
        return nullptr;
    }

    QCoro::Task<HTTPResponse> data(HTTPRequest request, std::stop_token stop) override
    {
        throwIfCancelled(stop);
        log.append(request);
        if (!m_held.isEmpty() && request.url.path() == m_held)
            co_await HoldAwaiter{this};
        const auto it = m_routes.constFind(key(request.method, request.url.path()));
        if (it == m_routes.cend())
            throw HTTPTransportError(HTTPTransportError::Kind::connectionFailed, QStringLiteral("unscripted"));
        co_return (*it)(request);
    }

private:
    struct HoldAwaiter {
        ScriptedTransport *transport;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { transport->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QString key(const QByteArray &method, const QString &path) { return QString::fromLatin1(method) + u' ' + path; }

    QHash<QString, Handler> m_routes;
    QString m_held;
    std::vector<std::coroutine_handle<>> m_waiters;
};
