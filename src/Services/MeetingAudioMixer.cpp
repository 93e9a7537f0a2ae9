/*
 * Collects microphone frames into fixed blocks and keeps the computer's sound in a ring backlog.
 * Each full microphone block goes out alone. Then the backlog is added into that same buffer,
 * which goes out as the mix. A full backlog forces out a block of the computer's sound alone. All
 * buffers are sized here, so pushes never allocate.
 */
#include "Services/MeetingAudioMixer.h"

#include <algorithm>

// Block length and channel count are at least 1, and the ring holds at least one block, so the
// modulo and copy loops never divide by zero or stall.
MeetingAudioMixer::MeetingAudioMixer(const AudioFormat &format, Output output, qsizetype blockFrames,
                                     qsizetype backlogFrames)
    : m_format(format), m_output(std::move(output)), m_blockFrames(std::max<qsizetype>(blockFrames, 1)),
      m_channels(std::max(format.channelCount, 1)), m_microphone(size_t(m_blockFrames * m_channels)),
      m_mixed(size_t(m_blockFrames * m_channels)),
      m_backlog(size_t(std::max(backlogFrames, m_blockFrames) * m_channels)),
      m_backlogCapacity(std::max(backlogFrames, m_blockFrames))
{
}

// Only float32 interleaved blocks in exactly the constructed format pass; both pushes drop
// anything else silently.
bool MeetingAudioMixer::accepts(const AudioBlock &block) const
{
    return block.format == m_format && m_format.sampleType == AudioSampleType::float32 && m_format.interleaved
           && block.frameLength > 0 && !block.planes.empty();
}

void MeetingAudioMixer::pushMicrophone(const AudioBlock &block)
{
    if (!accepts(block))
        return;
    const float *in = block.floatPlane(0);
    qsizetype left = block.frameLength;
    while (left > 0) {
        // For example, with 2048-frame blocks and 1000 frames held, a 1500-frame push fills 1048,
        // emits the block, then keeps the other 452.
        const qsizetype take = std::min(left, m_blockFrames - m_microphoneFrames);
        std::copy_n(in, take * m_channels, m_microphone.data() + m_microphoneFrames * m_channels);
        in += take * m_channels;
        left -= take;
        m_microphoneFrames += take;
        if (m_microphoneFrames == m_blockFrames)
            emitBlock();
    }
}

void MeetingAudioMixer::pushSystemAudio(const AudioBlock &block)
{
    if (!accepts(block))
        return;
    const float *in = block.floatPlane(0);
    qsizetype frames = block.frameLength;
    while (frames > 0) {
        // A full ring is emptied by one block before more is written, so the newest frames are
        // never overwritten.
        if (m_backlogFrames == m_backlogCapacity)
            emitSystemBlock();
        const qsizetype end = (m_backlogStart + m_backlogFrames) % m_backlogCapacity;
        // The take is limited by the free space and by the run up to the ring's end, so a wrapping
        // write takes two passes.
        const qsizetype take = std::min({frames, m_backlogCapacity - m_backlogFrames, m_backlogCapacity - end});
        std::copy_n(in, take * m_channels, m_backlog.data() + end * m_channels);
        in += take * m_channels;
        frames -= take;
        m_backlogFrames += take;
    }
}

void MeetingAudioMixer::drainBacklogInto(float *mix)
{
    // At most one block is taken. A shorter backlog leaves the rest of mix unchanged.
    qsizetype frames = std::min(m_backlogFrames, m_blockFrames);
    while (frames > 0) {
        // The take stops at the ring's end, so a wrapped backlog is added in two runs.
        const qsizetype take = std::min(frames, m_backlogCapacity - m_backlogStart);
        const float *from = m_backlog.data() + m_backlogStart * m_channels;
        const qsizetype samples = take * m_channels;
        for (qsizetype i = 0; i < samples; ++i)
            mix[i] += from[i];
        mix += samples;
        frames -= take;
        m_backlogFrames -= take;
        m_backlogStart = (m_backlogStart + take) % m_backlogCapacity;
    }
}

void MeetingAudioMixer::emitBlock()
{
    // This is reset before the callbacks so that pushMicrophone's next loop pass writes from the
    // buffer's start.
    m_microphoneFrames = 0;
    const void *const planes[] = {m_microphone.data()};
    const AudioBlock block{m_format, m_blockFrames, planes};
    if (m_output.microphone)
        m_output.microphone(block);
    // The microphone's buffer becomes the mix: it is refilled from the start anyway.
    drainBacklogInto(m_microphone.data());
    // block still points at the microphone buffer, so this callback sees the mixed samples.
    if (m_output.mixed)
        m_output.mixed(block);
}

void MeetingAudioMixer::emitSystemBlock()
{
    // Zeroed because drainBacklogInto adds to the buffer rather than copying into it.
    std::fill(m_mixed.begin(), m_mixed.end(), 0.0f);
    drainBacklogInto(m_mixed.data());
    const void *const planes[] = {m_mixed.data()};
    if (m_output.mixed)
        m_output.mixed(AudioBlock{m_format, m_blockFrames, planes});
}
