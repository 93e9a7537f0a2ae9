#include "Support/AsyncGate.h"

#include "Support/SorvelError.h"

#include <algorithm>

AsyncGate::AsyncGate() = default;

AsyncGate::~AsyncGate()
{
    // Waiters still queued are never resumed now. Their stop callbacks point at this gate and
    // must not reach it once it is gone (their owner may request a stop much later).
    std::deque<std::shared_ptr<Waiter>> orphans;
    {
        std::lock_guard lock(m_mutex);
        orphans.swap(m_queue);
    }
    for (const std::shared_ptr<Waiter> &waiter : orphans)
        waiter->onStop.reset();
}

bool AsyncGate::AcquireAwaiter::await_ready()
{
    if (m_stop.stop_requested()) {
        m_cancelledBeforeWaiting = true;
        return true;
    }
    std::lock_guard lock(m_gate.m_mutex);
    if (!m_gate.m_held && m_gate.m_queue.empty()) {
        m_gate.m_held = true;
        return true;
    }
    return false;
}

bool AsyncGate::AcquireAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_waiter = std::make_shared<Waiter>();
    m_waiter->handle = handle;
    {
        std::lock_guard lock(m_gate.m_mutex);
        if (!m_gate.m_held && m_gate.m_queue.empty()) {
            m_gate.m_held = true;
            m_waiter.reset();
            return false;
        }
        m_gate.m_queue.push_back(m_waiter);
    }
    if (m_stop.stop_possible()) {
        // Constructed outside the lock: a token that is already stopped runs the callback here.
        AsyncGate *gate = &m_gate;
        std::weak_ptr<Waiter> weak = m_waiter;
        m_waiter->onStop.emplace(m_stop, std::function<void()>([gate, weak] {
                                     if (auto waiter = weak.lock())
                                         gate->cancel(waiter);
                                 }));
    }
    return true;
}

void AsyncGate::AcquireAwaiter::await_resume()
{
    if (m_waiter)
        m_waiter->onStop.reset();
    if (m_cancelledBeforeWaiting || (m_waiter && m_waiter->cancelled))
        throw CancellationError(CancellationError::Reason::taskCancelled);
}

AsyncGate::Holder &AsyncGate::Holder::operator=(Holder &&other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void AsyncGate::Holder::release()
{
    if (m_gate)
        std::exchange(m_gate, nullptr)->release();
}

bool AsyncGate::tryAcquire()
{
    std::lock_guard lock(m_mutex);
    if (m_held || !m_queue.empty())
        return false;
    m_held = true;
    return true;
}

void AsyncGate::release()
{
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            m_held = false;
            return;
        }
        next = m_queue.front();
        m_queue.pop_front();
    }
    // The waiter holds the gate now, so a stop can no longer take it back; detach the callback
    // here (outside the lock, which the callback takes) rather than on resumption, which never
    // comes when the gate is destroyed first.
    next->onStop.reset();
    m_loop.resumeLater(next->handle);
}

void AsyncGate::cancel(const std::shared_ptr<Waiter> &waiter)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_queue.begin(), m_queue.end(), waiter);
        if (it == m_queue.end())
            return; // already handed the gate
        m_queue.erase(it);
        waiter->cancelled = true;
    }
    m_loop.resumeLater(waiter->handle);
}

bool AsyncGate::isHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

qsizetype AsyncGate::waiterCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<qsizetype>(m_queue.size());
}
