/*
 * Holds the state that AsyncResult shares between copies: a mutex-guarded settled flag and a list
 * of suspended waiters. settle() stores the outcome and sets the flag under the lock, then hands
 * every waiter to the event loop context. registerWaiter() and cancel() add or remove one waiter.
 * Under the same lock, the flag and list membership decide whether settle() or cancel() resumes a
 * waiter, so each is resumed at most once.
 */
#include "Support/AsyncResult.h"

#include <algorithm>

AsyncResultCore::AsyncResultCore() = default;

AsyncResultCore::~AsyncResultCore() = default;

bool AsyncResultCore::isSettled() const
{
    std::lock_guard lock(m_mutex);
    return m_settled;
}

bool AsyncResultCore::settle(const std::function<void()> &store)
{
    std::list<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(m_mutex);
        if (m_settled)
            return false;
        store();
        m_settled = true;
        // Swapping empties m_waiters, so a later cancel() of any of these waiters sees the settled
        // flag and resumes nothing.
        waiters.swap(m_waiters);
    }
    for (const auto &waiter : waiters)
        m_loop.resumeLater(waiter->handle);
    return true;
}

bool AsyncResultCore::registerWaiter(const std::shared_ptr<Waiter> &waiter, const std::stop_token &stop)
{
    qsizetype joined = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_settled)
            return false;
        // A waiter whose token has already fired is marked cancelled without joining, so m_joined
        // counts only listed waiters.
        if (stop.stop_requested()) {
            waiter->cancelled = true;
        } else {
            m_waiters.push_back(waiter);
            joined = ++m_joined;
        }
    }
    // Observers run outside the lock, so they can call back into this core without blocking on
    // m_mutex.
    if (waiter->cancelled) {
        if (onCancel)
            onCancel();
        return false;
    }
    if (onJoin)
        onJoin(joined);
    if (stop.stop_possible()) {
        // Built outside the lock: a token stopped in the meantime runs the callback right here,
        // and cancel() only schedules the resumption, so suspending afterwards is still right.
        std::weak_ptr<AsyncResultCore> weakCore = weak_from_this();
        std::weak_ptr<Waiter> weakWaiter = waiter;
        // Weak captures let the core and waiter die first; the callback then does nothing.
        waiter->onStop.emplace(stop, std::function<void()>([weakCore, weakWaiter] {
                                   const auto core = weakCore.lock();
                                   const auto w = weakWaiter.lock();
                                   if (core && w)
                                       core->cancel(w);
                               }));
    }
    return true;
}

void AsyncResultCore::cancel(const std::shared_ptr<Waiter> &waiter)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_settled)
            return; // resumed with the result instead
        // A waiter that is no longer listed was already cancelled, so onCancel and the resumption
        // happen once per waiter.
        const auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
        if (it == m_waiters.end())
            return;
        m_waiters.erase(it);
        waiter->cancelled = true;
    }
    if (onCancel)
        onCancel();
    m_loop.resumeLater(waiter->handle);
}
