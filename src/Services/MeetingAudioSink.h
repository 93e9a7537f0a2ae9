#pragma once

#include <functional>
#include <mutex>

struct AudioBlock;

// Where the capture hands every mixed block to the streaming session. The session installs a
// pair of callbacks while it streams; a block delivered without a pair is dropped. Delivery and
// replacement take one lock, so no block reaches a pair after it was replaced, and every pair is
// finished exactly once, by the next replace().
class MeetingAudioSink {
public:
    using Consume = std::function<void(const AudioBlock &)>;
    using Finish = std::function<void()>;

    // Finishes the current pair, if any, and installs the new one (either part may be empty).
    void replace(Consume consume, Finish finish);
    // Audio thread: hands the block to the current consumer, under the lock.
    void deliver(const AudioBlock &block);

private:
    std::mutex m_lock;
    Consume m_consume;
    Finish m_finish;
};
