#pragma once

#include "Platform/AudioBlock.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The devices one meeting capture records, as the sound server reports them now.
struct AudioCaptureDevices {
    bool serverReachable = false;
    // The default output device, and the source that carries what it plays.
    std::optional<QString> output;
    std::optional<QString> systemSource;
    // The default input device.
    std::optional<QString> microphone;
    // The format both sources are delivered in: the microphone's channels at a rate the
    // backend picks from the microphone's. No channels or no rate when there is no microphone.
    AudioFormat format;

    bool operator==(const AudioCaptureDevices &) const = default;
};

// Capture of the computer's sound output and the microphone at the same time.
//
// Operations run one at a time in call order, off the caller's thread: a stop() made while a
// start() runs takes effect after that start, and tears down what it built.
class AudioCaptureBackend {
public:
    enum class Failure {
        systemAudioStopped, // recording of the output ended, or another output became the default
        microphoneChanged,  // the input device went away or another became the default
    };

    struct Handlers {
        // Blocks of each source in the capture format, on the backend's capture thread; the two
        // are never called at the same time, and neither after stop() returned.
        std::function<void(const AudioBlock &)> systemAudio;
        std::function<void(const AudioBlock &)> microphone;
        // A running capture broke. Any thread; at most once per capture.
        std::function<void(Failure)> failure;
    };

    virtual ~AudioCaptureBackend() = default;

    // Never throws: without a sound server it answers serverReachable false.
    virtual QCoro::Task<AudioCaptureDevices> devices() = 0;
    // Records both sources until stop(). Throws AudioCaptureError.
    virtual QCoro::Task<void> start(AudioCaptureDevices devices, Handlers handlers) = 0;
    // Ends the capture, if one runs; no handler is called once it returned. Never throws.
    virtual QCoro::Task<void> stop() = 0;
};
