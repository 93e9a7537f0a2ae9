#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a job on the pool and resumes the awaiting coroutine on its own thread with the job's
// answer, or rethrows the job's exception there. The job must work on values it owns.
//
// The future's own copy of the answer is dropped at once: it would live as long as the pool's
// task, and a copy of (say) an event list kept that long would make the next in-place change of
// that list copy all of it.
template <typename Job>
auto runOnPool(QThreadPool *pool, Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
{
    using T = std::invoke_result_t<Job &>;
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(pool, [job = std::move(job)]() mutable {
        Outcome outcome;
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
    Outcome outcome = co_await future;
    future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}

// Hands a large value (a document tree, a listing) to the pool to be freed there: freeing many
// small allocations on the UI thread takes as long as making them did.
template <typename T>
void releaseInBackground(QThreadPool *pool, T value)
{
    pool->start([held = std::move(value)]() mutable { const T gone = std::move(held); });
}

// Runs jobs one at a time, in the order they were handed in, on a thread of its own, so blocking
// work (files, SQLite, a sound server's setup) stays off the caller's thread. The awaiting
// coroutine gets the job's value or its exception. The destructor waits for the jobs handed in.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    // Nothing of the executor is touched after the job is handed in: its owner may be gone by the
    // time the caller resumes.
    template <typename Job>
    auto run(Job job) -> QCoro::Task<decltype(job())>
    {
        return runOnPool(m_pool.get(), std::move(job));
    }

    // Hands in a job that nobody awaits; it runs after the jobs handed in before it. It must not
    // throw.
    void post(std::function<void()> job);

    // Blocks until every job handed in so far has finished. Never from inside a job.
    void waitForDone();

private:
    std::unique_ptr<QThreadPool> m_pool;
};
