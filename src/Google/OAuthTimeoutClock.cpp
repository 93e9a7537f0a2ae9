/*
 * Implements the continuous wait: the deadline is read from a clock that keeps running through
 * suspend. The wait is then made of timer sleeps of at most one slice each, and that clock is read
 * again after every slice, so time spent suspended still counts toward the deadline.
 */
#include "Google/OAuthTimeoutClock.h"

#include "Support/AsyncSleep.h"
#include "Support/SorvelError.h"

#include <algorithm>

#include <time.h>

// The slice is raised to at least 1 ms, so every pass of the sleep loop waits a positive time.
ContinuousOAuthTimeoutClock::ContinuousOAuthTimeoutClock(Now now, std::chrono::milliseconds slice)
    : m_now(now ? std::move(now) : Now(&ContinuousOAuthTimeoutClock::continuousNow)),
      m_slice(std::max(slice, std::chrono::milliseconds(1)))
{
}

std::chrono::nanoseconds ContinuousOAuthTimeoutClock::continuousNow()
{
#if defined(CLOCK_BOOTTIME)
    constexpr clockid_t clock = CLOCK_BOOTTIME;
#else
    // macOS: CLOCK_MONOTONIC goes on counting while the machine sleeps.
    constexpr clockid_t clock = CLOCK_MONOTONIC;
#endif
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QCoro::Task<void> ContinuousOAuthTimeoutClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    const Now now = m_now; // the clock object may go away while a slice runs
    const std::chrono::milliseconds slice = m_slice;
    // The deadline is fixed once. For 2500 ms with 1000 ms slices and no suspend, the loop sleeps
    // 1000, 1000 and then 500 ms. A 10-minute suspend makes the next reading pass the deadline,
    // and the wait returns.
    const std::chrono::nanoseconds deadline = now() + duration;
    throwIfCancelled(stop);
    for (;;) {
        // The remainder is rounded up, so 0.3 ms left becomes 1 ms rather than an early return.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
        if (remaining <= std::chrono::milliseconds(0))
            co_return;
        co_await sleepFor(std::min(remaining, slice), stop);
    }
}
