/*
 * Holds the account's schedules and runs read from and written to JSON under the same two keys,
 * "schedules" and "runs", so the cache file round-trips through fromJson and writeJson.
 */
#include "AI/RIRavedState.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <cmath>

std::optional<AIRun> RIRavedState::latestRun(const QUuid &scheduleID, std::optional<Date> occurrence) const
{
    for (const AIRun &run : runs) {
        if (run.scheduleID != scheduleID)
            continue;
        // The first match in stored order wins, not the newest. With an occurrence at t, a run at
        // t+0.5 s matches, but t+1.0 s does not because the bound is strict.
        if (!occurrence || std::fabs(run.scheduledAt.timeIntervalSince(*occurrence)) < 1.0)
            return run;
    }
    return std::nullopt;
}

RIRavedState RIRavedState::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    RIRavedState state;
    state.schedules = object.array("schedules").decode<AISchedule>();
    state.runs = object.array("runs").decode<AIRun>();
    return state;
}

void RIRavedState::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("schedules", schedules);
    writer.field("runs", runs);
    writer.endObject();
}
