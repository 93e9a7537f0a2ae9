/*
 * Plays live capture from test scripts. start records its arguments, keeps the result callback of
 * the latest start and appends every start's error callback, then may wait on a latch. It fails
 * with a cancellation when a stop bumped the generation meanwhile, or with the scripted
 * startError. stop counts, bumps the generation and may wait on its own latch.
 */
#include "FakeMeetingCapture.h"

#include "Support/SorvelError.h"

std::shared_ptr<FakeLatch> FakeMeetingCapture::holdStart()
{
    m_startLatch = std::make_shared<FakeLatch>();
    return m_startLatch;
}

std::shared_ptr<FakeLatch> FakeMeetingCapture::holdStop()
{
    m_stopLatch = std::make_shared<FakeLatch>();
    return m_stopLatch;
}

void FakeMeetingCapture::sendResult(const MeetingSegment &segment) const
{
    if (m_onResult)
        m_onResult(segment);
}

void FakeMeetingCapture::sendError(const QString &message, int start) const
{
    // start counts from 1 and 0 means the latest: start 2 picks index 1, and 0 after three starts
    // picks index 2. An index out of range or an empty callback sends nothing.
    const qsizetype index = start > 0 ? start - 1 : m_onError.size() - 1;
    if (index >= 0 && index < m_onError.size() && m_onError[index])
        m_onError[index](message);
}

QCoro::Task<void> FakeMeetingCapture::start(
    QString language, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError)
{
    ++starts;
    languages.append(language);
    lastCloud = cloud;
    const int generation = ++m_generation;
    m_onResult = std::move(onResult);
    m_onError.append(std::move(onError));
    if (auto latch = std::exchange(m_startLatch, nullptr))
        co_await latch->wait({});
    if (generation != m_generation)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    if (auto error = std::exchange(startError, nullptr))
        std::rethrow_exception(error);
}

QCoro::Task<void> FakeMeetingCapture::stop()
{
    ++stops;
    ++m_generation;
    if (auto latch = std::exchange(m_stopLatch, nullptr))
        co_await latch->wait({});
}

QCoro::Task<void> FakeMeetingCapture::requestPermissions()
{
    ++permissionRequests;
    // granted is set before the scripted error is thrown, so a failing request still leaves it
    // behind.
    granted = grantedAfterRequest;
    if (auto error = std::exchange(permissionError, nullptr))
        std::rethrow_exception(error);
    co_return;
}
