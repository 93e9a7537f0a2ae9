#pragma once

#include <QtGlobal>

#include <span>

// Sample layout of a stream of PCM audio.
enum class AudioSampleType { float32, int16 };

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    AudioSampleType sampleType = AudioSampleType::float32;
    // Interleaved: all channels frame by frame in one plane. Otherwise one plane per channel.
    bool interleaved = true;

    bool operator==(const AudioFormat &) const = default;
};

// A read-only view of one block of PCM audio, valid for the call it is handed to. An interleaved
// block has one plane holding channel c of frame f at f * channelCount + c; a planar block has
// one plane per channel. Float samples span -1 ... 1, 16-bit samples -32768 ... 32767.
struct AudioBlock {
    AudioFormat format;
    qsizetype frameLength = 0;
    std::span<const void *const> planes;

    const float *floatPlane(qsizetype index) const { return static_cast<const float *>(planes[size_t(index)]); }
    const qint16 *int16Plane(qsizetype index) const { return static_cast<const qint16 *>(planes[size_t(index)]); }
};
