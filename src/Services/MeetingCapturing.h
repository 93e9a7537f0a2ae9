#pragma once

#include "Models/MeetingSegment.h"

#include <QString>

#include <QCoroTask>

#include <functional>

class RIRavedStore;

// What the meeting controller drives of live capture and transcription: start, stop, the
// permission prompt, the permission preflight and the two level meters. Everything runs on the
// main thread; the callbacks are called on it, one at a time, in arrival order.
class MeetingCapturing {
public:
    using ResultHandler = std::function<void(const MeetingSegment &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~MeetingCapturing() = default;

    // Returns once system audio, microphone and the speech-to-text stream run. Throws
    // MeetingCaptureError with the sentence to show, or CancellationError when stop() came first.
    // Segments arrive with source "mixed"; an error is reported once, and capture keeps running
    // until stop().
    virtual QCoro::Task<void> start(QString language, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError)
        = 0;
    // Valid in every state; never throws. Final results may still arrive through onResult.
    virtual QCoro::Task<void> stop() = 0;
    // Asks for access; throws MeetingCaptureError naming the missing permission.
    virtual QCoro::Task<void> requestPermissions() = 0;
    // Whether system audio and the microphone may be captured, as last found out; never prompts.
    virtual bool permissionsGranted() const = 0;
    // Finds out again, without prompting and off the main thread, what permissionsGranted() answers.
    // Never throws.
    virtual QCoro::Task<void> checkPermissions() = 0;
    // The latest level 0…1 of a source, 0 without a recent reading.
    virtual float level(MeetingAudioSource source) const = 0;
};
