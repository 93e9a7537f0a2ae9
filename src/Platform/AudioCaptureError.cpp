/*
 * Maps each capture failure kind to a short English sentence, one return per enumerator. The final
 * return covers a value outside the enumeration, such as one produced by a cast.
 */
#include "Platform/AudioCaptureError.h"

QString AudioCaptureError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::serverUnreachable:
        return QStringLiteral("The sound server is not reachable.");
    case Kind::systemSourceMissing:
        return QStringLiteral("There is no output device to record.");
    case Kind::microphoneMissing:
        return QStringLiteral("There is no usable input device.");
    case Kind::systemStreamFailed:
        return QStringLiteral("Recording the output device failed.");
    case Kind::microphoneStreamFailed:
        return QStringLiteral("Recording the input device failed.");
    }
    return QStringLiteral("Audio capture failed.");
}
