/*
 * Maps a record and a page-state snapshot to the header's texts and flags, with no side effects.
 * It also provides small helpers for the transcription press, the notes button's label and
 * toggling the auxiliary pane.
 */
#include "Views/Meeting/MeetingHeaderModel.h"

#include "Models/MeetingRecord.h"
#include "Models/MeetingSchedule.h"
#include "Views/Meeting/MeetingCaptureBarModel.h"
#include "Views/Meeting/MeetingPageState.h"

MeetingHeaderModel MeetingHeaderModel::make(const MeetingRecord &record, const MeetingPageState &state)
{
    MeetingHeaderModel out;
    out.isStandalone = record.isStandalone();
    const bool capturesThis = state.activeID == record.id;
    // Ended beats capture: an ended meeting shows 会議終了 even if it is still the active capture.
    if (record.hasEnded())
        out.statusText = QStringLiteral("会議終了");
    else if (!capturesThis)
        out.statusText = QStringLiteral("会議中 · 文字起こし停止中");
    else
        out.statusText = MeetingCaptureBarModel::statusFor(state.captureState);
    out.showsEndButton = !record.hasEnded();
    // End is disabled while this meeting is already ending, or while any capture is stopping.
    out.endEnabled = !state.endingIDs.contains(record.id) && state.captureState != MeetingCaptureState::stopping;
    // Join is shown only when MeetingSchedule::safeURL returns a value for the record's URL.
    out.showsJoin = MeetingSchedule::safeURL(record.url).has_value();

    if (capturesThis) {
        out.transcription = Transcription::pause;
        out.transcriptionLabel = QStringLiteral("文字起こしを一時停止");
        out.transcriptionSymbol = QStringLiteral("pause.fill");
        // Pause is enabled only while recording, not while the capture is still starting.
        out.transcriptionEnabled = state.captureState == MeetingCaptureState::recording;
    } else if (state.captureState != MeetingCaptureState::idle) {
        out.transcription = Transcription::none;
    } else {
        out.transcriptionSymbol = QStringLiteral("waveform");
        if (!state.canTranscribe) {
            out.transcription = Transcription::configure;
            out.transcriptionLabel = QStringLiteral("文字起こしを設定");
        } else if (state.hasPermissions) {
            out.transcription = Transcription::start;
            out.transcriptionLabel = QStringLiteral("文字起こしを開始");
        } else {
            out.transcription = Transcription::permissions;
            out.transcriptionLabel = QStringLiteral("音声を設定");
        }
        // All three start choices share one rule: enabled only when no permission request is
        // running, history has loaded, and this meeting is not ending.
        out.transcriptionEnabled =
            !state.isRequestingPermissions && state.historyLoaded && !state.endingIDs.contains(record.id);
    }
    return out;
}

MeetingHeaderModel::StartAction MeetingHeaderModel::startAction(bool canTranscribe, bool hasPermissions)
{
    if (!canTranscribe)
        return StartAction::openSettings;
    return hasPermissions ? StartAction::start : StartAction::requestPermissions;
}

QString MeetingHeaderModel::notesButtonLabel(bool showsNotes)
{
    return showsNotes ? QStringLiteral("メモを表示中") : QStringLiteral("メモを開く");
}

QString MeetingHeaderModel::toggledAuxiliary(const QString &current, const QString &pressed)
{
    // For example, current "chat" and pressed "chat" give an empty string, which closes the pane;
    // pressed "transcript" gives "transcript".
    return current == pressed ? QString() : pressed;
}
