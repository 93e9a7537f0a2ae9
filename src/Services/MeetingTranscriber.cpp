/*
 * Runs one live meeting capture at a time. start checks that the cloud session offers the
 * transcription service, looks up the devices, fetches a transcription token and builds a speech
 * session. It then wires handlers that send microphone and system audio through a mixer to the
 * session's sink, and levels to the activity meter, before starting the session and then the
 * backend. Each start and each stop writes a fresh m_generation. start compares it after every
 * await and throws CancellationError once another call has replaced it. Backend failures are
 * posted to the event loop and dropped unless their generation is still current, and every device
 * look-up refreshes m_serverReachable.
 */
#include "Services/MeetingTranscriber.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingCaptureError.h"
#include "Platform/AudioCaptureError.h"
#include "Platform/PulseAudioCaptureBackend.h"
#include "Services/DeepgramTranscript.h"
#include "Services/MeetingAudioActivity.h"
#include "Services/MeetingAudioMixer.h"
#include "Services/MeetingAudioSink.h"
#include "Support/EventLoopContext.h"

#include <QPointer>

#include <exception>

const QString MeetingTranscriber::unavailableText =
    QStringLiteral("文字起こしを利用できません。Sorvelの接続状態を確認してください。");
const QString MeetingTranscriber::noSystemSourceText =
    QStringLiteral("PC音声の取得元が見つかりません。ディスプレイと収録権限を確認してください。");
const QString MeetingTranscriber::noMicrophoneText =
    QStringLiteral("マイクが見つかりません。入力デバイスを確認してください。");
const QString MeetingTranscriber::systemAudioStoppedText =
    QStringLiteral("PC音声の取得が停止しました。収録権限を確認して再開してください。");
const QString MeetingTranscriber::microphoneChangedText =
    QStringLiteral("マイクの接続または音声形式が変わりました。入力デバイスを確認して再開してください。");

namespace {

// A microphone counts only when the backend names one and its format has a positive sample rate
// and channel count, so a 0 Hz or 0-channel format is treated as no microphone.
bool hasMicrophone(const AudioCaptureDevices &devices)
{
    return devices.microphone && devices.format.sampleRate > 0 && devices.format.channelCount > 0;
}

// The sound server's own failures, in the sentences the user reads.
std::exception_ptr explained(std::exception_ptr error)
{
    // The pointer is rethrown only to inspect its type. Sound-server kinds become the microphone
    // or system-source sentence; any other exception, or a kind the switch does not list, leaves
    // the catch blocks unchanged.
    try {
        std::rethrow_exception(error);
    } catch (const AudioCaptureError &capture) {
        switch (capture.kind()) {
        case AudioCaptureError::Kind::microphoneMissing:
        case AudioCaptureError::Kind::microphoneStreamFailed:
            return std::make_exception_ptr(MeetingCaptureError(MeetingTranscriber::noMicrophoneText));
        case AudioCaptureError::Kind::serverUnreachable:
        case AudioCaptureError::Kind::systemSourceMissing:
        case AudioCaptureError::Kind::systemStreamFailed:
            return std::make_exception_ptr(MeetingCaptureError(MeetingTranscriber::noSystemSourceText));
        }
    } catch (...) {
    }
    // Reached for non-capture errors and unlisted kinds: the caller rethrows the original
    // exception as it was.
    return error;
}

} // namespace

// A null backend is replaced by the default sound-server backend. The meter and the posting
// context exist from the start, so level() and failure reports work before any capture.
MeetingTranscriber::MeetingTranscriber(std::shared_ptr<AudioCaptureBackend> backend,
                                       DeepgramSession::Options sessionOptions, QObject *parent)
    : QObject(parent),
      m_backend(backend ? std::move(backend) : std::make_shared<PulseAudioCaptureBackend>()),
      m_sessionOptions(std::move(sessionOptions)),
      m_activity(std::make_shared<MeetingAudioActivity>()), m_context(std::make_shared<EventLoopContext>())
{
}

MeetingTranscriber::~MeetingTranscriber() = default;

// True only while no later start or stop has drawn a newer generation and the caller's token has
// not fired.
bool MeetingTranscriber::isCurrent(const QUuid &generation, const std::stop_token &stop) const
{
    return m_generation == generation && !stop.stop_requested();
}

AudioCaptureBackend::Handlers MeetingTranscriber::handlers(const std::shared_ptr<DeepgramSession> &session,
                                                           const AudioFormat &format, const QUuid &generation,
                                                           ErrorHandler onError)
{
    // The handlers capture their own shared pointers, so the meter and sink stay alive for the
    // backend even after a later start replaces m_activity or this object is gone.
    const std::shared_ptr<MeetingAudioActivity> activity = m_activity;
    const std::shared_ptr<MeetingAudioSink> sink = session->sink();
    // The mixer's first output records blocks as the microphone level; its second hands blocks to
    // the session's sink.
    const auto mixer = std::make_shared<MeetingAudioMixer>(
        format, MeetingAudioMixer::Output{
                    [activity](const AudioBlock &block) { activity->receive(block, MeetingAudioSource::microphone); },
                    [sink](const AudioBlock &block) { sink->deliver(block); },
                });

    AudioCaptureBackend::Handlers handlers;
    handlers.microphone = [mixer](const AudioBlock &block) { mixer->pushMicrophone(block); };
    // System audio is metered before it enters the mixer, while the microphone level comes from
    // the mixer's first output.
    handlers.systemAudio = [mixer, activity](const AudioBlock &block) {
        activity->receive(block, MeetingAudioSource::system);
        mixer->pushSystemAudio(block);
    };
    // From any thread; reaches the caller on the main thread only while this capture is current.
    handlers.failure = [context = m_context, self = QPointer<MeetingTranscriber>(this), generation,
                        onError = std::move(onError)](AudioCaptureBackend::Failure failure) {
        // The report is posted so that it runs on the event loop's thread. self guards against a
        // destroyed transcriber, and the generation check drops failures of a capture that a stop
        // or a new start has replaced.
        context->post([self, generation, onError, failure] {
            if (!self || self->m_generation != generation)
                return;
            // A changed microphone gets its own sentence; every other failure is reported as
            // stopped system audio.
            if (failure == AudioCaptureBackend::Failure::microphoneChanged)
                onError(microphoneChangedText);
            else
                onError(systemAudioStoppedText);
        });
    };
    return handlers;
}

QCoro::Task<void> MeetingTranscriber::start(QString locale, RIRavedStore *cloud, ResultHandler onResult,
                                            ErrorHandler onError)
{
    // The token given here never fires, so only a newer start or a stop cancels this call.
    return start(std::move(locale), cloud, std::move(onResult), std::move(onError), std::stop_token());
}

QCoro::Task<void> MeetingTranscriber::start(QString locale, RIRavedStore *cloud, ResultHandler onResult,
                                            ErrorHandler onError, std::stop_token stop)
{
    // The coroutine can outlive the transcriber and the cloud client, so both are held weakly and
    // checked after each await.
    const QPointer<MeetingTranscriber> self(this);
    const QPointer<RIRavedStore> cloudClient(cloud);
    const std::shared_ptr<AudioCaptureBackend> backend = m_backend;
    // An earlier capture is torn down first. Its stop draws a generation of its own, which the
    // lines below then replace.
    if (m_recording || !m_channels.isEmpty()) {
        co_await this->stop();
        if (!self)
            throw CancellationError(CancellationError::Reason::taskCancelled);
    }

    // Drawn after the stop, so that stop cannot invalidate this start.
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;

    // No device is looked up without the cloud service, but the new generation is already set, so
    // an older start still gives up.
    if (!cloud || !cloud->session() || !cloud->session()->offers(QStringLiteral("managed-deepgram")))
        throw MeetingCaptureError(unavailableText);
    const QString connectionID = cloud->connectionID();

    const AudioCaptureDevices devices = co_await lookUpDevices();
    if (!self || !isCurrent(generation, stop))
        throw CancellationError(CancellationError::Reason::taskCancelled);
    if (!devices.serverReachable || !devices.systemSource)
        throw MeetingCaptureError(noSystemSourceText);
    // The meter is replaced once a system source is found, even when the microphone check below
    // then fails.
    m_activity = std::make_shared<MeetingAudioActivity>();
    if (!hasMicrophone(devices))
        throw MeetingCaptureError(noMicrophoneText);

    // The cloud client may have been destroyed during the device look-up.
    if (!cloudClient)
        throw MeetingCaptureError(unavailableText);
    const TranscriptionToken token = co_await cloudClient->transcriptionToken(connectionID, stop);
    if (!self || !isCurrent(generation, stop))
        throw CancellationError(CancellationError::Reason::taskCancelled);

    // onError is copied into the session before it is moved into the handlers; swapping these two
    // lines would hand the session an empty handler.
    const auto session = std::make_shared<DeepgramSession>(DeepgramTranscript::request(token.access_token, locale),
                                                           std::move(onResult), onError, m_sessionOptions);
    AudioCaptureBackend::Handlers capture = handlers(session, devices.format, generation, std::move(onError));
    // The fields are set before the next awaits, so a stop arriving meanwhile finds this capture
    // and tears it down.
    m_recording = true;
    m_channels = {session};

    // From here on a failure undoes the start, unless a later start or stop owns the fields now.
    std::exception_ptr failure;
    try {
        co_await session->start(devices.format, stop);
        // A superseded start stops its session before giving up and never reaches the backend.
        if (!self || !isCurrent(generation, stop)) {
            co_await session->stop();
            throw CancellationError(CancellationError::Reason::taskCancelled);
        }
        co_await backend->start(devices, std::move(capture));
        // A stop made meanwhile has already torn the capture down: the backend runs its
        // operations in order.
        if (!self || !isCurrent(generation, stop))
            throw CancellationError(CancellationError::Reason::taskCancelled);
    } catch (const AudioCaptureError &error) {
        // The server went away between the look-up and the start.
        if (error.kind() == AudioCaptureError::Kind::serverUnreachable && self)
            self->m_serverReachable = false;
        // Both branches translate sound-server errors into the user's sentences; other errors pass
        // through unchanged.
        failure = explained(std::current_exception());
    } catch (...) {
        failure = explained(std::current_exception());
    }
    if (!failure)
        co_return;
    // Undone only while the generation is still ours; otherwise a later start or stop owns the
    // fields and this call just rethrows.
    if (self && self->m_generation == generation)
        co_await self->stop();
    std::rethrow_exception(failure);
}

QCoro::Task<void> MeetingTranscriber::stop()
{
    // The new generation cancels any start in progress and silences failure reports still queued.
    m_generation = QUuid::createUuid();
    const std::shared_ptr<AudioCaptureBackend> backend = m_backend;
    // Both fields are cleared before any await, so a start made during this stop sees nothing to
    // stop.
    const bool recording = std::exchange(m_recording, false);
    const QList<std::shared_ptr<DeepgramSession>> sessions = std::exchange(m_channels, {});

    // Each session stops taking audio at once; their endings overlap the backend's.
    std::vector<QCoro::Task<void>> stopping;
    stopping.reserve(size_t(sessions.size()));
    for (const std::shared_ptr<DeepgramSession> &session : sessions)
        stopping.push_back(session->stop());
    // The backend is stopped only when it was asked to record; a start that failed before the
    // backend reached it skips this.
    if (recording)
        co_await backend->stop();
    for (QCoro::Task<void> &task : stopping)
        co_await task;
}

QCoro::Task<AudioCaptureDevices> MeetingTranscriber::lookUpDevices()
{
    const QPointer<MeetingTranscriber> self(this);
    const std::shared_ptr<AudioCaptureBackend> backend = m_backend;
    // The reachability is recorded only while the transcriber still exists; the devices are
    // returned either way.
    const AudioCaptureDevices devices = co_await backend->devices();
    if (self)
        self->m_serverReachable = devices.serverReachable;
    co_return devices;
}

float MeetingTranscriber::level(MeetingAudioSource source) const
{
    // Before the first start this is the meter made by the constructor.
    return m_activity->level(source);
}

QCoro::Task<void> MeetingTranscriber::checkPermissions()
{
    // Its only lasting effect is the updated m_serverReachable.
    co_await lookUpDevices();
}

QCoro::Task<void> MeetingTranscriber::requestPermissions()
{
    const AudioCaptureDevices devices = co_await lookUpDevices();
    // A missing server reports the microphone sentence, and it is checked before the system
    // source.
    if (!devices.serverReachable || !hasMicrophone(devices))
        throw MeetingCaptureError(noMicrophoneText);
    if (!devices.systemSource)
        throw MeetingCaptureError(noSystemSourceText);
}
