// The cloud's replies: sessions, AI schedules and runs (also the cache file "ai-cloud-cache.json"),
// ChatGPT login and account, meeting-note jobs, transcription tokens, plain string maps, and the
// meeting-note request records in both date epochs. Records the program writes back must read
// back equal; a schedule's occurrences are expanded around its first run.
#include "FuzzRoundTrip.h"

#include "AI/AIAccount.h"
#include "AI/AILogin.h"
#include "AI/AIRun.h"
#include "AI/AISchedule.h"
#include "AI/CloudStringMap.h"
#include "AI/MeetingRun.h"
#include "AI/RIRavedState.h"
#include "AI/TranscriptionToken.h"
#include "AI/VarozeVoravad.h"
#include "Models/MeetingSummaryRequest.h"

namespace {

void expandSchedule(const JsonValue &root)
{
    AISchedule schedule;
    try {
        schedule = AISchedule::fromJson(root);
    } catch (const JsonDecodeError &) {
        return;
    }
    // Up to a few dozen daily runs: enough to cross a month end and a clock change.
    const DateInterval around{schedule.firstRun.addingTimeInterval(-86400 * 3),
                              schedule.firstRun.addingTimeInterval(86400 * 40)};
    const QList<Date> runs = schedule.occurrences(around);
    for (qsizetype i = 1; i < runs.size(); ++i)
        Fuzz::expect(runs[i - 1] < runs[i], "occurrences ascend");
}

} // namespace

SORVEL_FUZZ_TARGET(cloud_replies)
{
    const auto document = Fuzz::parseJson(data, size);
    if (!document)
        return;
    const JsonValue root = document->root();

    Fuzz::roundTrips<VarozeVoravad>(root, "session");
    Fuzz::roundTrips<AISchedule>(root, "schedule");
    Fuzz::roundTrips<AIRun>(root, "run");
    Fuzz::roundTrips<RIRavedState>(root, "schedules and runs");
    expandSchedule(root);
    if (root.isObject() && root.toObject().has("schedules")) {
        try {
            for (const simdjson::dom::element element : root.toObject().array("schedules"))
                expandSchedule(JsonValue(element));
        } catch (const JsonDecodeError &) {
        }
    }
    Fuzz::decodes<AILogin>(root);
    Fuzz::decodes<AIAccount>(root);
    Fuzz::decodes<MeetingRun>(root);
    Fuzz::decodes<TranscriptionToken>(root);
    Fuzz::decodes<CloudStringMap>(root);
    Fuzz::roundTrips<MeetingSummaryRequest>(root, "meeting-note request", DateEncoding::secondsSince1970);
    Fuzz::roundTrips<MeetingSummaryRequest>(root, "meeting-note request", DateEncoding::secondsSince2001);
}
