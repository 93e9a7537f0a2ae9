/*
 * Repeats the work pass and then the sleep until the stop token fires. The token is checked before
 * each pass and after each pass, and a CancellationError from either the pass or the sleep ends
 * the task without error.
 */
#include "Support/PeriodicTask.h"

#include "Support/SorvelError.h"

QCoro::Task<void> repeatEvery(std::chrono::milliseconds interval,
                              std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)> sleep,
                              std::stop_token stop, std::function<QCoro::Task<void>()> work)
{
    while (!stop.stop_requested()) {
        try {
            co_await work();
        } catch (const CancellationError &) {
            co_return;
        }
        // Checked again so that a stop requested during the pass skips the sleep.
        if (stop.stop_requested())
            co_return;
        try {
            co_await sleep(interval, stop);
        } catch (const CancellationError &) {
            co_return;
        }
    }
}
