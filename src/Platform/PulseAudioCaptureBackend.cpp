/*
 * Captures the default output's monitor and the default input through the PulseAudio client
 * library. `devices()` runs a ServerProbe on the executor: a private blocking mainloop connects,
 * reads the server's defaults and the input's sample spec, and fills AudioCaptureDevices.
 * `start()` validates those devices, then on the executor replaces any current Capture with a new
 * one. That Capture's threaded mainloop delivers float32 blocks and reports failures through the
 * handlers. `stop()` and the destructor tear the capture down.
 */
#include "Platform/PulseAudioCaptureBackend.h"

#include "Platform/AudioCaptureError.h"
#include "Support/SerialExecutor.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>

namespace {

using namespace std::chrono_literals;

// How long the server may take to accept us and to start a stream before we give up.
constexpr auto kServerTimeout = 3s;
// Blocks of about this many frames keep the level display lively without waking up too often.
constexpr int kFragmentFrames = 1024;
// captureFormat keeps a device rate only when it is at least this and an exact multiple of it;
// otherwise it asks for kFallbackRate.
constexpr double kSpeechRate = 16000;
constexpr double kFallbackRate = 48000;

pa_proplist *applicationProperties()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sorvel");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "jp.sorvel.app");
    return properties;
}

pa_context *newContext(pa_mainloop_api *api)
{
    pa_proplist *properties = applicationProperties();
    pa_context *context = pa_context_new_with_proplist(api, "Sorvel", properties);
    // The context keeps its own copy of the properties, so the list can be freed as soon as the
    // context exists.
    pa_proplist_free(properties);
    return context;
}

const char *serverAddress(const std::optional<QByteArray> &server)
{
    // A null address makes pa_context_connect use the library's default server.
    return server ? server->constData() : nullptr;
}

bool isEndState(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

bool isEndState(pa_stream_state_t state)
{
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

std::optional<QString> text(const char *value)
{
    // A missing or empty device name becomes nullopt, so a server without a default device yields
    // no device rather than an empty name.
    if (!value || !*value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// One look at the server with a mainloop of our own, driven here until an answer or the deadline.
class ServerProbe {
public:
    // m_deadline is initialised as the probe is built, so the connection and every later query
    // share one kServerTimeout of 3 s. NOAUTOSPAWN keeps a missing server from being launched, so
    // it reads as unreachable.
    explicit ServerProbe(const std::optional<QByteArray> &server)
        : m_loop(pa_mainloop_new()), m_context(newContext(pa_mainloop_get_api(m_loop)))
    {
        m_connected = pa_context_connect(m_context, serverAddress(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    // The context is disconnected and released before the loop it was built on is freed.
    ~ServerProbe()
    {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }

    ServerProbe(const ServerProbe &) = delete;
    ServerProbe &operator=(const ServerProbe &) = delete;

    // Returns whatever has been found at the first failure. Before READY nothing is set; after it,
    // serverReachable is true even when no device is found.
    AudioCaptureDevices run()
    {
        AudioCaptureDevices devices;
        // Short-circuits when connect already failed. The wait stops at READY or at an end state,
        // and only READY continues.
        if (!m_connected || !iterateUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY
                                                              || isEndState(pa_context_get_state(m_context)); })
            || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return devices;
        devices.serverReachable = true;

        struct Defaults {
            std::optional<QString> sink;
            std::optional<QString> source;
        } defaults;
        if (!await(pa_context_get_server_info(
                m_context,
                [](pa_context *, const pa_server_info *info, void *data) {
                    auto *d = static_cast<Defaults *>(data);
                    if (info) {
                        d->sink = text(info->default_sink_name);
                        d->source = text(info->default_source_name);
                    }
                },
                &defaults)))
            return devices;

        // output and systemSource are set together and only when the sink has a monitor, which
        // start() requires of both.
        if (defaults.sink) {
            const QByteArray name = defaults.sink->toUtf8();
            std::optional<QString> monitor;
            await(pa_context_get_sink_info_by_name(
                m_context, name.constData(),
                [](pa_context *, const pa_sink_info *info, int eol, void *data) {
                    // The library calls this once per result with eol 0 and a real info, then once
                    // more with eol set; only the first kind is used.
                    if (eol == 0 && info)
                        *static_cast<std::optional<QString> *>(data) = text(info->monitor_source_name);
                },
                &monitor));
            if (monitor) {
                devices.output = defaults.sink;
                devices.systemSource = monitor;
            }
        }
        if (defaults.source) {
            const QByteArray name = defaults.source->toUtf8();
            std::optional<pa_sample_spec> spec;
            await(pa_context_get_source_info_by_name(
                m_context, name.constData(),
                [](pa_context *, const pa_source_info *info, int eol, void *data) {
                    if (eol == 0 && info)
                        *static_cast<std::optional<pa_sample_spec> *>(data) = info->sample_spec;
                },
                &spec));
            // The format follows the input's spec. For example, 44100 Hz stereo gives 48000 Hz
            // with 2 channels, and 96000 Hz stays 96000 Hz. A zero rate or zero channels leaves
            // the microphone unset.
            if (spec && spec->rate > 0 && spec->channels > 0) {
                devices.microphone = defaults.source;
                devices.format = PulseAudioCaptureBackend::captureFormat(spec->rate, spec->channels);
            }
        }
        return devices;
    }

private:
    // Drives the loop until the condition holds; false when the deadline passed or the loop failed.
    bool iterateUntil(const std::function<bool()> &done)
    {
        // Each round polls at most the time left: with 1.2 s remaining, prepare gets 1,200,000 µs.
        // Any negative return from prepare, poll or dispatch ends the wait as failed.
        while (!done()) {
            const auto left
                = std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - std::chrono::steady_clock::now());
            if (left <= 0us)
                return false;
            if (pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    bool await(pa_operation *operation)
    {
        // A null operation means the request could not be sent.
        if (!operation)
            return false;
        const bool finished
            = iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // Cancelling an unfinished operation keeps its callback from writing later into the
        // caller's local result.
        if (!finished)
            pa_operation_cancel(operation);
        // A finished operation can still be CANCELLED, for example when the context failed, and
        // that counts as failure.
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return finished && done;
    }

    pa_mainloop *m_loop;
    pa_context *m_context;
    bool m_connected = false;
    const std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + kServerTimeout;
};

} // namespace

// One running capture: its own threaded mainloop, a context and the two record streams. Built and
// torn down on the backend's worker thread; the callbacks run on the mainloop's thread.
class PulseAudioCaptureBackend::Capture {
public:
    // Only allocates the loop and context; nothing connects until open().
    Capture(const AudioCaptureDevices &devices, Handlers handlers)
        : m_devices(devices), m_handlers(std::move(handlers)), m_loop(pa_threaded_mainloop_new()),
          m_context(newContext(pa_threaded_mainloop_get_api(m_loop)))
    {
    }

    // Connects and starts both streams; throws AudioCaptureError. The destructor cleans up either way.
    void open(const std::optional<QByteArray> &server)
    {
        // The state callback is installed before connecting so no transition is missed; it wakes
        // waitUntil.
        pa_context_set_state_callback(m_context, &Capture::contextStateChanged, this);
        // Connect runs before the loop thread starts, so no lock is needed yet.
        if (pa_context_connect(m_context, serverAddress(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop) < 0)
            throw AudioCaptureError(AudioCaptureError::Kind::serverUnreachable);
        // Tells the destructor that teardown must take the lock and stop the loop's thread.
        m_loopStarted = true;

        // The lock is held for the rest of open. Callbacks, which run locked, get in only while
        // waitUntil's wait releases it.
        const Locked locked(m_loop);
        const bool ready = waitUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || isEndState(state);
        });
        if (!ready || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            throw AudioCaptureError(AudioCaptureError::Kind::serverUnreachable);
        // start() has already checked that both sources are set. Both streams are created before
        // the wait so they start together.
        m_system = openStream(*m_devices.systemSource, "PC音声", AudioCaptureError::Kind::systemStreamFailed);
        m_microphone = openStream(*m_devices.microphone, "マイク", AudioCaptureError::Kind::microphoneStreamFailed);
        // Each waitUntil call gets its own 3 s, so open can take about 6 s in all. The system
        // stream is checked first, so when both fail the error is systemStreamFailed.
        const bool started = waitUntil([this] {
            return streamSettled(m_system) && streamSettled(m_microphone);
        });
        if (!started || pa_stream_get_state(m_system) != PA_STREAM_READY)
            throw AudioCaptureError(AudioCaptureError::Kind::systemStreamFailed);
        if (pa_stream_get_state(m_microphone) != PA_STREAM_READY)
            throw AudioCaptureError(AudioCaptureError::Kind::microphoneStreamFailed);
        // A new default input or output is a different device than the one recorded.
        pa_context_set_subscribe_callback(m_context, &Capture::serverChanged, this);
        // The subscription request is released without waiting, and its outcome is not checked.
        if (pa_operation *operation = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
            pa_operation_unref(operation);
        // Set last, under the lock: report and readable ignore everything that happens during
        // setup, and setup failures are thrown instead.
        m_running = true;
    }

    ~Capture()
    {
        // m_running is cleared first so teardown delivers no blocks and reports nothing. Callbacks
        // are removed before disconnecting so the context's end state triggers no report.
        if (m_loopStarted) {
            {
                const Locked locked(m_loop);
                m_running = false;
                closeStream(m_system);
                closeStream(m_microphone);
                pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_disconnect(m_context);
            }
            // Called after the inner scope has released the lock, since stopping waits for the
            // loop's thread to finish.
            pa_threaded_mainloop_stop(m_loop);
        } else {
            // The loop thread never ran, so no lock is taken.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
        // The context is released before the loop it was built on is freed.
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }

    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

private:
    // Holds the mainloop's lock for a scope; the callbacks run with it held.
    class Locked {
    public:
        explicit Locked(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
        Locked(const Locked &) = delete;
        Locked &operator=(const Locked &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // With the mainloop locked: waits for the condition, at most until the deadline.
    bool waitUntil(const std::function<bool()> &done)
    {
        // Returns at once when the condition already holds, without setting a timer.
        if (done())
            return true;
        bool timedOut = false;
        struct Alarm {
            pa_threaded_mainloop *loop;
            bool *timedOut;
        } alarm{m_loop, &timedOut};
        // The deadline is absolute on the realtime clock, kServerTimeout from this call.
        const pa_usec_t at = pa_rtclock_now() + pa_usec_t(std::chrono::microseconds(kServerTimeout).count());
        pa_time_event *event = pa_context_rttime_new(
            m_context, at,
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data) {
                // Runs on the loop thread with the lock held; it sets the flag and signals so the
                // wait below wakes.
                auto *a = static_cast<Alarm *>(data);
                *a->timedOut = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        // pa_threaded_mainloop_wait releases the lock while asleep and retakes it. State callbacks
        // signal too, so the condition is checked again after every wakeup.
        while (!done() && !timedOut)
            pa_threaded_mainloop_wait(m_loop);
        // The timer is freed before `alarm`, a local, goes out of scope, so it cannot fire into a
        // finished frame.
        if (event)
            pa_threaded_mainloop_get_api(m_loop)->time_free(event);
        // The condition decides the result rather than the flag, so a condition met together with
        // the timeout still counts as done.
        return done();
    }

    pa_stream *openStream(const QString &source, const char *name, AudioCaptureError::Kind failure)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(m_devices.format.sampleRate),
                                  uint8_t(m_devices.format.channelCount)};
        // An invalid spec, such as zero channels or an out-of-range rate, yields no stream and
        // throws the caller's failure kind.
        pa_stream *stream = pa_sample_spec_valid(&spec) ? pa_stream_new(m_context, name, &spec, nullptr) : nullptr;
        if (!stream)
            throw AudioCaptureError(failure);
        pa_stream_set_state_callback(stream, &Capture::streamStateChanged, this);
        pa_stream_set_read_callback(stream, &Capture::readable, this);
        pa_buffer_attr attributes{};
        // (uint32_t)-1 lets the server pick each of these fields. Only fragsize is set: a stereo
        // float32 frame is 8 bytes, so 8192 bytes hold 1024 frames, about 21 ms at 48000 Hz.
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_frame_size(&spec) * kFragmentFrames);
        const QByteArray device = source.toUtf8();
        // Not moved to another device when this one goes: that ends the capture instead.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, device.constData(), &attributes, flags) < 0) {
            // The stream is released and not returned, so the member it would have filled stays
            // null.
            closeStream(stream);
            throw AudioCaptureError(failure);
        }
        return stream;
    }

    static bool streamSettled(pa_stream *stream)
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // End states count as settled so the wait in open does not hang on a stream that failed.
        return state == PA_STREAM_READY || isEndState(state);
    }

    static void closeStream(pa_stream *&stream)
    {
        if (!stream)
            return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        // Disconnect is only called in CREATING or READY. Clearing the caller's pointer makes a
        // second call a no-op, as when the destructor follows a failed open.
        if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void report(Failure failure)
    {
        // The atomic exchange lets only the first failure reach the handler, even when several
        // callbacks report.
        if (m_running && !m_reported.exchange(true) && m_handlers.failure)
            m_handlers.failure(failure);
    }

    static void contextStateChanged(pa_context *context, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        // During open m_running is false, so an end state only wakes the waiter and open throws.
        if (isEndState(pa_context_get_state(context)))
            self->report(Failure::systemAudioStopped);
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void streamStateChanged(pa_stream *stream, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        // The stream is identified by comparing pointers with the two members.
        if (isEndState(pa_stream_get_state(stream)))
            self->report(stream == self->m_microphone ? Failure::microphoneChanged : Failure::systemAudioStopped);
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void serverChanged(pa_context *context, pa_subscription_event_type_t, uint32_t, void *data)
    {
        // Server events carry no device names, so the defaults are fetched again. The operation is
        // released without waiting, and checkDefaults receives the same Capture pointer.
        if (pa_operation *operation = pa_context_get_server_info(context, &Capture::checkDefaults, data))
            pa_operation_unref(operation);
    }

    static void checkDefaults(pa_context *, const pa_server_info *info, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        if (!info)
            return;
        // Optional comparison also treats a removed default (nullopt) as a change. The microphone
        // is checked first, so when both change only microphoneChanged is reported.
        if (text(info->default_source_name) != self->m_devices.microphone)
            self->report(Failure::microphoneChanged);
        else if (text(info->default_sink_name) != self->m_devices.output)
            self->report(Failure::systemAudioStopped);
    }

    static void readable(pa_stream *stream, size_t, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        const auto &deliver = stream == self->m_microphone ? self->m_handlers.microphone : self->m_handlers.systemAudio;
        // Frame size assumes float32 samples: 4 bytes times the channel count.
        const size_t frameBytes = sizeof(float) * size_t(self->m_devices.format.channelCount);
        // Drains everything readable in one call rather than one fragment per callback.
        while (pa_stream_readable_size(stream) > 0) {
            const void *bytes = nullptr;
            size_t length = 0;
            // A zero length means nothing is pending, so there is nothing to drop.
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                return;
            // A hole (no bytes) carries nothing to record.
            if (bytes && self->m_running && deliver) {
                // The data arrives interleaved, so one plane holds all channels. It points into
                // the server's buffer, which pa_stream_drop releases. For example, 8192 bytes of
                // stereo audio deliver 1024 frames.
                const void *const planes[] = {bytes};
                deliver(AudioBlock{self->m_devices.format, qsizetype(length / frameBytes), planes});
            }
            // Holes are dropped as well, otherwise peek would return them again.
            pa_stream_drop(stream);
        }
    }

    const AudioCaptureDevices m_devices;
    const Handlers m_handlers;
    pa_threaded_mainloop *m_loop;
    pa_context *m_context;
    pa_stream *m_system = nullptr;
    pa_stream *m_microphone = nullptr;
    bool m_loopStarted = false;
    // Changed only with the mainloop locked; read by its callbacks, which run locked.
    bool m_running = false;
    // Atomic because report can be called from different callbacks.
    std::atomic<bool> m_reported = false;
};

PulseAudioCaptureBackend::PulseAudioCaptureBackend(std::optional<QString> server)
    : m_server(std::move(server)), m_executor(std::make_unique<SerialExecutor>())
{
}

PulseAudioCaptureBackend::~PulseAudioCaptureBackend()
{
    // Lets queued jobs finish first, so the capture is then reset on this thread with no job
    // running.
    m_executor->waitForDone();
    m_capture.reset();
}

AudioFormat PulseAudioCaptureBackend::captureFormat(double deviceRate, int channelCount)
{
    // For example, 32000 stays 32000, 44100 becomes 48000, and 8000 becomes 48000 because it is
    // below 16000.
    const bool wholeMultiple = deviceRate >= kSpeechRate && std::fmod(deviceRate, kSpeechRate) == 0;
    return AudioFormat{wholeMultiple ? deviceRate : kFallbackRate, channelCount, AudioSampleType::float32, true};
}

QCoro::Task<AudioCaptureDevices> PulseAudioCaptureBackend::devices()
{
    // The address is converted to UTF-8 bytes owned by the job, which keeps them alive while the
    // worker runs.
    std::optional<QByteArray> server;
    if (m_server)
        server = m_server->toUtf8();
    // The probe blocks a worker thread for up to kServerTimeout.
    return m_executor->run([server] { return ServerProbe(server).run(); });
}

QCoro::Task<void> PulseAudioCaptureBackend::start(AudioCaptureDevices devices, Handlers handlers)
{
    // These checks throw before any job is queued, and the awaiting caller sees the
    // AudioCaptureError.
    if (!devices.serverReachable)
        throw AudioCaptureError(AudioCaptureError::Kind::serverUnreachable);
    if (!devices.systemSource || !devices.output)
        throw AudioCaptureError(AudioCaptureError::Kind::systemSourceMissing);
    if (!devices.microphone || devices.format.sampleRate <= 0 || devices.format.channelCount <= 0)
        throw AudioCaptureError(AudioCaptureError::Kind::microphoneMissing);
    std::optional<QByteArray> server;
    if (m_server)
        server = m_server->toUtf8();
    // A named job: g++ 12 destroys a lambda made inside a co_await expression twice.
    auto job = [this, server, devices = std::move(devices), handlers = std::move(handlers)]() mutable {
        // The old capture is torn down before the new one is built, so two captures never share
        // the devices. If open throws, the local unique_ptr destroys the new capture and m_capture
        // stays empty.
        m_capture.reset();
        auto capture = std::make_unique<Capture>(devices, std::move(handlers));
        capture->open(server);
        m_capture = std::move(capture);
    };
    co_await m_executor->run(std::move(job));
}

QCoro::Task<void> PulseAudioCaptureBackend::stop()
{
    // Runs on the executor like start, since the header restricts m_capture to jobs of the
    // executor.
    return m_executor->run([this] { m_capture.reset(); });
}
