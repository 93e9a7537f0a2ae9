/*
 * Builds a MeetingRun from a JSON object, reading endedAt as seconds since 1970; endedAt and error
 * go through the optional readers.
 */
#include "AI/MeetingRun.h"

#include "Support/Json.h"

MeetingRun MeetingRun::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    MeetingRun run;
    run.endedAt = object.optionalDate("endedAt", DateEncoding::secondsSince1970);
    run.id = object.string("id");
    run.status = object.string("status");
    run.output = object.string("output");
    run.error = object.optionalString("error");
    return run;
}
