/*
 * Keeps one decaying peak per audio source, written from audio threads and read as a 0 to 1 meter
 * value. receive measures a block outside the mutex, then stores the larger of that peak and the
 * decayed old level, with the time. level reads under the same mutex and maps the value from
 * decibels.
 */
#include "Services/MeetingAudioActivity.h"

#include "Platform/AudioBlock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr float kDecay = 0.85f;
constexpr double kStaleAfter = 0.6;
constexpr float kSilence = 0.001f;

// The source value indexes m_values directly, so it must be below the array's three slots.
size_t slot(MeetingAudioSource source)
{
    return size_t(source);
}

// Uses the given plane accessor and scale. An interleaved block is one plane of frameLength ×
// channels samples; a planar block has one plane per channel.
template <typename Sample>
float peakOf(const AudioBlock &block, const Sample *(AudioBlock::*plane)(qsizetype) const, float scale)
{
    const int channels = block.format.channelCount;
    float peak = 0;
    auto visit = [&](const Sample *samples, qsizetype count, qsizetype stride) {
        for (qsizetype i = 0; i < count; ++i) {
            const float value = std::abs(float(samples[i * stride]) * scale);
            if (value > peak)
                peak = value;
        }
    };
    if (block.format.interleaved) {
        if (!block.planes.empty())
            visit((block.*plane)(0), block.frameLength * channels, 1);
    } else {
        // Channels that have no plane are skipped rather than read.
        for (int c = 0; c < channels && size_t(c) < block.planes.size(); ++c)
            visit((block.*plane)(c), block.frameLength, 1);
    }
    return peak;
}

} // namespace

// An empty clock falls back to the steady system clock.
MeetingAudioActivity::MeetingAudioActivity(Clock uptime)
    : m_uptime(uptime ? std::move(uptime) : Clock(&MeetingAudioActivity::systemUptime))
{
}

double MeetingAudioActivity::systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float MeetingAudioActivity::peak(const AudioBlock &block)
{
    if (block.frameLength <= 0 || block.format.channelCount <= 0)
        return 0;
    switch (block.format.sampleType) {
    case AudioSampleType::float32:
        return peakOf<float>(block, &AudioBlock::floatPlane, 1.0f);
    case AudioSampleType::int16:
        // A sample of -32768 maps to exactly 1.0, and 16384 maps to 0.5.
        return peakOf<qint16>(block, &AudioBlock::int16Plane, 1.0f / 32768.0f);
    }
    return 0;
}

void MeetingAudioActivity::receive(const AudioBlock &block, MeetingAudioSource source)
{
    // Without this, an empty block would decay the level and refresh its time as if it were
    // silence.
    if (block.frameLength == 0)
        return;
    const float blockPeak = peak(block);
    const double now = m_uptime();
    std::lock_guard lock(m_lock);
    std::optional<Entry> &entry = m_values[slot(source)];
    // For example, a level of 0.5 followed by a silent block gives max(0.425, 0) = 0.425, and a
    // block peaking at 0.9 replaces it at once.
    const float previous = entry ? entry->level * kDecay : 0;
    entry = Entry{std::max(previous, blockPeak), now};
}

float MeetingAudioActivity::level(MeetingAudioSource source) const
{
    const double now = m_uptime();
    std::lock_guard lock(m_lock);
    const std::optional<Entry> &entry = m_values[slot(source)];
    if (!entry)
        return 0;
    // A level that is not a number fails the comparison and reads as silence too.
    if (now - entry->received >= kStaleAfter || !(entry->level > kSilence))
        return 0;
    // This maps -60 dB to 0 and 0 dB to 1. A level of 0.1 gives (-20 + 60) / 60 ≈ 0.667, and peaks
    // above 1 clamp to 1.
    return std::clamp((20.0f * std::log10(entry->level) + 60.0f) / 60.0f, 0.0f, 1.0f);
}
