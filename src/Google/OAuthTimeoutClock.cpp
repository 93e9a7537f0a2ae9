#include "Google/OAuthTimeoutClock.h"

#include "Support/AsyncSleep.h"

QCoro::Task<void> ContinuousOAuthTimeoutClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    co_await sleepFor(duration, std::move(stop));
}
