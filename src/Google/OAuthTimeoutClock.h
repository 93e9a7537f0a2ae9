#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <stop_token>

// Measures the wait for the browser's redirect.
class OAuthTimeoutClock {
public:
    virtual ~OAuthTimeoutClock() = default;
    // Returns when the duration has passed; throws CancellationError when stopped.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The program's clock. It keeps counting while the computer is suspended: timers run on a clock
// that stops during suspend, so the wait is cut into short timer slices and each slice reads a
// clock that does not stop (CLOCK_BOOTTIME on Linux).
class ContinuousOAuthTimeoutClock final : public OAuthTimeoutClock {
public:
    using Now = std::function<std::chrono::nanoseconds()>;

    static constexpr std::chrono::milliseconds kDefaultSlice{1000};

    // now and slice are for tests; empty now means continuousNow().
    explicit ContinuousOAuthTimeoutClock(Now now = {}, std::chrono::milliseconds slice = kDefaultSlice);

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop) override;

    // Time since an arbitrary fixed point, including time spent suspended.
    static std::chrono::nanoseconds continuousNow();

private:
    Now m_now;
    std::chrono::milliseconds m_slice;
};
