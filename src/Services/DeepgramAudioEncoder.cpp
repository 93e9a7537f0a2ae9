/*
 * Converts capture blocks into 16 kHz mono 16-bit little-endian bytes. encode() checks each block
 * against the constructor's format, mixDown() averages its channels into floats, the Speex
 * resampler (absent at 16000 Hz) changes the rate into a buffer sized by outputCapacity(), and
 * toSample() clips each value. The buffers are reused members, and the resampler's filter state
 * carries over, so blocks must arrive in stream order.
 */
#include "Services/DeepgramAudioEncoder.h"

#include "Models/MeetingCaptureError.h"

#include <QtEndian>

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int kQuality = SPEEX_RESAMPLER_QUALITY_DEFAULT;
constexpr quint32 kSpareFrames = 32;
// Rates the resampler takes: whole numbers of a realistic size.
constexpr double kHighestRate = 768000;
constexpr int kMostChannels = 32;

MeetingCaptureError formatError()
{
    return MeetingCaptureError(QStringLiteral("音声形式を変換できませんでした。"));
}

MeetingCaptureError memoryError()
{
    return MeetingCaptureError(QStringLiteral("音声変換に必要なメモリを確保できませんでした。"));
}

MeetingCaptureError conversionError()
{
    return MeetingCaptureError(QStringLiteral("音声の変換に失敗しました。文字起こしを再開してください。"));
}

bool isConvertible(const AudioFormat &format)
{
    // The rate must be a whole number because the resampler takes integer rates; 44100.5 or 0 is
    // refused before any resampler is built.
    return format.sampleRate >= 1 && format.sampleRate <= kHighestRate
           && std::floor(format.sampleRate) == format.sampleRate && format.channelCount >= 1
           && format.channelCount <= kMostChannels;
}

template <typename Sample>
void average(const AudioBlock &block, const Sample *(AudioBlock::*plane)(qsizetype) const, float scale, float *out)
{
    const qsizetype frames = block.frameLength;
    const int channels = block.format.channelCount;
    // Dividing once by the channel count gives the average, and scale also maps int16 into the
    // float range: 16384 in both stereo channels gives (16384 + 16384) * (1/32768/2) = 0.5.
    const float factor = scale / float(channels);
    if (block.format.interleaved) {
        const Sample *in = (block.*plane)(0);
        if (channels == 1) {
            for (qsizetype f = 0; f < frames; ++f)
                out[f] = float(in[f]) * factor;
        } else if (channels == 2) {
            for (qsizetype f = 0; f < frames; ++f)
                out[f] = (float(in[2 * f]) + float(in[2 * f + 1])) * factor;
        } else {
            for (qsizetype f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += float(in[f * channels + c]);
                out[f] = sum * factor;
            }
        }
        return;
    }
    // Planar input: each channel's plane is added into out, which therefore starts at zero, and
    // the sum is scaled once at the end.
    std::fill(out, out + frames, 0.0f);
    for (int c = 0; c < channels; ++c) {
        const Sample *in = (block.*plane)(c);
        for (qsizetype f = 0; f < frames; ++f)
            out[f] += float(in[f]);
    }
    for (qsizetype f = 0; f < frames; ++f)
        out[f] *= factor;
}

// Rounds half away from zero and clips to the 16-bit range; not-a-number (a broken source)
// becomes silence rather than noise.
qint16 toSample(float value)
{
    if (!(value == value))
        return 0;
    // Example: 1.0 scales to 32768 and is clipped to 32767; -0.00002 scales to about -0.655, and
    // adding -0.5 then truncating gives -1.
    const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
    // Truncation after adding the half keeps -32768.5 and 32767.5 inside the range.
    return qint16(scaled + std::copysign(0.5f, scaled));
}

} // namespace

DeepgramAudioEncoder::DeepgramAudioEncoder(const AudioFormat &format) : m_format(format)
{
    if (!isConvertible(format))
        throw formatError();
    // At 16000 Hz no resampler is made, and encode() copies the mono samples straight through.
    if (format.sampleRate == kTargetRate)
        return;
    int error = RESAMPLER_ERR_SUCCESS;
    m_resampler = speex_resampler_init(1, spx_uint32_t(format.sampleRate), spx_uint32_t(kTargetRate), kQuality, &error);
    if (!m_resampler || error != RESAMPLER_ERR_SUCCESS)
        throw formatError();
    // Starts the output with the first input sample instead of the filter's run-in of silence.
    speex_resampler_skip_zeros(m_resampler);
}

DeepgramAudioEncoder::~DeepgramAudioEncoder()
{
    if (m_resampler)
        speex_resampler_destroy(m_resampler);
}

std::optional<quint32> DeepgramAudioEncoder::outputCapacity(qsizetype inputFrames, double inputRate)
{
    if (inputFrames < 0 || !(inputRate > 0))
        return std::nullopt;
    // Example: 480 frames at 48000 Hz give ceil(160) + 32 = 192 output frames.
    const double frames = std::ceil(double(inputFrames) * kTargetRate / inputRate) + kSpareFrames;
    if (!(frames <= double(std::numeric_limits<quint32>::max())))
        return std::nullopt;
    return quint32(frames);
}

const float *DeepgramAudioEncoder::mixDown(const AudioBlock &block)
{
    // Mono float input is used as it stands.
    if (block.format.channelCount == 1 && block.format.sampleType == AudioSampleType::float32)
        return block.floatPlane(0);
    // Resized to this block's frame count and reused on the next call.
    m_mono.resize(size_t(block.frameLength));
    switch (block.format.sampleType) {
    case AudioSampleType::float32:
        average<float>(block, &AudioBlock::floatPlane, 1.0f, m_mono.data());
        break;
    case AudioSampleType::int16:
        average<qint16>(block, &AudioBlock::int16Plane, 1.0f / 32768.0f, m_mono.data());
        break;
    }
    return m_mono.data();
}

QByteArray DeepgramAudioEncoder::encode(const AudioBlock &block)
{
    const size_t planes = m_format.interleaved ? 1 : size_t(m_format.channelCount);
    // A block whose format differs from the constructor's, or with fewer planes than its layout
    // needs, is refused; a zero-length block needs no planes.
    if (block.format != m_format || block.frameLength < 0 || (block.frameLength > 0 && block.planes.size() < planes))
        throw conversionError();
    const std::optional<quint32> capacity = outputCapacity(block.frameLength, m_format.sampleRate);
    if (!capacity)
        throw memoryError();
    if (block.frameLength == 0)
        return {};
    const float *mono = nullptr;
    try {
        // Growing either vector can throw bad_alloc, which is turned into the capture error that
        // callers handle.
        m_converted.resize(*capacity);
        mono = mixDown(block);
    } catch (const std::bad_alloc &) {
        throw memoryError();
    }

    spx_uint32_t produced = 0;
    if (!m_resampler) {
        // At the same rate, output frames equal input frames, and the capacity (input plus 32)
        // always has room for them.
        produced = spx_uint32_t(block.frameLength);
        std::copy_n(mono, block.frameLength, m_converted.begin());
    } else {
        // One call normally takes the whole block; the loop covers a resampler that stops early.
        spx_uint32_t consumed = 0;
        const auto total = spx_uint32_t(block.frameLength);
        // Both the input still left and the output room bound each pass; in and out go in as the
        // counts available and come back as the counts used.
        while (consumed < total && produced < *capacity) {
            spx_uint32_t in = total - consumed;
            spx_uint32_t out = *capacity - produced;
            const int status = speex_resampler_process_float(m_resampler, 0, mono + consumed, &in,
                                                             m_converted.data() + produced, &out);
            if (status != RESAMPLER_ERR_SUCCESS)
                throw conversionError();
            // A pass that uses nothing would repeat forever, so the loop stops with what it has.
            if (in == 0 && out == 0)
                break;
            consumed += in;
            produced += out;
        }
    }
    if (produced == 0)
        return {};

    QByteArray bytes(qsizetype(produced) * 2, Qt::Uninitialized);
    auto *wire = reinterpret_cast<uchar *>(bytes.data());
    for (spx_uint32_t i = 0; i < produced; ++i)
        qToLittleEndian<qint16>(toSample(m_converted[i]), wire + 2 * i);
    return bytes;
}
