#pragma once

#include "Platform/AudioBlock.h"

#include <QByteArray>

#include <optional>
#include <vector>

struct SpeexResamplerState_;

// Turns blocks of the capture format into the speech service's wire format: 16000 Hz, one
// channel, little-endian signed 16-bit samples, no header. Channels are averaged, the rate is
// converted by one resampler that keeps its state from block to block (so the frame counts follow
// the input's duration), and samples are clipped to the 16-bit range. Not thread-safe: one
// encoder serves one stream.
class DeepgramAudioEncoder {
public:
    static constexpr double kTargetRate = 16000;

    // Throws MeetingCaptureError when there is no conversion from the format.
    explicit DeepgramAudioEncoder(const AudioFormat &format);
    ~DeepgramAudioEncoder();
    DeepgramAudioEncoder(const DeepgramAudioEncoder &) = delete;
    DeepgramAudioEncoder &operator=(const DeepgramAudioEncoder &) = delete;

    // The wire bytes of one block in the encoder's format, possibly none. Throws
    // MeetingCaptureError when the block cannot be converted.
    QByteArray encode(const AudioBlock &block);

    // Room, in output frames, for converting a block of this many input frames: the converted
    // length rounded up plus 32 frames for the resampler's rounding. None when too large to count.
    static std::optional<quint32> outputCapacity(qsizetype inputFrames, double inputRate);

private:
    // The block as one channel of float samples.
    const float *mixDown(const AudioBlock &block);

    AudioFormat m_format;
    SpeexResamplerState_ *m_resampler = nullptr; // none when the input already is 16000 Hz
    std::vector<float> m_mono;
    std::vector<float> m_converted;
};
