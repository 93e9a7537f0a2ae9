/*
 * Pure functions that turn the record list and a page-state snapshot into what the capture bar
 * shows, plus the bar width and texts of one level meter.
 */
#include "Views/Meeting/MeetingCaptureBarModel.h"

#include "Models/MeetingRecord.h"
#include "Views/Meeting/MeetingPageState.h"

#include <algorithm>

MeetingCaptureBarModel MeetingCaptureBarModel::make(const QList<MeetingRecord> &records, const MeetingPageState &state)
{
    MeetingCaptureBarModel out;
    out.statusText = statusFor(state.captureState);
    out.title = titleFor(records, state.activeID);
    // Hidden only when both hold: the meetings page is showing and its selection is the captured
    // record. On any other page, or with another meeting selected, the button shows.
    out.showsReturn = !(state.showsMeetingsPage && state.selectedID == state.activeID);
    // Pause stays enabled in idle, starting and recording, and is disabled only while stopping.
    out.pauseEnabled = state.captureState != MeetingCaptureState::stopping;
    return out;
}

QString MeetingCaptureBarModel::statusFor(MeetingCaptureState state)
{
    switch (state) {
    case MeetingCaptureState::idle: return QStringLiteral("停止中");
    case MeetingCaptureState::starting: return QStringLiteral("音声を準備中");
    case MeetingCaptureState::recording: return QStringLiteral("文字起こし中");
    case MeetingCaptureState::stopping: return QStringLiteral("停止・保存中");
    }
    // Reached only for a value outside the four enumerators; the status is then an empty string.
    return {};
}

QString MeetingCaptureBarModel::titleFor(const QList<MeetingRecord> &records, const std::optional<QUuid> &activeID)
{
    if (!activeID)
        return QStringLiteral("会議");
    const auto found = std::find_if(records.cbegin(), records.cend(),
                                    [&](const MeetingRecord &record) { return record.id == *activeID; });
    if (found == records.cend())
        return QStringLiteral("会議");
    if (found->title.trimmed().isEmpty())
        return QStringLiteral("無題の会議");
    return found->title;
}

MeetingCaptureBarModel::Meter MeetingCaptureBarModel::meter(const QString &label, float level)
{
    Meter out;
    // Only a positive level counts as sound, so the 2-point minimum bar can still go with the
    // waiting texts.
    out.hasSound = level > 0;
    // Example with kWidth 48: level 0.5 gives 24, level 0 or below gives the 2-point floor, and
    // level 1.5 is held at 48.
    out.barWidth = std::clamp(double(level) * Meter::kWidth, 2.0, Meter::kWidth);
    out.accessibleValue = out.hasSound ? QStringLiteral("音声入力あり") : QStringLiteral("音声を待っています");
    out.toolTip = label + (out.hasSound ? QStringLiteral("の音声を取得しています") : QStringLiteral("の音声を待っています"));
    return out;
}
