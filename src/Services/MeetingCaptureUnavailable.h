#pragma once

#include "Services/MeetingCapturing.h"

// Capture where this build has none: starting reports that transcription cannot be used, and
// there is nothing to stop or to measure.
class MeetingCaptureUnavailable final : public MeetingCapturing {
public:
    QCoro::Task<void> start(
        QString language, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> requestPermissions() override;
    bool permissionsGranted() const override { return true; }
    float level(MeetingAudioSource) const override { return 0; }
};
