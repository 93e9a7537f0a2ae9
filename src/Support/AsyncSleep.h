#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

// Waits for the duration on the current thread's event loop. Throws CancellationError as soon as
// the stop token fires (also when it has fired already).
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token stop = {});
