/*
 * Builds a meeting record from a calendar event and converts it to and from JSON with the caller's
 * date encoding. The constructor takes a fresh id and copies the event's id, title and times. It
 * derives the occurrence key and the meeting URL through MeetingSchedule, and the other fields
 * keep their defaults. Equality compares every field, with the free texts under canonical
 * equivalence. writeJson and fromJson handle the same fields in the same order. Each optional
 * field is left out when absent and reads back as absent.
 */
#include "Models/MeetingRecord.h"

#include "Models/CalendarEvent.h"
#include "Models/MeetingSchedule.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

// Each call creates a new random id, so two records built from the same event are not equal even
// though all the copied fields match. When safeURL gives no URL, the record keeps none.
MeetingRecord::MeetingRecord(const CalendarEvent &event)
    : id(QUuid::createUuid())
    , occurrenceKey(MeetingSchedule::key(event))
    , eventID(event.id)
    , title(event.title)
    , start(event.start)
    , end(event.end)
    , url(MeetingSchedule::safeURL(event.meetURL))
{ }

// The free texts (occurrence key, title, notes and summary error) compare canonically. Ids, dates,
// flags and nested values use their own equality.
bool MeetingRecord::operator==(const MeetingRecord &other) const
{
    return id == other.id && UnicodeText::canonicallyEqual(occurrenceKey, other.occurrenceKey)
        && eventID == other.eventID && UnicodeText::canonicallyEqual(title, other.title) && start == other.start
        && end == other.end && url == other.url && wasPresentedAutomatically == other.wasPresentedAutomatically
        && segments == other.segments && UnicodeText::canonicallyEqual(notes, other.notes) && support == other.support
        && summary == other.summary && summaryRequest == other.summaryRequest
        && UnicodeText::canonicallyEqualOptional(summaryError, other.summaryError) && chat == other.chat
        && titleWasEdited == other.titleWasEdited && recordingStartedAt == other.recordingStartedAt
        && recordingEndedAt == other.recordingEndedAt && meetingInProgress == other.meetingInProgress
        && meetingEndedAt == other.meetingEndedAt;
}

void MeetingRecord::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("id", id);
    w.field("occurrenceKey", occurrenceKey);
    w.field("eventID", eventID);
    w.field("title", title);
    w.field("start", start, dates);
    w.field("end", end, dates);
    // When there is no URL, no key is written at all. A present URL is written fully
    // percent-encoded, and fromJson passes that value to decodeURL.
    if (url)
        w.field("url", url->toString(QUrl::FullyEncoded));
    w.field("wasPresentedAutomatically", wasPresentedAutomatically);
    w.field("segments", segments, dates);
    w.field("notes", notes);
    // From support onward, each field is written only when it is set, which matches the optional
    // reads in fromJson.
    w.optionalField("support", support, dates);
    w.optionalField("summary", summary, dates);
    w.optionalField("summaryRequest", summaryRequest, dates);
    w.optionalField("summaryError", summaryError);
    w.optionalField("chat", chat, dates);
    w.optionalField("titleWasEdited", titleWasEdited);
    w.optionalField("recordingStartedAt", recordingStartedAt, dates);
    w.optionalField("recordingEndedAt", recordingEndedAt, dates);
    w.optionalField("meetingInProgress", meetingInProgress);
    w.optionalField("meetingEndedAt", meetingEndedAt, dates);
    w.endObject();
}

MeetingRecord MeetingRecord::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingRecord r;
    r.id = o.uuid("id");
    r.occurrenceKey = o.string("occurrenceKey");
    r.eventID = o.uuid("eventID");
    r.title = o.string("title");
    r.start = o.date("start", dates);
    r.end = o.date("end", dates);
    if (const auto url = o.optional("url"))
        r.url = decodeURL(*url);
    // These three fields are read with the plain accessors. Everything from support onward is read
    // only when its key is present.
    r.wasPresentedAutomatically = o.boolean("wasPresentedAutomatically");
    r.segments = o.array("segments").decode<MeetingSegment>(dates);
    r.notes = o.string("notes");
    if (const auto support = o.optional("support"))
        r.support = MeetingSupportState::fromJson(*support, dates);
    if (const auto summary = o.optional("summary"))
        r.summary = MeetingSummary::fromJson(*summary, dates);
    if (const auto request = o.optional("summaryRequest"))
        r.summaryRequest = MeetingSummaryRequest::fromJson(*request, dates);
    r.summaryError = o.optionalString("summaryError");
    // chat is an array of turns, decoded with the same date encoding as the record.
    if (const auto chat = o.optional("chat"))
        r.chat = chat->toArray().decode<MeetingChatTurn>(dates);
    r.titleWasEdited = o.optionalBoolean("titleWasEdited");
    r.recordingStartedAt = o.optionalDate("recordingStartedAt", dates);
    r.recordingEndedAt = o.optionalDate("recordingEndedAt", dates);
    r.meetingInProgress = o.optionalBoolean("meetingInProgress");
    r.meetingEndedAt = o.optionalDate("meetingEndedAt", dates);
    return r;
}
