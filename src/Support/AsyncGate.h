#pragma once

#include "Support/EventLoopContext.h"

#include <QObject>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

// A FIFO gate for coroutines: one holder at a time, waiters served oldest first.
//
//   co_await gate.acquire(stop);   // throws CancellationError if stopped before it holds the gate
//   ... critical section ...
//   gate.release();                // hands the gate to the oldest waiter, or frees it
//
// A waiter cancelled through its stop token leaves the queue and throws CancellationError.
// While the gate passes from a releaser to the next waiter it stays held, so nobody can cut in.
// Waiters are resumed from the event loop of the thread that created the gate. Not re-entrant.
class AsyncGate {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool cancelled = false;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };

public:
    class AcquireAwaiter {
    public:
        AcquireAwaiter(AsyncGate &gate, std::stop_token stop) : m_gate(gate), m_stop(std::move(stop)) {}
        bool await_ready();
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume();

    private:
        AsyncGate &m_gate;
        std::stop_token m_stop;
        std::shared_ptr<Waiter> m_waiter;
        bool m_cancelledBeforeWaiting = false;
    };

    // Releases the gate when it goes out of scope, unless released or dismissed first.
    class Holder {
    public:
        explicit Holder(AsyncGate *gate = nullptr) : m_gate(gate) {}
        Holder(Holder &&other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Holder &operator=(Holder &&other) noexcept;
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;
        ~Holder() { release(); }

        void release();
        bool holds() const { return m_gate != nullptr; }

    private:
        AsyncGate *m_gate = nullptr;
    };

    AsyncGate();
    ~AsyncGate();
    AsyncGate(const AsyncGate &) = delete;
    AsyncGate &operator=(const AsyncGate &) = delete;

    AcquireAwaiter acquire(std::stop_token stop = {}) { return AcquireAwaiter(*this, std::move(stop)); }
    // Takes the gate only if it is free and nobody waits.
    bool tryAcquire();
    // Called exactly once for each successful acquire.
    void release();

    bool isHeld() const;
    qsizetype waiterCount() const;

private:
    void cancel(const std::shared_ptr<Waiter> &waiter);

    mutable std::mutex m_mutex;
    bool m_held = false;
    std::deque<std::shared_ptr<Waiter>> m_queue;
    EventLoopContext m_loop;
};
