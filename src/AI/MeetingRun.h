#pragma once

#include "Support/Date.h"

#include <QString>

#include <optional>

class JsonValue;

// The state and result of one meeting-note job as the cloud reports it (dates since 1970).
// status "queued" or "running" means waiting; "completed" carries the result in output.
struct MeetingRun {
    std::optional<Date> endedAt;
    QString id;
    QString status;
    QString output;
    std::optional<QString> error;

    static MeetingRun fromJson(const JsonValue &value);

    bool operator==(const MeetingRun &) const = default;
};
