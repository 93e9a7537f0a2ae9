#pragma once

#include "Support/SerialExecutor.h"

// Runs a job on the pool and resumes the awaiting coroutine on its own thread with the job's
// answer, or rethrows the job's exception there (see runOnPool). The job must work on values it
// owns: nothing of the caller may be touched from the pool's thread. Include only from .cpp files.
//
// Pass a named job (std::move(job)), never a lambda written inside the co_await: g++ 12 destroys
// such a temporary twice, which releases its captured values under the caller's feet.
template <typename Job>
auto runInBackground(QThreadPool *pool, Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
{
    return runOnPool(pool, std::move(job));
}
