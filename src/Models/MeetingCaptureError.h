#pragma once

#include "Support/SorvelError.h"

#include <QString>

// The error of meeting capture and transcription; its message is the Japanese sentence shown.
class MeetingCaptureError : public SorvelError {
public:
    explicit MeetingCaptureError(QString message) : m_message(std::move(message)) {}

    const QString &message() const { return m_message; }
    QString localizedDescription() const override { return m_message; }

private:
    QString m_message;
};
