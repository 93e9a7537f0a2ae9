#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// A job's answer or its exception, carried back to the awaiting thread as a value.
template <typename T>
struct SerialExecutorOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct SerialExecutorOutcome<void> {
    std::exception_ptr error;
};

// Runs jobs one at a time, in the order they were handed in, on a thread of its own, so blocking
// work (files, SQLite, a sound server's setup) stays off the caller's thread. The awaiting
// coroutine gets the job's value or its exception. The destructor waits for the jobs handed in.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    template <typename Job>
    auto run(Job job) -> QCoro::Task<decltype(job())>
    {
        using T = decltype(job());
        QFuture<Outcome<T>> future = QtConcurrent::run(m_pool.get(), [job = std::move(job)]() mutable {
            Outcome<T> outcome;
            try {
                if constexpr (std::is_void_v<T>)
                    job();
                else
                    outcome.value.emplace(job());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        // Nothing of the executor is touched after this point: its owner may be gone by then.
        Outcome<T> outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*outcome.value);
    }

    // Blocks until every job handed in so far has finished. Never from inside a job.
    void waitForDone();

private:
    template <typename T>
    using Outcome = SerialExecutorOutcome<T>;

    std::unique_ptr<QThreadPool> m_pool;
};
