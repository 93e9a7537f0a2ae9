/*
 * Builds the view state of the meeting page's upper region from a record, an active meeting ID and
 * the page's history toggle, and tells whether replacing the minutes needs a confirmation. make
 * fills the fields that hold for any record first, then returns early for a meeting that has not
 * ended, so its header stays hidden with empty labels.
 */
#include "Views/Meeting/MeetingMainContentModel.h"

#include "Models/MeetingRecord.h"

MeetingMainContentModel MeetingMainContentModel::make(const MeetingRecord &record,
                                                      const std::optional<QUuid> &activeID, bool showsHistory)
{
    MeetingMainContentModel out;
    out.showsMinutes = record.showsMinutes() && !showsHistory;
    // A request that failed is not shown as generating; its error is shown instead.
    out.generating = record.summaryRequest.has_value() && !record.summaryError;
    out.error = record.summaryError;
    if (!record.hasEnded())
        return out;
    out.showsHeader = true;
    out.title = out.showsMinutes ? QStringLiteral("議事録") : QStringLiteral("会議中のAIサポート");
    // Follows the record alone, not the toggle, so the button stays while the history is shown and
    // can lead back.
    out.showsHistoryButton = record.showsMinutes();
    out.historyButtonLabel = showsHistory ? QStringLiteral("議事録に戻る") : QStringLiteral("会議中の履歴");
    out.generateLabel = record.summary ? QStringLiteral("再生成") : QStringLiteral("議事録を生成");
    // Untrimmed on purpose: notes of blanks enable the button and the controller refuses them.
    const bool nothingToSummarise = record.notes.isEmpty() && record.segments.isEmpty();
    // Disabled while this record is the active one.
    out.generateEnabled = activeID != record.id && !nothingToSummarise;
    if (!record.summary)
        out.caption = out.generating
            ? QStringLiteral("生成が完了するまで、最後のAIサポートを表示しています。メモは引き続き編集できます。")
            : QStringLiteral("会議が終了しました。メモと文字起こしから議事録を生成できます。");
    return out;
}

bool MeetingMainContentModel::needsConfirmation(const MeetingRecord &record)
{
    return record.summary && record.summary->isEdited;
}
