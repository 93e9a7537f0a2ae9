/*
 * Keeps fake time and pending sleeps in a State shared by pointer with every now and sleep
 * function handed out, so those functions keep working after the ManualClock itself is gone. A
 * sleep registers a Sleeper whose AsyncResult advance settles once the clock reaches its deadline,
 * and the second observer given to that result marks the sleeper cancelled. advance walks from
 * deadline to deadline and pumps the event loop between steps, so woken tasks can start new sleeps
 * that still fall within the same advance.
 */
#include "ManualClock.h"

#include "Support/AsyncResult.h"

#include <QCoreApplication>

#include <algorithm>

struct ManualClock::Sleeper {
    Date deadline;
    std::chrono::milliseconds duration;
    AsyncResult<bool> done;
    bool cancelled = false;
};

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    return sleepOn(m_state, duration, std::move(stop));
}

QCoro::Task<void> ManualClock::sleepOn(
    std::shared_ptr<State> state, std::chrono::milliseconds duration, std::stop_token stop)
{
    auto sleeper = std::make_shared<Sleeper>();
    // The duration is turned into seconds: 1500 ms puts the deadline 1.5 s after the current fake
    // time.
    sleeper->deadline = state->now.addingTimeInterval(static_cast<double>(duration.count()) / 1000.0);
    sleeper->duration = duration;
    // The observer captures only a weak pointer; a strong one, stored in the result that the
    // sleeper itself owns, would keep the sleeper alive in a cycle.
    std::weak_ptr<Sleeper> weak = sleeper;
    sleeper->done.setObservers({}, [weak] {
        if (auto s = weak.lock())
            s->cancelled = true;
    });
    state->sleepers.push_back(sleeper);
    co_await sleeper->done.wait(stop);
}

void ManualClock::advance(double seconds)
{
    const Date target = m_state->now.addingTimeInterval(seconds);
    for (;;) {
        settle();
        auto &sleepers = m_state->sleepers;
        // Settled and cancelled sleepers are dropped first, so the earliest deadline found below
        // always belongs to a sleep that is still waiting.
        std::erase_if(sleepers, [](const auto &s) { return s->cancelled || s->done.isSettled(); });
        const auto next = std::min_element(
            sleepers.begin(), sleepers.end(), [](const auto &a, const auto &b) { return a->deadline < b->deadline; });
        if (next == sleepers.end() || (*next)->deadline > target)
            break;
        // max keeps the clock from moving backwards when a deadline lies before the current time.
        m_state->now = std::max(m_state->now, (*next)->deadline);
        // Every sleeper due by the new time wakes in the same step: two 1 s sleeps both end when
        // advance(2) reaches 1 s.
        for (const auto &s : sleepers)
            if (s->deadline <= m_state->now)
                s->done.setValue(true);
    }
    // Ends exactly at the target even when no deadline lies there: advance(2) with one 1.5 s sleep
    // stops at 1.5 s first, then at 2.
    m_state->now = target;
    settle();
}

void ManualClock::settle()
{
    // Resumed waiters may post further resumptions; a few rounds let such chains finish.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

std::vector<std::chrono::milliseconds> ManualClock::pendingSleeps() const
{
    std::vector<std::chrono::milliseconds> out;
    for (const auto &s : m_state->sleepers)
        if (!s->cancelled && !s->done.isSettled())
            out.push_back(s->duration);
    return out;
}

std::function<Date()> ManualClock::nowFunction() const
{
    return [state = m_state] { return state->now; };
}

ManualClock::Sleep ManualClock::sleepFunction() const
{
    return [state = m_state](std::chrono::milliseconds duration, std::stop_token stop) {
        return sleepOn(state, duration, std::move(stop));
    };
}
