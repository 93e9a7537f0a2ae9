#include "Support/AsyncGate.h"
#include "Support/SorvelError.h"

#include "TestSupport.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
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

// A coroutine that waits for a gate and is owned by the test: destroying it destroys a frame
// that is still suspended, as happens to waiters whose gate (and its owner) went away.
struct OwnedWait {
    struct promise_type {
        OwnedWait get_return_object() { return OwnedWait{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    explicit OwnedWait(std::coroutine_handle<promise_type> handle) : handle(handle) {}
    OwnedWait(const OwnedWait &) = delete;
    ~OwnedWait() { handle.destroy(); }
    std::coroutine_handle<promise_type> handle;
};

OwnedWait waitFor(AsyncGate &gate, std::stop_token stop)
{
    co_await gate.acquire(std::move(stop));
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

TEST(AsyncGate, StopAfterTheGateIsGoneTouchesNothing)
{
    // One waiter still queued and one already handed the gate but not yet resumed when the gate
    // is destroyed; their owners cancel later. (ASan reports the use after free this guards.)
    std::stop_source queuedStop, handedStop;
    auto gate = std::make_unique<AsyncGate>();
    ASSERT_TRUE(gate->tryAcquire());
    OwnedWait handed = waitFor(*gate, handedStop.get_token());
    OwnedWait queued = waitFor(*gate, queuedStop.get_token());
    EXPECT_EQ(gate->waiterCount(), 2);
    gate->release();
    gate.reset();

    queuedStop.request_stop();
    handedStop.request_stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(queued.handle.done());
    EXPECT_FALSE(handed.handle.done());
}
