/*
 * Delivery and replacement share one mutex. The old pair's finish runs under it, so no block can
 * be delivered while it runs.
 */
#include "Services/MeetingAudioSink.h"

#include <utility>

void MeetingAudioSink::replace(Consume consume, Finish finish)
{
    Consume previousConsume;
    Finish previousFinish;
    {
        std::lock_guard lock(m_lock);
        if (m_finish)
            m_finish();
        previousConsume = std::exchange(m_consume, std::move(consume));
        previousFinish = std::exchange(m_finish, std::move(finish));
    }
    // The old pair is released outside the lock.
}

void MeetingAudioSink::deliver(const AudioBlock &block)
{
    std::lock_guard lock(m_lock);
    if (m_consume)
        m_consume(block);
}
