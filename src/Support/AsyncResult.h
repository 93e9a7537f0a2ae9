#pragma once

#include "Support/EventLoopContext.h"
#include "Support/SorvelError.h"

#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

// The part of AsyncResult that does not depend on the value type: the waiter list, settling,
// per-waiter cancellation and resumption on the owner thread's event loop.
class AsyncResultCore : public std::enable_shared_from_this<AsyncResultCore> {
public:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool cancelled = false;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };

    AsyncResultCore();
    ~AsyncResultCore();

    bool isSettled() const;
    // Marks the result as settled and resumes every waiter; false when it was settled already.
    bool settle(const std::function<void()> &store);

    // Registers a waiter; answers false when it must not suspend (settled, or already stopped).
    bool registerWaiter(const std::shared_ptr<Waiter> &waiter, const std::stop_token &stop);
    void cancel(const std::shared_ptr<Waiter> &waiter);

    std::function<void(qsizetype)> onJoin;
    std::function<void()> onCancel;

private:
    mutable std::mutex m_mutex;
    bool m_settled = false;
    qsizetype m_joined = 0;
    std::list<std::shared_ptr<Waiter>> m_waiters;
    EventLoopContext m_loop;
};

// A value or an error that is delivered once to every coroutine waiting for it:
//
//   AsyncResult<QString> result;
//   ... co_await result.wait(stop) ...      // in any number of coroutines
//   result.setValue(QStringLiteral("x"));   // or setError(); only the first call counts
//
// A waiter whose stop token fires leaves on its own with CancellationError; the others keep
// waiting. Waiters are resumed from the event loop of the thread that made the result, never from
// inside setValue()/setError(). Copies share one result.
template <typename T>
class AsyncResult {
    struct Storage {
        std::optional<T> value;
        std::exception_ptr error;
    };

public:
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<AsyncResultCore> core, std::shared_ptr<Storage> storage, std::stop_token stop)
            : m_core(std::move(core)), m_storage(std::move(storage)), m_stop(std::move(stop))
        {
        }

        bool await_ready() const { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            m_waiter = std::make_shared<AsyncResultCore::Waiter>();
            m_waiter->handle = handle;
            return m_core->registerWaiter(m_waiter, m_stop);
        }
        T await_resume()
        {
            m_waiter->onStop.reset();
            if (m_waiter->cancelled || !m_core->isSettled())
                throw CancellationError(CancellationError::Reason::taskCancelled);
            if (m_storage->error)
                std::rethrow_exception(m_storage->error);
            return *m_storage->value;
        }

    private:
        std::shared_ptr<AsyncResultCore> m_core;
        std::shared_ptr<Storage> m_storage;
        std::stop_token m_stop;
        std::shared_ptr<AsyncResultCore::Waiter> m_waiter;
    };

    AsyncResult() : m_core(std::make_shared<AsyncResultCore>()), m_storage(std::make_shared<Storage>()) {}

    bool isSettled() const { return m_core->isSettled(); }

    bool setValue(T value)
    {
        return m_core->settle([&] { m_storage->value = std::move(value); });
    }
    bool setError(std::exception_ptr error)
    {
        return m_core->settle([&] { m_storage->error = std::move(error); });
    }

    // The settled value; throws the stored error. Only after isSettled().
    T get() const
    {
        if (m_storage->error)
            std::rethrow_exception(m_storage->error);
        return *m_storage->value;
    }

    Awaiter wait(std::stop_token stop = {}) const { return Awaiter(m_core, m_storage, std::move(stop)); }

    // Observers: onJoin gets the number of waiters registered so far each time one registers;
    // onCancel runs each time a waiter leaves through its stop token.
    void setObservers(std::function<void(qsizetype)> onJoin, std::function<void()> onCancel)
    {
        m_core->onJoin = std::move(onJoin);
        m_core->onCancel = std::move(onCancel);
    }

private:
    std::shared_ptr<AsyncResultCore> m_core;
    std::shared_ptr<Storage> m_storage;
};
