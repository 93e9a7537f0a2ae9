#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>

// Runs a job on the pool and resumes the awaiting coroutine on its own thread with the job's
// answer, or rethrows the job's exception there. The job must work on values it owns: nothing of
// the caller may be touched from the pool's thread. Include only from .cpp files.
//
// Pass a named job (std::move(job)), never a lambda written inside the co_await: g++ 12 destroys
// such a temporary twice, which releases its captured values under the caller's feet.
template <typename Job>
auto runInBackground(QThreadPool *pool, Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
{
    using T = std::invoke_result_t<Job &>;
    // The answer is held once and moved out: the future keeps its copy of the Outcome as long as
    // its worker's task lives, and a copy of (say) an event list kept that long would make the
    // next in-place change of the list copy all of it.
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::shared_ptr<T>> value{};
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(pool, [job = std::move(job)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<T>)
                job();
            else
                outcome.value = std::make_shared<T>(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}
