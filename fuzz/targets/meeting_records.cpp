// Meeting notes: a meeting file (dates since 2001) or the same record on the cloud (since 1970),
// a guide, and the AI's support report and guide proposal. Each must read back equal after a write.
#include "FuzzTarget.h"

#include "Models/MeetingGuide.h"
#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportReport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

void record(const JsonValue &root, DateEncoding dates)
{
    MeetingRecord note;
    try {
        note = MeetingRecord::fromJson(root, dates);
    } catch (const JsonDecodeError &) {
        return;
    }
    JsonWriter writer;
    note.writeJson(writer, dates);
    const JsonDocument again = JsonDocument::parse(writer.bytes());
    Fuzz::expectEqual(note, MeetingRecord::fromJson(again.root(), dates), "meeting note");
}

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

} // namespace

SORVEL_FUZZ_TARGET(meeting_records)
{
    JsonDocument document;
    try {
        document = JsonDocument::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonDecodeError &) {
        return;
    }
    const JsonValue root = document.root();
    record(root, DateEncoding::secondsSince2001);
    record(root, DateEncoding::secondsSince1970);
    roundTrips<MeetingGuide>(root, "guide");
    roundTrips<MeetingSupportReport>(root, "support report");
    roundTrips<MeetingGuideProposal>(root, "guide proposal");
    if (root.isArray())
        for (const simdjson::dom::element element : root.toArray())
            roundTrips<MeetingGuide>(JsonValue(element), "guide in a list");
}
