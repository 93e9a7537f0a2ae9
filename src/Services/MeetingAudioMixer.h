#pragma once

#include "Platform/AudioBlock.h"

#include <functional>
#include <vector>

// Mixes the microphone with the computer's sound, both float in one interleaved format, into
// blocks of a fixed length. The microphone sets the pace: each full block of it is handed on,
// then mixed with as much of the computer's sound as has arrived (silence for the rest) and
// handed on again. The computer's sound waits in a bounded backlog; when it is full the
// microphone is not keeping up (a device that stalls, or a slower clock), and its oldest block
// goes on alone, so nothing the computer played is lost and the lag stays bounded.
//
// Not thread-safe: both sources must be pushed from one thread (the capture thread). Blocks in
// another format are dropped. Nothing is allocated after construction.
class MeetingAudioMixer {
public:
    static constexpr qsizetype kBlockFrames = 2048;

    struct Output {
        std::function<void(const AudioBlock &)> microphone; // one full block of the microphone alone
        std::function<void(const AudioBlock &)> mixed;      // the same block with the computer's sound
    };

    MeetingAudioMixer(const AudioFormat &format, Output output, qsizetype blockFrames = kBlockFrames,
                      qsizetype backlogFrames = 4 * kBlockFrames);

    void pushMicrophone(const AudioBlock &block);
    void pushSystemAudio(const AudioBlock &block);

    // Frames of the computer's sound waiting to be mixed.
    qsizetype backlog() const { return m_backlogFrames; }

private:
    void emitBlock();
    void emitSystemBlock();
    // Adds up to one block of the backlog, oldest first, to the block at mix.
    void drainBacklogInto(float *mix);
    bool accepts(const AudioBlock &block) const;

    const AudioFormat m_format;
    const Output m_output;
    const qsizetype m_blockFrames;
    const qsizetype m_channels;
    std::vector<float> m_microphone;
    qsizetype m_microphoneFrames = 0;
    std::vector<float> m_mixed; // a block of the computer's sound alone
    // A ring of at least one block, m_backlogFrames of it in use from m_backlogStart on.
    std::vector<float> m_backlog;
    qsizetype m_backlogCapacity;
    qsizetype m_backlogStart = 0;
    qsizetype m_backlogFrames = 0;
};
