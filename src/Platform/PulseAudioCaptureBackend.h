#pragma once

#include "Platform/AudioCaptureBackend.h"

#include <QString>

#include <memory>
#include <optional>

class SerialExecutor;

// Capture through PulseAudio (also served by PipeWire): the default output's monitor source
// for the computer's sound and the default source for the microphone, both recorded as 32-bit
// float in one format so they can be mixed frame by frame. Setup and teardown run on a worker
// thread of their own; blocks arrive on PulseAudio's mainloop thread.
class PulseAudioCaptureBackend final : public AudioCaptureBackend {
public:
    // server: a PulseAudio server address; none for the user's own server.
    explicit PulseAudioCaptureBackend(std::optional<QString> server = std::nullopt);
    ~PulseAudioCaptureBackend() override;

    QCoro::Task<AudioCaptureDevices> devices() override;
    QCoro::Task<void> start(AudioCaptureDevices devices, Handlers handlers) override;
    QCoro::Task<void> stop() override;

    // The format both streams are recorded in for a device of this rate and channel count: the
    // device's own rate when it is a whole multiple of 16000 Hz, else 48000 Hz (the server
    // converts), so the speech encoder's resampling stays a whole-number ratio.
    static AudioFormat captureFormat(double deviceRate, int channelCount);

private:
    class Capture;

    const std::optional<QString> m_server;
    // Touched only by jobs of the executor (and the destructor, once the executor is idle).
    std::unique_ptr<Capture> m_capture;
    std::unique_ptr<SerialExecutor> m_executor;
};
