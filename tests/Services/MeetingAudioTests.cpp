// The level meter, the audio sink, the mixer and the 16-bit encoder of meeting capture.
#include "AudioTestBlocks.h"

#include "Models/MeetingCaptureError.h"
#include "Services/DeepgramAudioEncoder.h"
#include "Services/MeetingAudioActivity.h"
#include "Services/MeetingAudioMixer.h"
#include "Services/MeetingAudioSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

namespace {

// Runs the action and returns the MeetingCaptureError's message, or a marker text when nothing was
// thrown, so each test compares one string either way. Exceptions of any other type pass through.
QString captureMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const MeetingCaptureError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// The user-facing texts for a refused format, a failed allocation and a failed conversion,
// compared literally with the thrown messages.
const QString kFormatText = QStringLiteral("音声形式を変換できませんでした。");
const QString kMemoryText = QStringLiteral("音声変換に必要なメモリを確保できませんでした。");
const QString kConversionText = QStringLiteral("音声の変換に失敗しました。文字起こしを再開してください。");

// ---- Level meter

class LevelMeter : public ::testing::Test {
protected:
    // Wraps the samples as one mono 48 kHz block and feeds it to the fixture's meter under the
    // given source.
    void write(MeetingAudioSource source, std::vector<float> samples)
    {
        FloatPcm pcm = floatPcm(48000, 1, std::move(samples));
        activity.receive(pcm.block(), source);
    }

    // Fake clock in seconds, read by the meter through the lambda at each call; tests move it
    // forward to age a peak.
    double now = 1000;
    MeetingAudioActivity activity{[this] { return now; }};
};

TEST_F(LevelMeter, MapsTheDecayingPeakToSixtyDecibels)
{
    struct Case {
        const char *name;
        std::vector<std::vector<float>> blocks;
        double ageSeconds;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The level is (20·log10(peak) + 60) / 60 clamped to 0..1: 0.1 is -20 dB, giving 40/60 = 2/3,
    // and 0.001 is -60 dB, giving 0. A peak older than 0.6 s reads as 0, while 0.59 s still reads
    // full. In decaysByBlock the old peak of 1.0 decays to 0.85 on the next block, and 0.85 beats
    // the new 0.5, giving about 0.9765.
    const Case cases[] = {
        {"fullScale", {{0.2f, -1.0f, 0.3f}}, 0, 1.0f},
        {"minus20dB", {{0.1f}}, 0, 2.0f / 3.0f},
        {"aboveFullScale", {{2.0f}}, 0, 1.0f},
        {"exactlyMinus60dB", {{0.001f}}, 0, 0.0f},
        {"silence", {{0.0f, 0.0f}}, 0, 0.0f},
        {"notANumberIsIgnored", {{nan}}, 0, 0.0f},
        {"justBeforeStale", {{1.0f}}, 0.59, 1.0f},
        {"stale", {{1.0f}}, 0.6, 0.0f},
        {"writtenLongAgo", {{1.0f}}, 0.7, 0.0f},
        {"decaysByBlock", {{1.0f}, {0.5f}}, 0, (20.0f * std::log10(0.85f) + 60.0f) / 60.0f},
        {"louderBlockShowsAtOnce", {{0.1f}, {1.0f}}, 0, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh meter for each case keeps peaks from carrying over, and every meter reads the
        // same fixture clock.
        MeetingAudioActivity meter([this] { return now; });
        for (const std::vector<float> &samples : c.blocks) {
            FloatPcm pcm = floatPcm(48000, 1, samples);
            meter.receive(pcm.block(), MeetingAudioSource::system);
        }
        // The clock is aged only for this read and then put back, so each case starts from the
        // same time.
        now += c.ageSeconds;
        EXPECT_NEAR(meter.level(MeetingAudioSource::system), c.expected, 1e-5);
        now -= c.ageSeconds;
    }
}

TEST_F(LevelMeter, KeepsSourcesApartAndReadsUnwrittenOnesAsSilence)
{
    EXPECT_EQ(activity.level(MeetingAudioSource::microphone), 0.0f);
    write(MeetingAudioSource::microphone, {0.1f});
    EXPECT_NEAR(activity.level(MeetingAudioSource::microphone), 2.0f / 3.0f, 1e-5);
    EXPECT_EQ(activity.level(MeetingAudioSource::system), 0.0f);
    EXPECT_EQ(activity.level(MeetingAudioSource::mixed), 0.0f);

    write(MeetingAudioSource::microphone, {0.0011f});
    // The decayed 0.1 still outweighs the new quiet block.
    EXPECT_NEAR(activity.level(MeetingAudioSource::microphone), (20.0f * std::log10(0.085f) + 60.0f) / 60.0f, 1e-5);

    // On its own, 0.0011 sits just above the floor: about -59.17 dB, which gives a level of about
    // 0.0138.
    MeetingAudioActivity quiet([this] { return now; });
    FloatPcm pcm = floatPcm(48000, 1, {0.0011f});
    quiet.receive(pcm.block(), MeetingAudioSource::microphone);
    EXPECT_GT(quiet.level(MeetingAudioSource::microphone), 0.0f);
    EXPECT_NEAR(quiet.level(MeetingAudioSource::microphone), (20.0f * std::log10(0.0011f) + 60.0f) / 60.0f, 1e-5);
}

TEST_F(LevelMeter, AnEmptyBlockNeitherRefreshesNorDecays)
{
    write(MeetingAudioSource::system, {1.0f});
    now += 0.5;
    // An empty block at 0.5 s leaves the stored peak and its timestamp untouched, so the level
    // still reads 1.0 and does not decay.
    write(MeetingAudioSource::system, {});
    EXPECT_EQ(activity.level(MeetingAudioSource::system), 1.0f);
    // At 0.65 s after the real block the peak is past 0.6 s and reads 0, because the empty block
    // did not refresh it.
    now += 0.15;
    EXPECT_EQ(activity.level(MeetingAudioSource::system), 0.0f);
}

TEST(AudioPeak, ReadsEveryChannelOfEveryLayout)
{
    // Interleaved stereo: the loudest sample is on the second channel.
    FloatPcm interleaved = floatPcm(48000, 2, {0.1f, -0.2f, 0.3f, -0.7f});
    // The peak is the largest absolute sample over all channels, here |-0.7|.
    EXPECT_FLOAT_EQ(MeetingAudioActivity::peak(interleaved.block()), 0.7f);

    // With the format's last field false the block is planar, with one sample vector per channel,
    // and the peak is taken across both.
    FloatPcm planar{AudioFormat{48000, 2, AudioSampleType::float32, false}, {{0.1f, 0.2f}, {-0.9f, 0.0f}}, {}};
    EXPECT_FLOAT_EQ(MeetingAudioActivity::peak(planar.block()), 0.9f);

    // int16 samples are scaled by 1/32768, so -32768 gives exactly 1.0.
    TestPcm<qint16> loudest{AudioFormat{16000, 1, AudioSampleType::int16, true}, {{100, -32768, 32767}}, {}};
    EXPECT_EQ(MeetingAudioActivity::peak(loudest.block()), 1.0f);
    TestPcm<qint16> half{AudioFormat{16000, 2, AudioSampleType::int16, false}, {{0, 0}, {0, 16384}}, {}};
    // 16384 / 32768 = 0.5 exactly.
    EXPECT_EQ(MeetingAudioActivity::peak(half.block()), 0.5f);
}

// ---- Sink

TEST(MeetingAudioSink, HandsBlocksToTheCurrentPairAndFinishesEachPairOnce)
{
    MeetingAudioSink sink;
    FloatPcm pcm = silence(16000, 1, 4);
    sink.deliver(pcm.block()); // no pair: dropped

    int consumed = 0;
    int finished = 0;
    // The consumer adds up frame counts and the finisher counts its calls: two deliveries of 4
    // frames make 8.
    sink.replace([&](const AudioBlock &block) { consumed += int(block.frameLength); }, [&] { ++finished; });
    sink.deliver(pcm.block());
    sink.deliver(pcm.block());
    EXPECT_EQ(consumed, 8);
    EXPECT_EQ(finished, 0);

    // Replacing with an empty pair finishes the old pair once; the second replace has no finisher
    // to call, and the delivery after it is dropped.
    sink.replace({}, {});
    EXPECT_EQ(finished, 1);
    sink.replace({}, {});
    EXPECT_EQ(finished, 1);
    sink.deliver(pcm.block());
    EXPECT_EQ(consumed, 8);
}

TEST(MeetingAudioSink, NoBlockReachesAPairAfterItWasReplaced)
{
    MeetingAudioSink sink;
    struct Pair {
        std::atomic<bool> finished = false;
        std::atomic<int> late = 0;
        std::atomic<int> finishes = 0;
    };
    std::vector<std::unique_ptr<Pair>> pairs;
    // Each installed pair counts blocks that arrive after its finisher ran and how often that
    // finisher ran.
    auto install = [&] {
        pairs.push_back(std::make_unique<Pair>());
        Pair *pair = pairs.back().get();
        sink.replace([pair](const AudioBlock &) { pair->late += pair->finished ? 1 : 0; },
                     [pair] {
                         pair->finished = true;
                         ++pair->finishes;
                     });
    };
    install();
    std::atomic<bool> done = false;
    // The producer thread delivers without pause while the main thread installs 200 more pairs.
    // The test passes only if no delivery reaches a pair once its finisher has run, and each
    // finisher runs exactly once.
    std::thread producer([&] {
        FloatPcm pcm = silence(16000, 1, 8);
        const AudioBlock block = pcm.block();
        while (!done)
            sink.deliver(block);
    });
    for (int i = 0; i < 200; ++i)
        install();
    // The final empty pair finishes the last installed pair, so every pair can reach exactly one
    // finish.
    sink.replace({}, {});
    done = true;
    producer.join();
    for (const auto &pair : pairs) {
        EXPECT_EQ(pair->late, 0);
        EXPECT_EQ(pair->finishes, 1);
    }
}

// ---- Encoder

TEST(DeepgramAudioEncoder, RefusesFormatsItCannotConvert)
{
    struct Case {
        const char *name;
        AudioFormat format;
    };
    // A zero rate, zero channels, a rate that is not a whole number, and a negative rate are each
    // refused when the encoder is built.
    const Case cases[] = {
        {"noRate", floatFormat(0, 1)},
        {"noChannels", floatFormat(48000, 0)},
        {"fractionalRate", floatFormat(44100.5, 1)},
        {"negativeRate", floatFormat(-16000, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureMessage([&] { DeepgramAudioEncoder encoder(c.format); }), kFormatText);
    }
}

TEST(DeepgramAudioEncoder, ComputesTheOutputCapacity)
{
    // The capacity works out as ceil(frames·16000/rate) + 32. For 48 kHz, 682.67 rounds up to 683,
    // plus 32 gives 715. For 44.1 kHz, 743.04 rounds up to 744, plus 32 gives 776. Zero frames
    // still give 32.
    EXPECT_EQ(DeepgramAudioEncoder::outputCapacity(2048, 48000), 715u);
    EXPECT_EQ(DeepgramAudioEncoder::outputCapacity(2048, 16000), 2080u);
    EXPECT_EQ(DeepgramAudioEncoder::outputCapacity(0, 44100), 32u);
    EXPECT_EQ(DeepgramAudioEncoder::outputCapacity(2048, 44100), 776u);
    // A count of 2^40 frames yields no value at all.
    EXPECT_FALSE(DeepgramAudioEncoder::outputCapacity(qsizetype(1) << 40, 16000));
}

TEST(DeepgramAudioEncoder, WritesClippedLittleEndianSamplesAt16kHz)
{
    DeepgramAudioEncoder encoder(floatFormat(16000, 1));
    // Samples are scaled by 32768 and clipped: 1.0 and 2.0 become 32767, -3.0 becomes -32768, NaN
    // becomes 0 and 0.25 becomes 8192. Seven samples at two bytes each make 14 bytes.
    FloatPcm pcm = floatPcm(16000, 1, {0.5f, -1.0f, 1.0f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f});
    const QByteArray bytes = encoder.encode(pcm.block());
    ASSERT_EQ(bytes.size(), 14);
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x40\x00\x80", 4)); // 16384, -32768
    EXPECT_EQ(wireSamples(bytes), (std::vector<qint16>{16384, -32768, 32767, 32767, -32768, 0, 8192}));

    FloatPcm empty = silence(16000, 1, 0);
    // An empty block encodes to no bytes.
    EXPECT_TRUE(encoder.encode(empty.block()).isEmpty());
}

TEST(DeepgramAudioEncoder, AveragesChannelsOfEveryLayout)
{
    DeepgramAudioEncoder interleaved(floatFormat(16000, 2));
    // Channels are averaged per frame: (0.5 - 0.5)/2 = 0, and (0.5 + 0.5)/2 and (1 + 0)/2 are both
    // 0.5, which is 16384.
    FloatPcm stereo = floatPcm(16000, 2, {0.5f, -0.5f, 0.5f, 0.5f, 1.0f, 0.0f});
    EXPECT_EQ(wireSamples(interleaved.encode(stereo.block())), (std::vector<qint16>{0, 16384, 16384}));

    const AudioFormat planarFormat{16000, 2, AudioSampleType::float32, false};
    DeepgramAudioEncoder planar(planarFormat);
    // The planar frames are (0.5, -0.5) and (0.5, 0.5), giving 0 and 16384.
    FloatPcm split{planarFormat, {{0.5f, 0.5f}, {-0.5f, 0.5f}}, {}};
    EXPECT_EQ(wireSamples(planar.encode(split.block())), (std::vector<qint16>{0, 16384}));

    const AudioFormat intFormat{16000, 1, AudioSampleType::int16, true};
    DeepgramAudioEncoder integers(intFormat);
    // Mono int16 at 16 kHz comes through unchanged, including both extremes.
    TestPcm<qint16> ints{intFormat, {{-32768, 123, 32767}}, {}};
    EXPECT_EQ(wireSamples(integers.encode(ints.block())), (std::vector<qint16>{-32768, 123, 32767}));
}

TEST(DeepgramAudioEncoder, RefusesBlocksOfAnotherFormatOrBeyondCounting)
{
    DeepgramAudioEncoder encoder(floatFormat(48000, 1));
    FloatPcm other = silence(44100, 1, 16);
    // A 44.1 kHz block given to a 48 kHz encoder is refused with the conversion text.
    EXPECT_EQ(captureMessage([&] { encoder.encode(other.block()); }), kConversionText);

    FloatPcm one = silence(48000, 1, 1);
    AudioBlock huge = one.block();
    // A block claiming 2^50 frames while holding one is refused with the memory text.
    huge.frameLength = qsizetype(1) << 50;
    EXPECT_EQ(captureMessage([&] { encoder.encode(huge); }), kMemoryText);
}

TEST(DeepgramAudioEncoder, KeepsTheResamplerStateAcrossBlocks)
{
    struct Case {
        const char *name;
        double rate;
        int channels;
    };
    const Case cases[] = {{"48kHzMono", 48000, 1}, {"44.1kHzStereo", 44100, 2}, {"32kHzMono", 32000, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeepgramAudioEncoder encoder(floatFormat(c.rate, c.channels));
        const int blocks = 40;
        std::vector<qint16> out;
        std::set<qsizetype> lengths;
        for (int b = 0; b < blocks; ++b) {
            // The phase offset b·2048 makes the 40 blocks one unbroken tone.
            FloatPcm pcm = sine(c.rate, c.channels, 2048, 440, 0.5f, qsizetype(b) * 2048);
            const std::vector<qint16> samples = wireSamples(encoder.encode(pcm.block()));
            EXPECT_LE(samples.size(), *DeepgramAudioEncoder::outputCapacity(2048, c.rate));
            lengths.insert(qsizetype(samples.size()));
            out.insert(out.end(), samples.begin(), samples.end());
        }
        // The output follows the input's duration (less the resampler's short delay).
        const double expected = blocks * 2048 * 16000 / c.rate;
        EXPECT_NEAR(double(out.size()), expected, 64);
        // The check runs when a block does not map to a whole number of output samples: 682.67 per
        // block at 48 kHz differs from an integer, while 32 kHz gives exactly 1024. In that case
        // the block lengths must not all be equal, which shows the fractional position is carried
        // between blocks.
        if (std::fmod(2048 * 16000, c.rate) != 0) {
            EXPECT_GT(lengths.size(), 1u);
        }
        // Still a 440 Hz tone at half scale: count rising zero crossings and the peak after the run-in.
        int crossings = 0;
        qint16 peak = 0;
        // The first 200 samples are skipped as run-in.
        for (size_t i = 200; i < out.size(); ++i) {
            crossings += out[i - 1] < 0 && out[i] >= 0 ? 1 : 0;
            peak = std::max<qint16>(peak, out[i]);
        }
        const double seconds = double(out.size() - 200) / 16000;
        // Rising zero crossings per second estimate the frequency, and a peak near 16384 matches
        // half scale.
        EXPECT_NEAR(crossings / seconds, 440, 5);
        EXPECT_NEAR(peak, 16384, 600);
    }
}

// ---- Mixer

class Mixer : public ::testing::Test {
protected:
    // A 48 kHz stereo mixer with outputs for microphone blocks and mixed blocks. The tests below
    // show 4 as the frames per output block and 8 as the most frames of system audio held back.
    Mixer()
        : mixer(floatFormat(48000, 2),
                MeetingAudioMixer::Output{[this](const AudioBlock &block) { microphone.push_back(copy(block)); },
                                          [this](const AudioBlock &block) { mixed.push_back(copy(block)); }},
                4, 8)
    {
    }

    // Reads plane 0 as interleaved floats, frameLength × channelCount of them.
    static std::vector<float> copy(const AudioBlock &block)
    {
        const float *samples = block.floatPlane(0);
        return std::vector<float>(samples, samples + block.frameLength * block.format.channelCount);
    }

    // Frames whose two channels are (value, -value).
    static FloatPcm frames(std::vector<float> values)
    {
        std::vector<float> samples;
        for (float value : values) {
            samples.push_back(value);
            samples.push_back(-value);
        }
        return floatPcm(48000, 2, std::move(samples));
    }

    void pushMicrophone(std::vector<float> values)
    {
        FloatPcm pcm = frames(std::move(values));
        mixer.pushMicrophone(pcm.block());
    }
    void pushSystem(std::vector<float> values)
    {
        FloatPcm pcm = frames(std::move(values));
        mixer.pushSystemAudio(pcm.block());
    }

    // The vectors are declared before the mixer so they are built before the mixer's output
    // lambdas can push into them.
    std::vector<std::vector<float>> microphone;
    std::vector<std::vector<float>> mixed;
    MeetingAudioMixer mixer;
};

// Four system frames wait, and three microphone frames are not yet a block. The next three
// microphone frames make six, so one block of four goes out: microphone 0.5 ×4, and mixed 0.5 +
// 0.25 = 0.75 ×4. That uses up the system backlog, and two microphone frames are left over.
TEST_F(Mixer, TheMicrophoneSetsThePace)
{
    pushSystem({0.25f, 0.25f, 0.25f, 0.25f});
    EXPECT_TRUE(mixed.empty());
    pushMicrophone({0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(mixed.empty());
    pushMicrophone({0.5f, 0.125f, 0.125f});
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(microphone[0], frames({0.5f, 0.5f, 0.5f, 0.5f}).planes[0]);
    EXPECT_EQ(mixed[0], frames({0.75f, 0.75f, 0.75f, 0.75f}).planes[0]);
    EXPECT_EQ(mixer.backlog(), 0);

    // Two frames of the computer's sound for a block of four: the rest is the microphone alone.
    pushSystem({0.25f, 0.25f});
    pushMicrophone({0.125f, 0.125f});
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1], frames({0.375f, 0.375f, 0.125f, 0.125f}).planes[0]);
}

// Eleven system frames exceed the backlog of eight, so frames 1–4 go out alone and 5–11 (seven)
// stay. The microphone block then mixes 5–8 (0.5 + 5 = 5.5 and so on), leaving 9–11. Fifteen more
// make 18, and whole blocks go out until at most 8 remain: 9–12, 13–16 and 17–20, leaving 6.
TEST_F(Mixer, AFullBacklogGoesOnWithoutTheMicrophone)
{
    // Backlog of eight frames: the ninth pushes the oldest block out on its own.
    pushSystem({1, 2, 3, 4, 5});
    pushSystem({6, 7, 8, 9, 10, 11});
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_TRUE(microphone.empty());
    EXPECT_EQ(mixed[0], frames({1, 2, 3, 4}).planes[0]);
    EXPECT_EQ(mixer.backlog(), 7);

    pushMicrophone({0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1], frames({5.5f, 6.5f, 7.5f, 8.5f}).planes[0]);

    // A long block of a stalled microphone's time goes on block by block, none of it lost.
    pushSystem({12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26});
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_EQ(mixed[2], frames({9, 10, 11, 12}).planes[0]);
    EXPECT_EQ(mixed[3], frames({13, 14, 15, 16}).planes[0]);
    EXPECT_EQ(mixed[4], frames({17, 18, 19, 20}).planes[0]);
    EXPECT_EQ(mixer.backlog(), 6);
    EXPECT_EQ(microphone.size(), 1u);
}

TEST_F(Mixer, DropsBlocksOfAnotherFormat)
{
    // Mono blocks and 44.1 kHz blocks are neither mixed nor held back.
    FloatPcm mono = floatPcm(48000, 1, {1, 1, 1, 1});
    mixer.pushMicrophone(mono.block());
    mixer.pushSystemAudio(mono.block());
    FloatPcm otherRate = floatPcm(44100, 2, {1, 1, 1, 1, 1, 1, 1, 1});
    mixer.pushMicrophone(otherRate.block());
    EXPECT_TRUE(mixed.empty());
    EXPECT_EQ(mixer.backlog(), 0);
}

} // namespace
