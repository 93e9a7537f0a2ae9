#pragma once

#include "FakeCalendarService.h"

#include "Services/MeetingCapturing.h"

#include <QStringList>

#include <exception>
#include <memory>

// Live capture without audio: the test decides how start and stop end, sends results and errors
// through the callbacks the controller gave, and sets the levels and the permission state.
class FakeMeetingCapture : public MeetingCapturing {
public:
    // The next start waits here before it answers (a stop meanwhile makes it fail with a
    // cancellation, as the real one does).
    std::shared_ptr<FakeLatch> holdStart();
    // The next start throws this.
    std::exception_ptr startError;
    // The next stop waits here.
    std::shared_ptr<FakeLatch> holdStop();
    // The next permission request throws this; granted is what it leaves behind.
    std::exception_ptr permissionError;
    bool granted = true;
    bool grantedAfterRequest = true;
    float microphone = 0;
    float system = 0;

    int starts = 0;
    int stops = 0;
    int permissionRequests = 0;
    int permissionChecks = 0;
    QStringList languages;
    RIRavedStore *lastCloud = nullptr;

    // Through the callbacks of the latest start, or of the given one (counting from 1).
    void sendResult(const MeetingSegment &segment) const;
    void sendError(const QString &message, int start = 0) const;

    QCoro::Task<void> start(
        QString language, RIRavedStore *cloud, ResultHandler onResult, ErrorHandler onError) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> requestPermissions() override;
    bool permissionsGranted() const override { return granted; }
    QCoro::Task<void> checkPermissions() override
    {
        ++permissionChecks;
        co_return;
    }
    float level(MeetingAudioSource source) const override
    {
        return source == MeetingAudioSource::microphone ? microphone : system;
    }

private:
    std::shared_ptr<FakeLatch> m_startLatch;
    std::shared_ptr<FakeLatch> m_stopLatch;
    int m_generation = 0;
    ResultHandler m_onResult;
    QList<ErrorHandler> m_onError;
};
