#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

// Measures the wait for the browser's redirect.
class OAuthTimeoutClock {
public:
    virtual ~OAuthTimeoutClock() = default;
    // Returns when the duration has passed; throws CancellationError when stopped.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The program's clock: a timer on the monotonic clock.
class ContinuousOAuthTimeoutClock final : public OAuthTimeoutClock {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
};
