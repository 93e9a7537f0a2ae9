// The cloud's replies: sessions, AI schedules and runs (also the cache file "ai-cloud-cache.json"),
// ChatGPT login and account, meeting-note jobs, transcription tokens, plain string maps, and the
// meeting-note request records in both date epochs. Records the program writes back must read
// back equal; a schedule's occurrences are expanded around its first run.
#include "FuzzTarget.h"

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
#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

template <typename T>
void roundTrips(const JsonValue &root, std::string_view what)
{
    T value;
    try {
        value = T::fromJson(root);
    } catch (const JsonDecodeError &) {
        return;
    }
    Fuzz::expectEqual(value, decodeJson<T>(encodeJson(value)), what);
}

template <typename T>
void decodes(const JsonValue &root)
{
    try {
        T::fromJson(root);
    } catch (const JsonDecodeError &) {
    }
}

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

void meetingRequest(const JsonValue &root, DateEncoding dates)
{
    MeetingSummaryRequest request;
    try {
        request = MeetingSummaryRequest::fromJson(root, dates);
    } catch (const JsonDecodeError &) {
        return;
    }
    JsonWriter writer;
    request.writeJson(writer, dates);
    const JsonDocument again = JsonDocument::parse(writer.bytes());
    Fuzz::expectEqual(request, MeetingSummaryRequest::fromJson(again.root(), dates), "meeting-note request");
}

} // namespace

SORVEL_FUZZ_TARGET(cloud_replies)
{
    JsonDocument document;
    try {
        document = JsonDocument::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonDecodeError &) {
        return;
    }
    const JsonValue root = document.root();

    roundTrips<VarozeVoravad>(root, "session");
    roundTrips<AISchedule>(root, "schedule");
    roundTrips<AIRun>(root, "run");
    roundTrips<RIRavedState>(root, "schedules and runs");
    expandSchedule(root);
    if (root.isObject() && root.toObject().has("schedules")) {
        try {
            for (const simdjson::dom::element element : root.toObject().array("schedules"))
                expandSchedule(JsonValue(element));
        } catch (const JsonDecodeError &) {
        }
    }
    decodes<AILogin>(root);
    decodes<AIAccount>(root);
    decodes<MeetingRun>(root);
    decodes<TranscriptionToken>(root);
    decodes<CloudStringMap>(root);
    meetingRequest(root, DateEncoding::secondsSince1970);
    meetingRequest(root, DateEncoding::secondsSince2001);
}
