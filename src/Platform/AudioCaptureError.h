#pragma once

#include "Support/SorvelError.h"

// Why the sound server could not capture. Technical English: the meeting code turns each case
// into its own sentence for the user.
class AudioCaptureError : public SorvelError {
public:
    enum class Kind {
        serverUnreachable,   // no sound server answered
        systemSourceMissing, // no output device whose sound could be recorded
        microphoneMissing,   // no input device, or one without a usable format
        systemStreamFailed,  // recording the output device did not start
        microphoneStreamFailed,
    };

    explicit AudioCaptureError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};
