// Meeting notes: a meeting file (dates since 2001) or the same record on the cloud (since 1970),
// a guide, and the AI's support report and guide proposal. Each must read back equal after a write.
#include "FuzzRoundTrip.h"

#include "Models/MeetingGuide.h"
#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportReport.h"

SORVEL_FUZZ_TARGET(meeting_records)
{
    const auto document = Fuzz::parseJson(data, size);
    if (!document)
        return;
    const JsonValue root = document->root();
    Fuzz::roundTrips<MeetingRecord>(root, "meeting note", DateEncoding::secondsSince2001);
    Fuzz::roundTrips<MeetingRecord>(root, "meeting note on the cloud", DateEncoding::secondsSince1970);
    Fuzz::roundTrips<MeetingGuide>(root, "guide");
    Fuzz::roundTrips<MeetingSupportReport>(root, "support report");
    Fuzz::roundTrips<MeetingGuideProposal>(root, "guide proposal");
    if (root.isArray())
        for (const simdjson::dom::element element : root.toArray())
            Fuzz::roundTrips<MeetingGuide>(JsonValue(element), "guide in a list");
}
