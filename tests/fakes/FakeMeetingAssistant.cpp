/*
 * Plays the meeting assistant from test scripts. update records each call, may park on a latch,
 * then hands the next queued merge to the caller's apply callback. A generation counter shared
 * with cancel makes a parked update drop its answer when cancel ran meanwhile. meetingTitle serves
 * queued errors before queued titles.
 */
#include "FakeMeetingAssistant.h"

#include "Models/MeetingRecord.h"
#include "Support/SorvelError.h"

std::shared_ptr<FakeLatch> FakeMeetingAssistant::holdUpdate()
{
    m_updateLatch = std::make_shared<FakeLatch>();
    return m_updateLatch;
}

std::shared_ptr<FakeLatch> FakeMeetingAssistant::holdTitle()
{
    m_titleLatch = std::make_shared<FakeLatch>();
    return m_titleLatch;
}

void FakeMeetingAssistant::cancel()
{
    ++cancels;
    ++m_generation;
    m_updatingID.reset();
}

QCoro::Task<void> FakeMeetingAssistant::update(MeetingRecord record, bool manually, Apply apply)
{
    // While an update is in flight, a second one returns at once and is not recorded.
    if (m_updatingID)
        co_return;
    updates.append(record.id);
    manualFlags.append(manually);
    const int generation = ++m_generation;
    m_updatingID = record.id;
    if (auto latch = std::exchange(m_updateLatch, nullptr))
        co_await latch->wait({});
    if (generation != m_generation)
        co_return; // cancelled: the answer is dropped
    m_updatingID.reset();
    if (merges.isEmpty())
        co_return;
    const Merge merge = merges.takeFirst();
    try {
        apply(record.id, merge);
    } catch (...) {
        rejected.append(std::current_exception());
    }
}

QCoro::Task<QString> FakeMeetingAssistant::meetingTitle(MeetingRecord record)
{
    titleRequests.append(record);
    if (auto latch = std::exchange(m_titleLatch, nullptr))
        co_await latch->wait({});
    if (!titleErrors.isEmpty())
        std::rethrow_exception(titleErrors.takeFirst());
    // With neither title nor error queued, the request ends as a cancellation.
    if (titles.isEmpty())
        throw CancellationError(CancellationError::Reason::taskCancelled);
    co_return titles.takeFirst();
}
