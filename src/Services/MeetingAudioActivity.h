#pragma once

#include "Models/MeetingSegment.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>

struct AudioBlock;

// The recent level of each audio source of a capture. Audio threads write it block by block; the
// meeting controller reads it a few times a second. Writing keeps a decaying peak (a loud block
// shows at once, then the level falls by 0.85 per block); reading maps it to 0 ... 1 over 60 dB
// and counts a reading older than 0.6 s as silence.
class MeetingAudioActivity {
public:
    // Seconds of system uptime (a clock that never jumps); tests pass their own.
    using Clock = std::function<double()>;

    explicit MeetingAudioActivity(Clock uptime = {});

    // Any thread. An empty block changes nothing.
    void receive(const AudioBlock &block, MeetingAudioSource source);
    // Any thread. 0 for a source never written, a stale reading, or a level at or below -60 dB.
    float level(MeetingAudioSource source) const;

    // The largest absolute sample of the block, 16-bit samples scaled to -1 ... 1.
    static float peak(const AudioBlock &block);
    static double systemUptime();

private:
    struct Entry {
        float level = 0;
        double received = 0;
    };

    Clock m_uptime;
    mutable std::mutex m_lock;
    std::array<std::optional<Entry>, 3> m_values;
};
