#pragma once

#include "Models/MeetingChatContext.h"
#include "Models/MeetingSegment.h"

#include <QList>
#include <QSet>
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

    // Whether the request was made under the current account and connection: by its workspace id
    // when it has one, else by its connection id; a request with neither belongs to nothing.
    bool belongsTo(const std::optional<QString> &currentWorkspaceID, const QString &currentConnectionID) const;

    // What an answer to this request may cite: each segment id in lower case, and "notes" when
    // the notes are not blank.
    QSet<QString> admissibleSources() const;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingSummaryRequest &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingSummaryRequest fromJson(const JsonValue &value, DateEncoding dates);
};
