#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The meeting settings section's rules. Pure.
namespace MeetingSettingsModel {

// The keys of the user defaults the meeting controller reads, and their defaults.
inline constexpr char kAutoOpenKey[] = "meetingAutoOpen";
inline constexpr char kAutoTranscribeKey[] = "meetingAutoTranscribe";
inline constexpr char kLanguageKey[] = "meetingLanguage";
inline constexpr char kAutoSummaryKey[] = "meetingAutoSummary";
constexpr bool kAutoOpenDefault = true;
constexpr bool kAutoTranscribeDefault = false;
constexpr bool kAutoSummaryDefault = true;
QString defaultLanguage();

// (shown name, stored value), in menu order.
QList<QPair<QString, QString>> languages();

QString permissionButtonTitle(bool hasPermissions);
// Automatic transcription can always be switched off; switched on only when the notes open
// themselves and the account and the audio access allow transcription.
bool autoTranscribeEnabled(bool autoTranscribe, bool hasPermissions, bool canTranscribe, bool autoOpen);

} // namespace MeetingSettingsModel
