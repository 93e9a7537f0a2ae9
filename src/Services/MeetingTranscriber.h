#pragma once

#include "Models/MeetingSegment.h"
#include "Platform/AudioCaptureBackend.h"
#include "Services/DeepgramSession.h"
#include "Services/MeetingCapturing.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

class MeetingAudioActivity;
class RIRavedStore;

// Live capture of one meeting at a time: the computer's sound and the microphone, mixed and
// streamed to one speech-to-text session, with a level per source. Main thread only; the meeting
// controller is its only caller and alone decides to stop (the transcriber never stops itself).
// Segments and error texts reach the controller only through the two callbacks given to start().
//
// Every start and every stop draw a new generation. A start compares the one it drew after each
// wait and gives up with CancellationError once another start or stop has taken over, touching
// nothing that now belongs to them; reports of a capture that is no longer current are dropped.
// On this platform capture is permitted when the sound server answers.
class MeetingTranscriber final : public QObject, public MeetingCapturing {
    Q_OBJECT

public:
    using ResultHandler = MeetingCapturing::ResultHandler;
    using ErrorHandler = MeetingCapturing::ErrorHandler;
    static_assert(std::is_same_v<ResultHandler, DeepgramSession::ResultHandler>
                  && std::is_same_v<ErrorHandler, DeepgramSession::ErrorHandler>);

    static const QString unavailableText;
    static const QString noSystemSourceText;
    static const QString noMicrophoneText;
    static const QString systemAudioStoppedText;
    static const QString microphoneChangedText;

    // Without a backend, the sound server's. The options go to every speech session.
    explicit MeetingTranscriber(std::shared_ptr<AudioCaptureBackend> backend = {},
                                DeepgramSession::Options sessionOptions = {}, QObject *parent = nullptr);
    ~MeetingTranscriber() override;

    // The level meter of the latest capture (a new one at each start that found its devices).
    // Read it afresh each time; do not keep it.
    const MeetingAudioActivity &activity() const { return *m_activity; }

    // Starts capture and transcription; returns once both sources are recorded and the session
    // streams. locale is the transcription language ("ja-JP" unless changed); cloud may be null.
    // Throws MeetingCaptureError with its sentence, the errors of the transcription token and of
    // the session's start, or CancellationError once stop() or another start() took over or the
    // token fired. A capture that still runs is stopped first.
    QCoro::Task<void> start(QString locale, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError) override;
    // The same, also given up with CancellationError when the token fires.
    QCoro::Task<void> start(QString locale, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError,
                            std::stop_token stop);
    // Releases everything of the current capture and waits until its session has finished
    // (its final results and warning still reach the callbacks). Valid in every state.
    QCoro::Task<void> stop() override;

    // Whether capture is permitted, without asking: the sound server answered the latest look-up
    // (that of checkPermissions(), requestPermissions() or a start) and no start found it gone
    // since. False until the server has been asked.
    bool permissionsGranted() const override { return m_serverReachable; }
    // Asks the sound server again (on the backend's thread).
    QCoro::Task<void> checkPermissions() override;
    // Looks the devices up again; throws noMicrophoneText or noSystemSourceText when the server or
    // a device is missing.
    QCoro::Task<void> requestPermissions() override;
    // The latest level of the source, 0 ... 1 (the level meter of the current capture).
    float level(MeetingAudioSource source) const override;

private:
    bool isCurrent(const QUuid &generation, const std::stop_token &stop) const;
    QCoro::Task<AudioCaptureDevices> lookUpDevices();
    AudioCaptureBackend::Handlers handlers(const std::shared_ptr<DeepgramSession> &session,
                                           const AudioFormat &format, const QUuid &generation, ErrorHandler onError);

    std::shared_ptr<AudioCaptureBackend> m_backend;
    DeepgramSession::Options m_sessionOptions;
    std::shared_ptr<MeetingAudioActivity> m_activity;
    std::shared_ptr<EventLoopContext> m_context;
    QList<std::shared_ptr<DeepgramSession>> m_channels;
    // The backend was asked to record for the current capture.
    bool m_recording = false;
    bool m_serverReachable = false;
    QUuid m_generation = QUuid::createUuid();
};
