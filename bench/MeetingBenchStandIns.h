#pragma once

// Capture and assistance for meeting benchmarks that time the controller alone: no audio, no
// cloud, nothing available, so no timer or request of theirs runs inside a measurement (a manual
// capture hands over the utterances the benchmark gives it).

#include "Models/MeetingCaptureError.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingAssisting.h"
#include "Services/MeetingCapturing.h"
#include "Support/SorvelError.h"

#include <QCoroTask>

namespace BenchSupport {

class NoCapture final : public MeetingCapturing {
public:
    QCoro::Task<void> start(QString, RIRavedStore *, ResultHandler, ErrorHandler) override
    {
        throw MeetingCaptureError(QStringLiteral("capture is not part of this benchmark"));
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> requestPermissions() override { co_return; }
    bool permissionsGranted() const override { return false; }
    QCoro::Task<void> checkPermissions() override { co_return; }
    float level(MeetingAudioSource) const override { return 0; }
};

// Capture that starts at once and delivers the utterances the benchmark hands it.
class ManualCapture final : public MeetingCapturing {
public:
    QCoro::Task<void> start(QString, RIRavedStore *, ResultHandler onResult, ErrorHandler) override
    {
        m_onResult = std::move(onResult);
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> requestPermissions() override { co_return; }
    bool permissionsGranted() const override { return true; }
    QCoro::Task<void> checkPermissions() override { co_return; }
    float level(MeetingAudioSource) const override { return 0; }

    void deliver(const MeetingSegment &segment) const
    {
        if (m_onResult)
            m_onResult(segment);
    }

private:
    ResultHandler m_onResult;
};

class NoAssistance final : public MeetingAssisting {
public:
    std::optional<QUuid> updatingID() const override { return std::nullopt; }
    void cancel() override { }
    QCoro::Task<void> update(MeetingRecord, bool, Apply) override { co_return; }
    bool isAvailable() const override { return false; }
    QCoro::Task<QString> meetingTitle(MeetingRecord) override
    {
        throw CancellationError(CancellationError::Reason::taskCancelled);
        co_return QString();
    }
};

} // namespace BenchSupport
