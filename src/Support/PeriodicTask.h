#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <stop_token>

// Runs one pass of work, then waits the interval, and again, until the stop token fires. The
// interval counts from the end of a pass, so passes never overlap. A cancelled wait, or a
// CancellationError out of a pass, ends the loop; work reports its other failures itself.
//   sleep: waits for the duration and throws CancellationError when the token fires.
QCoro::Task<void> repeatEvery(std::chrono::milliseconds interval,
                              std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)> sleep,
                              std::stop_token stop, std::function<QCoro::Task<void>()> work);
