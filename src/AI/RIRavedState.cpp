#include "AI/RIRavedState.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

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
