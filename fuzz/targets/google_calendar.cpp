// Google Calendar replies: event pages, single events, calendar-list pages, free/busy and error
// bodies. Every event that maps to a CalendarEvent must come back equal from the store's JSON, and
// written to Google as an insert and read again it must map to the same time, title and links.
#include "FuzzRoundTrip.h"

#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarMapper.h"
#include "Support/UuidText.h"

#include <QTimeZone>

namespace {

// Fixed IDs given to both mappings in checkEvent, so the first mapped event and the one read back
// after the insert get the same local and calendar IDs.
const QUuid kLocalID = *UuidText::parse(std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kCalendarID = *UuidText::parse(std::string_view("11111111-2222-4333-8444-555555555555"));

// Four zones, built once on first use; checkEvent picks one per input, so the corpus spreads over
// UTC and zones with and without daylight saving.
const QList<QTimeZone> &zones()
{
    static const QList<QTimeZone> all{QTimeZone::utc(), QTimeZone("Asia/Tokyo"), QTimeZone("America/New_York"),
                                      QTimeZone("Australia/Lord_Howe")};
    return all;
}

// Records the mapper refuses are skipped. An event that does map must read back from the store's
// JSON, and after a trip through an insert request it must keep each field compared below.
void checkEvent(const GoogleEventDTO &record, const QTimeZone &zone)
{
    const auto event = GoogleCalendarMapper::event(record, kLocalID, kCalendarID, zone);
    if (!event)
        return;
    Fuzz::expectReadsBack(*event, "mapped event through the store");

    // The insert's encoded JSON is decoded as the same record type Google returns for events, then
    // mapped again in the same zone with the same IDs.
    const GoogleEventInsertDTO insert = GoogleCalendarMapper::insertRequest(*event, zone, QStringLiteral("req"));
    const auto back = GoogleCalendarMapper::event(decodeJson<GoogleEventDTO>(encodeJson(insert)), kLocalID,
                                                  kCalendarID, zone);
    // Once the record mapped, its insert must map too; a refusal here is a finding, not a skip.
    Fuzz::expect(back.has_value(), "inserted event maps again");
    Fuzz::expectEqual(event->start, back->start, "start through Google");
    Fuzz::expectEqual(event->end, back->end, "end through Google");
    Fuzz::expectEqual(event->isAllDay, back->isAllDay, "all-day flag through Google");
    Fuzz::expectEqual(event->title, back->title, "title through Google");
    Fuzz::expectEqual(event->recurrence, back->recurrence, "recurrence through Google");
    Fuzz::expectEqual(event->notifications, back->notifications, "reminders through Google");
    Fuzz::expectEqual(event->availability, back->availability, "availability through Google");
    Fuzz::expectEqual(event->visibility, back->visibility, "visibility through Google");
    Fuzz::expectEqual(event->groupID, back->groupID, "group through Google");
    Fuzz::expectEqual(event->sourceEventID, back->sourceEventID, "source event through Google");
    Fuzz::expectEqual(event->tagID, back->tagID, "tag through Google");
    Fuzz::expectEqual(event->isGeneratedBusyBlock, back->isGeneratedBusyBlock, "busy-block flag through Google");

    // Sets every field whose value lies in 0 through conference, so the patch builder sees a full
    // patch; its output is only encoded, never compared.
    GoogleEventPatchFields everything;
    for (int field = 0; field <= static_cast<int>(GoogleEventPatchField::conference); ++field)
        everything.insert(static_cast<GoogleEventPatchField>(field));
    encodeJson(GoogleCalendarMapper::patch(*event, zone, everything, std::nullopt));
}

// The zone comes from the input size modulo the zone count: a 10-byte input gives 10 % 4 = 2,
// America/New_York.
void checkEvent(const GoogleEventDTO &record, size_t size)
{
    checkEvent(record, zones()[static_cast<qsizetype>(size % static_cast<size_t>(zones().size()))]);
}

} // namespace

SORVEL_FUZZ_TARGET(google_calendar)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // Each decoder tries the same bytes on its own; a GoogleCalendarAPIError from one ends only
    // its own block.
    try {
        const GoogleEventPage page = GoogleCalendarAPIClient::decodeEventPage(bytes);
        for (const GoogleEventDTO &record : page.events)
            checkEvent(record, size);
        // The page's zone name is only normalized, to exercise it on outside text; the result is
        // discarded.
        GoogleCalendarMapper::normalizedTimeZoneIdentifier(page.timeZone);
    } catch (const GoogleCalendarAPIError &) {
    }

    try {
        checkEvent(GoogleCalendarAPIClient::decodeEvent(bytes), size);
    } catch (const GoogleCalendarAPIError &) {
    }

    try {
        const GoogleCalendarListPage page = GoogleCalendarAPIClient::decodeCalendarListPage(bytes);
        for (const GoogleCalendarListEntryDTO &entry : page.entries)
            GoogleCalendarMapper::normalizedTimeZoneIdentifier(entry.timeZone);
    } catch (const GoogleCalendarAPIError &) {
    }

    // Free/busy answers are only decoded; nothing is written back, so no round trip is checked.
    try {
        decodeJson<GoogleFreeBusyResponseDTO>(bytes);
    } catch (const JsonDecodeError &) {
    }

    // Called on every input, JSON or not, with no catch, so any exception it throws ends the
    // process.
    GoogleCalendarAPIClient::errorReason(bytes);
}
