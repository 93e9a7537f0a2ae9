#pragma once

// A loopback fake server on a thread of its own, with its own event loop, so that its serving is
// not counted as the program's work on the UI thread. Everything that touches the server goes
// through call(), which runs on the server's thread and waits for it.
//
//   ServerThread<FakeCloudServer> cloud;
//   cloud.call([](FakeCloudServer &server) { server.setPageSize(200); });
//   const QString endpoint = cloud.call([](FakeCloudServer &server) { return server.endpoint(); });

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template <typename Server>
class ServerThread {
public:
    template <typename... Args>
    explicit ServerThread(Args &&...args)
    {
        m_thread.setObjectName(QStringLiteral("fake server"));
        m_context.moveToThread(&m_thread);
        // Made and ended on its own thread: its sockets belong to that thread's event loop.
        QObject::connect(&m_thread, &QThread::finished, &m_context, [this] { m_server.reset(); },
                         Qt::DirectConnection);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [&] { m_server = std::make_unique<Server>(std::forward<Args>(args)...); },
            Qt::BlockingQueuedConnection);
    }

    ~ServerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    template <typename F>
    auto call(F f) -> std::invoke_result_t<F &, Server &>
    {
        using T = std::invoke_result_t<F &, Server &>;
        if constexpr (std::is_void_v<T>) {
            QMetaObject::invokeMethod(&m_context, [&] { f(*m_server); }, Qt::BlockingQueuedConnection);
        } else {
            std::optional<T> result;
            QMetaObject::invokeMethod(&m_context, [&] { result.emplace(f(*m_server)); }, Qt::BlockingQueuedConnection);
            return std::move(*result);
        }
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<Server> m_server;
};
