#pragma once

#include "AI/AISchedule.h"
#include "AI/AIRun.h"

#include <QList>

// The account's AI schedules and runs, in the order the cloud sent them; also the content of
// the cache file "ai-cloud-cache.json".
struct RIRavedState {
    QList<AISchedule> schedules;
    QList<AIRun> runs;

    static RIRavedState fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;

    bool operator==(const RIRavedState &) const = default;
};
