#pragma once

#include "Platform/AudioBlock.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <numbers>
#include <vector>

// Owns the samples of a test block and hands out a view of them.
template <typename Sample>
struct TestPcm {
    AudioFormat format;
    std::vector<std::vector<Sample>> planes; // one interleaved plane, or one per channel
    std::vector<const void *> pointers;

    AudioBlock block()
    {
        pointers.clear();
        for (const std::vector<Sample> &plane : planes)
            pointers.push_back(plane.data());
        const qsizetype samples = planes.empty() ? 0 : qsizetype(planes.front().size());
        const qsizetype frames = format.interleaved ? samples / std::max(format.channelCount, 1) : samples;
        return AudioBlock{format, frames, pointers};
    }
};

using FloatPcm = TestPcm<float>;

inline AudioFormat floatFormat(double rate, int channels)
{
    return AudioFormat{rate, channels, AudioSampleType::float32, true};
}

// Interleaved float samples given frame by frame.
inline FloatPcm floatPcm(double rate, int channels, std::vector<float> samples)
{
    return FloatPcm{floatFormat(rate, channels), {std::move(samples)}, {}};
}

// A sine of the amplitude on every channel, starting at phase 0 at frame `from`.
inline FloatPcm sine(double rate, int channels, qsizetype frames, double frequency, float amplitude, qsizetype from = 0)
{
    std::vector<float> samples(size_t(frames * channels));
    for (qsizetype f = 0; f < frames; ++f) {
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(from + f) / rate));
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = value;
    }
    return floatPcm(rate, channels, std::move(samples));
}

inline FloatPcm silence(double rate, int channels, qsizetype frames)
{
    return floatPcm(rate, channels, std::vector<float>(size_t(frames * channels), 0.0f));
}

// The 16-bit little-endian samples of wire bytes.
inline std::vector<qint16> wireSamples(const QByteArray &bytes)
{
    std::vector<qint16> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(quint16(uchar(bytes[qsizetype(2 * i)])) | quint16(uchar(bytes[qsizetype(2 * i + 1)])) << 8);
    return samples;
}
