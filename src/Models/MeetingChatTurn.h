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

    bool operator==(const MeetingChatTurn &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingChatTurn fromJson(const JsonValue &value, DateEncoding dates);
};
