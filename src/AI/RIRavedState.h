#pragma once

#include "AI/AISchedule.h"
#include "AI/AIRun.h"

#include <QList>

#include <optional>

// The account's AI schedules and runs, in the order the cloud sent them; also the content of
// the cache file "ai-cloud-cache.json".
struct RIRavedState {
    QList<AISchedule> schedules;
    QList<AIRun> runs;

    // The first run of the schedule in stored order; with an occurrence, only a run scheduled
    // less than 1 s from it counts.
    std::optional<AIRun> latestRun(const QUuid &scheduleID, std::optional<Date> occurrence) const;

    static RIRavedState fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;

    bool operator==(const RIRavedState &) const = default;
};
