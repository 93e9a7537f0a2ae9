// Meeting audio on its way to the speech service: mixing the microphone with the computer's
// sound, resampling to 16 kHz mono and encoding 16-bit samples, in 2048-frame blocks at 48 kHz.
//
// Every iteration times the goal and its floor on the same 64 blocks (2.7 s of audio), one after
// the other, and reports the medians of both and of their ratio ("ratio" = goal / floor):
//   goal   MeetingAudioMixer (both sources) + DeepgramAudioEncoder, wire bytes out
//   floor  bare speexdsp: one mono float resampler of the same quality over the same frames
// "realtime" is the audio duration divided by the goal's time on one core.

#include "Platform/AudioBlock.h"
#include "Services/DeepgramAudioEncoder.h"
#include "Services/MeetingAudioMixer.h"

#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000;
constexpr qsizetype kBlock = MeetingAudioMixer::kBlockFrames;
constexpr int kBlocks = 64;

// Speech-like test sound: a few partials with a slow envelope and some noise.
std::vector<float> sound(int channels, double seed)
{
    std::mt19937 rng(unsigned(seed * 1000));
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> samples(size_t(kBlocks * kBlock * channels));
    for (qsizetype f = 0; f < kBlocks * kBlock; ++f) {
        const double t = double(f) / kRate;
        const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t + seed);
        double value = 0;
        for (int partial = 1; partial <= 4; ++partial)
            value += std::sin(2 * std::numbers::pi * (140 + seed * 20) * partial * t) / partial;
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = float(0.2 * envelope * value) + noise(rng);
    }
    return samples;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double floorSeconds(const std::vector<float> &mono)
{
    int error = 0;
    SpeexResamplerState *resampler
        = speex_resampler_init(1, spx_uint32_t(kRate), 16000, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
    speex_resampler_skip_zeros(resampler);
    std::vector<float> out(size_t(*DeepgramAudioEncoder::outputCapacity(kBlock, kRate)));
    const auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        spx_uint32_t in = spx_uint32_t(kBlock);
        spx_uint32_t produced = spx_uint32_t(out.size());
        speex_resampler_process_float(resampler, 0, mono.data() + b * kBlock, &in, out.data(), &produced);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    speex_resampler_destroy(resampler);
    return seconds;
}

double goalSeconds(int channels, const std::vector<float> &microphone, const std::vector<float> &system)
{
    const AudioFormat format{kRate, channels, AudioSampleType::float32, true};
    DeepgramAudioEncoder encoder(format);
    qsizetype bytes = 0;
    MeetingAudioMixer mixer(format, MeetingAudioMixer::Output{{}, [&](const AudioBlock &block) {
                                                                  const QByteArray wire = encoder.encode(block);
                                                                  bytes += wire.size();
                                                                  benchmark::DoNotOptimize(wire.constData());
                                                              }});
    const auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        const void *const systemPlanes[] = {system.data() + b * kBlock * channels};
        const void *const microphonePlanes[] = {microphone.data() + b * kBlock * channels};
        mixer.pushSystemAudio(AudioBlock{format, kBlock, systemPlanes});
        mixer.pushMicrophone(AudioBlock{format, kBlock, microphonePlanes});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(bytes);
    return seconds;
}

void BM_MixResampleEncode(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const std::vector<float> microphone = sound(channels, 1.0);
    const std::vector<float> system = sound(channels, 2.0);
    // The floor resamples one channel of the same frames: the least any conversion must do.
    std::vector<float> mono(size_t(kBlocks * kBlock));
    for (size_t f = 0; f < mono.size(); ++f)
        mono[f] = microphone[f * size_t(channels)];

    std::vector<double> goal, floor, ratios;
    for (auto _ : state) {
        const double floorTime = floorSeconds(mono);
        const double goalTime = goalSeconds(channels, microphone, system);
        floor.push_back(floorTime);
        goal.push_back(goalTime);
        ratios.push_back(goalTime / floorTime);
        state.SetIterationTime(goalTime);
    }
    const double audioSeconds = double(kBlocks * kBlock) / kRate;
    state.counters["goal_us_per_block"] = median(goal) / kBlocks * 1e6;
    state.counters["floor_us_per_block"] = median(floor) / kBlocks * 1e6;
    state.counters["ratio"] = median(ratios);
    state.counters["realtime"] = audioSeconds / median(goal);
    state.counters["floor_realtime"] = audioSeconds / median(floor);
}

BENCHMARK(BM_MixResampleEncode)
    ->ArgName("channels")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

} // namespace
