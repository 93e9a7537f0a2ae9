#pragma once

#include "Models/MeetingGuide.h"
#include "Models/MeetingSupportReport.h"
#include "Support/Date.h"
#include "Support/DateCodec.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The in-meeting AI results kept on a meeting record. Written as one object: "corrections" keyed
// by upper-case segment id and "processedIDs" sorted, so equal states give equal bytes; dates use
// the epoch of the record around it.
struct MeetingSupportState {
    // The copy of the chosen guide, never with consultation messages.
    MeetingGuide guide;
    // The latest accepted report, stored without corrections.
    std::optional<MeetingSupportReport> report;
    // Accepted corrected wording by transcript segment id.
    QHash<QUuid, QString> corrections;
    // Final segments already sent in a request whose report was accepted.
    QSet<QUuid> processedIDs;
    // The notes sent with the last accepted request.
    std::optional<QString> analyzedNotes;
    // When the last report was accepted.
    std::optional<Date> updatedAt;

    // The state of a meeting whose guide was just chosen: the guide without its messages and
    // nothing else.
    static MeetingSupportState fresh(const MeetingGuide &guide);

    // Member-wise; texts compare under canonical equivalence.
    bool operator==(const MeetingSupportState &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingSupportState fromJson(const JsonValue &value, DateEncoding dates);
};
