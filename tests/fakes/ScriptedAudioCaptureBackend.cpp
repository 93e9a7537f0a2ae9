/*
 * Every operation takes the AsyncGate first and keeps it through a Holder, so devices, start and
 * stop run one at a time, and a held step keeps later calls waiting behind it. A hold is an
 * unsettled AsyncResult in the slot of its Step. pause waits on it, and release settles it and
 * empties the slot. Counters rise before the pause, so a held call is already counted.
 */
#include "ScriptedAudioCaptureBackend.h"

AudioCaptureDevices ScriptedAudioCaptureBackend::standardDevices(double rate, int channels)
{
    AudioCaptureDevices devices;
    devices.serverReachable = true;
    devices.output = QStringLiteral("speakers");
    devices.systemSource = QStringLiteral("speakers.monitor");
    devices.microphone = QStringLiteral("microphone");
    devices.format = AudioFormat{rate, channels, AudioSampleType::float32, true};
    return devices;
}

void ScriptedAudioCaptureBackend::hold(Step step)
{
    // emplace replaces any earlier hold of the same step that was never released.
    m_holds[size_t(step)].emplace();
}

void ScriptedAudioCaptureBackend::release(Step step)
{
    if (auto &held = m_holds[size_t(step)]) {
        held->setValue(true);
        held.reset();
    }
}

QCoro::Task<void> ScriptedAudioCaptureBackend::pause(Step step)
{
    // The slot is read only when a call reaches this point, so a hold set later does not stop a
    // call that is already past it.
    if (std::optional<AsyncResult<bool>> held = m_holds[size_t(step)]) {
        m_waiting[size_t(step)] = true;
        co_await held->wait();
        m_waiting[size_t(step)] = false;
    }
}

QCoro::Task<AudioCaptureDevices> ScriptedAudioCaptureBackend::devices()
{
    co_await m_gate.acquire();
    AsyncGate::Holder holder(&m_gate);
    // Counted before the pause, so a held lookup already shows in lookups().
    ++m_lookups;
    co_await pause(Step::devices);
    co_return reported;
}

QCoro::Task<void> ScriptedAudioCaptureBackend::start(AudioCaptureDevices devices, Handlers handlers)
{
    co_await m_gate.acquire();
    AsyncGate::Holder holder(&m_gate);
    ++m_starts;
    co_await pause(Step::start);
    // The throw comes after counting and pausing and leaves the capture state and handlers as they
    // were.
    if (startFailure)
        throw AudioCaptureError(*startFailure);
    m_startedWith = devices;
    m_handlers = std::move(handlers);
    m_capturing = true;
}

QCoro::Task<void> ScriptedAudioCaptureBackend::stop()
{
    co_await m_gate.acquire();
    AsyncGate::Holder holder(&m_gate);
    ++m_stops;
    // With the handlers cleared and the flag off, later deliver and fail calls do nothing until
    // the next successful start.
    m_handlers = {};
    m_capturing = false;
}

void ScriptedAudioCaptureBackend::deliverMicrophone(const AudioBlock &block)
{
    if (m_capturing && m_handlers.microphone)
        m_handlers.microphone(block);
}

void ScriptedAudioCaptureBackend::deliverSystemAudio(const AudioBlock &block)
{
    if (m_capturing && m_handlers.systemAudio)
        m_handlers.systemAudio(block);
}

void ScriptedAudioCaptureBackend::fail(Failure failure)
{
    if (m_capturing && m_handlers.failure)
        m_handlers.failure(failure);
}
