#include "Support/AsyncGate.h"
#include "Support/SorvelError.h"

#include "TestSupport.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stop_token>

namespace {

// Takes the gate, records its name, and keeps the gate until told to release.
QCoro::Task<void> holder(AsyncGate &gate, QStringList &log, QString name, std::stop_token stop, const bool &release)
{
    try {
        co_await gate.acquire(stop);
    } catch (const CancellationError &) {
        log << name + QStringLiteral(":cancelled");
        co_return;
    }
    log << name;
    while (!release) {
        QTimer tick;
        tick.start(std::chrono::milliseconds(1));
        co_await tick;
    }
    gate.release();
}

} // namespace

TEST(AsyncGate, ServesWaitersInArrivalOrder)
{
    AsyncGate gate;
    QStringList log;
    bool releaseAll = false;
    std::vector<QCoro::Task<void>> tasks;
    for (const char *name : {"a", "b", "c", "d"})
        tasks.push_back(holder(gate, log, QString::fromLatin1(name), {}, releaseAll));

    EXPECT_EQ(log, QStringList{QStringLiteral("a")});
    EXPECT_EQ(gate.waiterCount(), 3);
    EXPECT_FALSE(gate.tryAcquire());

    releaseAll = true;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return log.size() == 4 && !gate.isHeld(); }));
    EXPECT_EQ(log, (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(gate.tryAcquire());
    gate.release();
}

TEST(AsyncGate, CancelledWaiterLeavesTheQueueAndOthersKeepTheirTurn)
{
    AsyncGate gate;
    QStringList log;
    bool release = false;
    std::stop_source cancelB;
    auto a = holder(gate, log, "a", {}, release);
    auto b = holder(gate, log, "b", cancelB.get_token(), release);
    auto c = holder(gate, log, "c", {}, release);
    EXPECT_EQ(gate.waiterCount(), 2);

    cancelB.request_stop();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return log.contains("b:cancelled"); }));
    EXPECT_EQ(gate.waiterCount(), 1);
    EXPECT_TRUE(gate.isHeld());

    release = true;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !gate.isHeld(); }));
    EXPECT_EQ(log, (QStringList{"a", "b:cancelled", "c"}));
}

TEST(AsyncGate, AlreadyCancelledCallerNeverTakesAFreeGate)
{
    AsyncGate gate;
    std::stop_source stop;
    stop.request_stop();
    auto acquire = [&]() -> QCoro::Task<void> { co_await gate.acquire(stop.get_token()); };
    // (called while the lambda object lives)
    EXPECT_THROW(TestSupport::run(acquire()), CancellationError);
    EXPECT_FALSE(gate.isHeld());
}

TEST(AsyncGate, ReleaseHandsOverWithoutFreeingSoNobodyCutsIn)
{
    AsyncGate gate;
    ASSERT_TRUE(gate.tryAcquire());
    bool waiterHolds = false;
    // A named lambda: a coroutine's captures live in the lambda object, not in the coroutine frame.
    auto body = [&]() -> QCoro::Task<void> {
        co_await gate.acquire();
        waiterHolds = true;
    };
    auto waiter = body();
    gate.release();
    // The waiter resumes from the event loop; until then the gate stays held for it.
    EXPECT_TRUE(gate.isHeld());
    EXPECT_FALSE(gate.tryAcquire());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return waiterHolds; }));
    gate.release();
    EXPECT_FALSE(gate.isHeld());
}

TEST(AsyncGate, HolderReleasesOnScopeExit)
{
    AsyncGate gate;
    {
        ASSERT_TRUE(gate.tryAcquire());
        AsyncGate::Holder holder(&gate);
        EXPECT_TRUE(gate.isHeld());
    }
    EXPECT_FALSE(gate.isHeld());
}
