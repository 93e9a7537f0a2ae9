#pragma once

#include "Support/EventLoopContext.h"

#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// A first-in, first-out hand-off of values from any thread to one coroutine on the thread that
// made the queue. At most `capacity` values wait; a value pushed while the queue is full is
// refused, never the ones already waiting. After finish() the consumer still receives every
// waiting value and then the end (no value). Copies share one queue.
//
//   AsyncBoundedQueue<QByteArray> queue(64);
//   queue.push(bytes);                         // any thread; PushResult::dropped when full
//   while (auto next = co_await queue.next())  // the owner thread, one consumer at a time
//       ...
template <typename T>
class AsyncBoundedQueue {
    struct State {
        explicit State(qsizetype capacity) : capacity(capacity) {}

        std::mutex mutex;
        std::deque<T> values;
        const qsizetype capacity;
        bool finished = false;
        std::coroutine_handle<> consumer;
        EventLoopContext loop;

        // Under the mutex: hands the waiting consumer back to its thread.
        void wakeConsumer()
        {
            if (consumer)
                loop.resumeLater(std::exchange(consumer, nullptr));
        }
    };

public:
    enum class PushResult { enqueued, dropped, finished };

    class NextAwaiter {
    public:
        explicit NextAwaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}

        bool await_ready() const
        {
            std::lock_guard lock(m_state->mutex);
            return !m_state->values.empty() || m_state->finished;
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->values.empty() || m_state->finished)
                return false;
            m_state->consumer = handle;
            return true;
        }
        std::optional<T> await_resume()
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->values.empty())
                return std::nullopt;
            std::optional<T> value(std::move(m_state->values.front()));
            m_state->values.pop_front();
            return value;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    explicit AsyncBoundedQueue(qsizetype capacity) : m_state(std::make_shared<State>(capacity)) {}

    PushResult push(T value) const
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished)
            return PushResult::finished;
        if (qsizetype(m_state->values.size()) >= m_state->capacity)
            return PushResult::dropped;
        m_state->values.push_back(std::move(value));
        m_state->wakeConsumer();
        return PushResult::enqueued;
    }

    void finish() const
    {
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
        m_state->wakeConsumer();
    }

    // The next value, or none once the queue is finished and drained.
    NextAwaiter next() const { return NextAwaiter(m_state); }

    qsizetype size() const
    {
        std::lock_guard lock(m_state->mutex);
        return qsizetype(m_state->values.size());
    }

private:
    std::shared_ptr<State> m_state;
};
