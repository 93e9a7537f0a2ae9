#pragma once

#include "Models/MeetingGuide.h"
#include "Models/MeetingSegment.h"
#include "Models/MeetingSupportReport.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
struct MeetingRecord;

// The body of one in-meeting support request: what the cloud has not analysed yet (new final
// segments, the notes) with a little context (recent analysed segments, the previous report),
// under hard limits. Texts are counted in user-perceived characters. Written with plain JSON
// defaults: segment time stamps are seconds since 2001.
struct MeetingSupportInput {
    static constexpr qsizetype kTitleLength = 300;
    static constexpr qsizetype kNotesLimit = 8000;
    static constexpr qsizetype kSegmentLimit = 6000;
    static constexpr qsizetype kNewTextLimit = 6000;
    static constexpr int kNewCountLimit = 40;
    static constexpr qsizetype kRecentTextLimit = 2000;
    static constexpr int kRecentCountLimit = 6;

    QUuid meetingID;
    // The first 300 characters of the meeting's title.
    QString title;
    // The meeting's guide copy, without consultation messages.
    MeetingGuide guide;
    // The notes, whole.
    QString personalNotes;
    // The stored report (never with corrections); left out when there is none.
    std::optional<MeetingSupportReport> previous;
    // Analysed final segments as context, oldest first.
    QList<MeetingSegment> recentSegments;
    // Final segments not analysed yet, in transcript order.
    QList<MeetingSegment> newSegments;

    // The request due for the meeting, or none when it has no guide or nothing new to send.
    // Throws MeetingAIError when the guide is invalid, the notes are too long or an unanalysed
    // utterance that the walk reaches is too long: nothing is cut silently but the title.
    static std::optional<MeetingSupportInput> make(const MeetingRecord &record);

    bool operator==(const MeetingSupportInput &other) const = default;

    void writeJson(JsonWriter &writer) const;
};
