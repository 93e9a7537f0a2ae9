/*
 * Holds the meeting settings pane's default language, language choices, permission button title
 * and the rule for enabling auto-transcription.
 */
#include "Views/Settings/MeetingSettingsModel.h"

namespace MeetingSettingsModel {

QString defaultLanguage()
{
    return QStringLiteral("ja-JP");
}

QList<QPair<QString, QString>> languages()
{
    return {{QStringLiteral("日本語"), QStringLiteral("ja-JP")},
            {QStringLiteral("English (US)"), QStringLiteral("en-US")}};
}

QString permissionButtonTitle(bool hasPermissions)
{
    return hasPermissions ? QStringLiteral("音声の権限を確認") : QStringLiteral("音声の利用を許可");
}

bool autoTranscribeEnabled(bool autoTranscribe, bool hasPermissions, bool canTranscribe, bool autoOpen)
{
    // For example, a switched-off box with permissions and transcription but with notes not
    // opening automatically gives false, so it stays disabled.
    return autoTranscribe || (hasPermissions && canTranscribe && autoOpen);
}

} // namespace MeetingSettingsModel
