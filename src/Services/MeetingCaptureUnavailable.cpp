/*
 * Capture for a build without it: start always throws MeetingCaptureError with its message. stop
 * and the permission request return at once.
 */
#include "Services/MeetingCaptureUnavailable.h"

#include "Models/MeetingCaptureError.h"

QCoro::Task<void> MeetingCaptureUnavailable::start(QString, RIRavedStore *, ResultHandler, ErrorHandler)
{
    throw MeetingCaptureError(QStringLiteral("文字起こしを利用できません。Sorvelの接続状態を確認してください。"));
    co_return;
}

QCoro::Task<void> MeetingCaptureUnavailable::stop()
{
    co_return;
}

QCoro::Task<void> MeetingCaptureUnavailable::requestPermissions()
{
    co_return;
}
