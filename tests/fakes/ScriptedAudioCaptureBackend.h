#pragma once

#include "Platform/AudioCaptureBackend.h"
#include "Platform/AudioCaptureError.h"
#include "Support/AsyncGate.h"
#include "Support/AsyncResult.h"

#include <optional>
#include <vector>

// An AudioCaptureBackend the test drives: it reports the devices it is given, records what it
// was asked, runs its operations one at a time like the real one, can hold an operation until the
// test releases it, and hands the test's blocks and failures to the running capture's handlers.
class ScriptedAudioCaptureBackend final : public AudioCaptureBackend {
public:
    enum class Step { devices, start };

    // A reachable server with an output monitor and a microphone of this format.
    static AudioCaptureDevices standardDevices(double rate = 48000, int channels = 1);

    AudioCaptureDevices reported = standardDevices();
    std::optional<AudioCaptureError::Kind> startFailure;

    // The next call of the step waits until release(step).
    void hold(Step step);
    void release(Step step);
    bool isWaiting(Step step) const { return m_waiting[size_t(step)]; }

    QCoro::Task<AudioCaptureDevices> devices() override;
    QCoro::Task<void> start(AudioCaptureDevices devices, Handlers handlers) override;
    QCoro::Task<void> stop() override;

    bool isCapturing() const { return m_capturing; }
    int lookups() const { return m_lookups; }
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    const std::optional<AudioCaptureDevices> &startedWith() const { return m_startedWith; }

    // Hands a block or a failure to the running capture, on the calling thread; nothing without one.
    void deliverMicrophone(const AudioBlock &block);
    void deliverSystemAudio(const AudioBlock &block);
    void fail(Failure failure);

private:
    QCoro::Task<void> pause(Step step);

    AsyncGate m_gate;
    std::optional<AsyncResult<bool>> m_holds[2];
    bool m_waiting[2] = {false, false};
    Handlers m_handlers;
    bool m_capturing = false;
    int m_lookups = 0;
    int m_starts = 0;
    int m_stops = 0;
    std::optional<AudioCaptureDevices> m_startedWith;
};
