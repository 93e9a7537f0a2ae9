#pragma once

#include <QString>
#include <QUuid>

#include <optional>

struct MeetingRecord;

// What the upper region of the meeting page shows: the in-meeting support or the minutes, with
// the controls of the minutes job. Pure.
struct MeetingMainContentModel {
    // The header row and caption appear only for an ended meeting.
    bool showsHeader = false;
    QString title;
    bool showsHistoryButton = false;
    QString historyButtonLabel;
    // "議事録を生成中…" in place of the generate button.
    bool generating = false;
    QString generateLabel;
    bool generateEnabled = false;
    std::optional<QString> caption;
    // The failure of the last minutes job, with "再試行".
    std::optional<QString> error;
    bool showsMinutes = false;

    static MeetingMainContentModel make(const MeetingRecord &record, const std::optional<QUuid> &activeID,
                                        bool showsHistory);
    // Edited minutes are replaced only after a confirmation.
    static bool needsConfirmation(const MeetingRecord &record);
};
