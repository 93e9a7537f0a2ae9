#pragma once

#include <coroutine>
#include <functional>
#include <memory>

class QObject;

// Runs work later on the event loop of the thread that made the context, never inside the
// caller. post() and resumeLater() may be called from any thread; work still waiting when the
// context goes is dropped. The context may be destroyed on any thread.
class EventLoopContext {
public:
    EventLoopContext();
    ~EventLoopContext();
    EventLoopContext(const EventLoopContext &) = delete;
    EventLoopContext &operator=(const EventLoopContext &) = delete;

    void post(std::function<void()> work) const;
    void resumeLater(std::coroutine_handle<> handle) const;

private:
    QObject *m_context;
};
