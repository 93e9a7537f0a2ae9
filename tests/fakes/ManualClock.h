#pragma once

#include "Support/Date.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

// A clock and a sleeper that move only when the test says so:
//
//   ManualClock clock(Date(700000000));
//   deps.now = clock.nowFunction();
//   deps.sleep = clock.sleepFunction();
//   clock.advance(1);   // ends the sleeps that are due (their waiters resume from the event loop)
//
// A sleep whose stop token fires ends with CancellationError.
class ManualClock {
public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;

    explicit ManualClock(Date start)
        : m_state(std::make_shared<State>())
    {
        m_state->now = start;
    }

    Date now() const { return m_state->now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, std::stop_token stop);
    // Moves the clock forward in steps through every sleep deadline on the way, letting the
    // woken tasks run (and start new sleeps) at each step.
    void advance(double seconds);
    // Sleeps still waiting (cancelled ones not counted), and how long each asked for.
    std::vector<std::chrono::milliseconds> pendingSleeps() const;

    // Lets the event loop run the work that is ready (woken tasks and what they started).
    static void settle();

    std::function<Date()> nowFunction() const;
    Sleep sleepFunction() const;

private:
    struct Sleeper;
    struct State {
        Date now;
        std::vector<std::shared_ptr<Sleeper>> sleepers;
    };
    static QCoro::Task<void> sleepOn(
        std::shared_ptr<State> state, std::chrono::milliseconds duration, std::stop_token stop);

    std::shared_ptr<State> m_state;
};
