#pragma once

#include "Models/MeetingChatContext.h"
#include "Models/MeetingSegment.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The snapshot of a meeting note sent to the cloud for minutes or for one chat answer. Its id
// names the cloud job. Dates inside follow the writer's epoch (1970 on the cloud).
struct MeetingSummaryRequest {
    QUuid id;
    std::optional<QString> connectionID;
    std::optional<QString> workspaceID;
    bool submitted = false;
    // Set for a chat request only.
    std::optional<QString> question;
    std::optional<QList<MeetingChatContext>> history;
    QString title;
    QString notes;
    QList<MeetingSegment> segments;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingSummaryRequest &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingSummaryRequest fromJson(const JsonValue &value, DateEncoding dates);
};
