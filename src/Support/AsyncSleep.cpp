/*
 * Sleeps by settling a shared AsyncResult from a single-shot timer and awaiting it with the stop
 * token.
 */
#include "Support/AsyncSleep.h"

#include "Support/AsyncResult.h"

#include <QTimer>

#include <variant>

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::stop_token stop)
{
    throwIfCancelled(stop);
    AsyncResult<std::monostate> elapsed;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [elapsed]() mutable { elapsed.setValue({}); });
    // Negative durations clamp to zero.
    timer.start(std::max(duration, std::chrono::milliseconds(0)));
    co_await elapsed.wait(stop);
}
