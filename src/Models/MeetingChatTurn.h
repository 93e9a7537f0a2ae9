#pragma once

#include "Models/MeetingSummary.h"
#include "Models/MeetingSummaryRequest.h"
#include "Support/Date.h"
#include "Support/DateCodec.h"

#include <QString>
#include <QUuid>

#include <optional>

// One question to the meeting assistant: the request sent for it, whether its cloud job ended,
// the validated answer or an error sentence, and when it was asked. A turn without answer and
// error is still waiting.
struct MeetingChatTurn {
    QUuid id;
    MeetingSummaryRequest request;
    std::optional<bool> requestFinished;
    std::optional<MeetingSummary::Item> answer;
    std::optional<QString> error;
    Date createdAt;

    bool isPending() const { return !answer && !error; }

    // Validates the output of a chat job against the turn's request: a non-blank text of at most
    // 8,000 Unicode scalar values and at most 100 sources, each (in any letter case) a segment id
    // of the request or "notes" when its notes are not blank. Throws JsonDecodeError or
    // MeetingAnswerValidationError.
    static MeetingSummary::Item decode(const QString &output, const MeetingSummaryRequest &request);

    bool operator==(const MeetingChatTurn &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingChatTurn fromJson(const JsonValue &value, DateEncoding dates);
};
