/*
 * Checks GoogleCalendarMapper in both directions: reading decoded Calendar event records into
 * CalendarEvent values, and turning CalendarEvent values into insert and patch bodies. Read tests
 * decode JSON text with decodeJson and map it with fixed local and calendar UUIDs, using Tokyo as
 * the default zone. Write tests start from sampleEvent and compare encoded JSON or DTO fields.
 * Several tests close the loop by re-reading what was written, or what the store encodes, so that
 * values survive a round trip. Recorded response files in the test data folder run the mapper over
 * real-world record shapes.
 */
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/StableUUID.h"
#include "Support/DateCodec.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QTimeZone kTokyo("Asia/Tokyo");
const QTimeZone kNewYork("America/New_York");
// This local event UUID goes into every mapping. Guest IDs are derived from it, so a fixed value
// keeps the expected guests predictable.
const QUuid kLocalID = *UuidText::parse(std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kCalendarID = *UuidText::parse(std::string_view("11111111-2222-4333-8444-555555555555"));
// The two tag UUIDs also stand in for group and parent event IDs across the tests.
const QUuid kTagA = *UuidText::parse(std::string_view("AAAAAAAA-0000-4000-8000-000000000001"));
const QUuid kTagB = *UuidText::parse(std::string_view("BBBBBBBB-0000-4000-8000-000000000002"));

// Dereferences the parse result without checking, so callers must pass only valid ISO 8601
// literals.
Date utc(const char *text)
{
    return *DateCodec::parseISO8601(std::string_view(text));
}

// Decodes the JSON text into a GoogleEventDTO and maps it. The result is nullopt when the mapper
// turns the record down.
std::optional<CalendarEvent> mapped(const QByteArray &json, const QTimeZone &zone = kTokyo)
{
    return GoogleCalendarMapper::event(decodeJson<GoogleEventDTO>(json), kLocalID, kCalendarID, zone);
}

// Records a test failure when mapping fails, but still returns a default event so the caller's own
// checks run on it.
CalendarEvent mappedOrFail(const QByteArray &json, const QTimeZone &zone = kTokyo)
{
    const auto event = mapped(json, zone);
    EXPECT_TRUE(event.has_value()) << json.toStdString();
    return event.value_or(CalendarEvent{});
}

// ---- From the wire ----

TEST(GoogleCalendarMapperRead, undatableAndUnusableRecordsGiveNothing)
{
    // Each record must be refused. In order: cancelled status; blank id; missing id; an all-day
    // end equal to its start; a timed end equal to its start (10:00Z and 19:00+09:00 are one
    // instant); a date start with a dateTime end; an impossible date; a misspelled dateTimes key;
    // and a missing start.
    const QByteArray none[] = {
        R"({"id":"a","status":"cancelled","start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})",
        R"({"id":"  ","start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})",
        R"({"start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})",
        R"({"id":"a","start":{"date":"2024-05-01"},"end":{"date":"2024-05-01"}})",
        R"({"id":"a","start":{"dateTime":"2024-05-01T10:00:00Z"},"end":{"dateTime":"2024-05-01T19:00:00+09:00"}})",
        R"({"id":"a","start":{"date":"2024-05-01"},"end":{"dateTime":"2024-05-02T10:00:00Z"}})",
        R"({"id":"a","start":{"date":"2024-02-30"},"end":{"date":"2024-03-01"}})",
        R"({"id":"a","start":{"dateTimes":"2024-05-01T10:00:00Z"},"end":{"dateTimes":"2024-05-01T11:00:00Z"}})",
        R"({"id":"a","end":{"date":"2024-05-02"}})",
    };
    for (const QByteArray &json : none) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_FALSE(mapped(json));
    }
}

TEST(GoogleCalendarMapperRead, datesAndTimes)
{
    // All-day dates are placed at midnight in the given zone. 1 May in Tokyo (+09:00) is 15:00 UTC
    // on 30 April, and the exclusive end, 2 May, is 15:00 UTC on 1 May.
    const CalendarEvent allDay = mappedOrFail(R"({"id":"a","start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})");
    EXPECT_TRUE(allDay.isAllDay);
    EXPECT_EQ(allDay.start, utc("2024-04-30T15:00:00Z"));
    EXPECT_EQ(allDay.end, utc("2024-05-01T15:00:00Z"));

    struct Case {
        const char *name;
        QByteArray json;
        QTimeZone zone;
        Date start;
    };
    // An explicit offset wins over the default zone: 10:00+09:00 is 01:00Z even with New York as
    // default. A local time uses the record's own zone. An unknown record zone falls back to the
    // default: 10:00 in New York at -04:00 is 14:00Z. Fractions of a second are cut off.
    const Case cases[] = {
        {"offset", R"({"start":{"dateTime":"2024-05-01T10:00:00+09:00"}})", kNewYork, utc("2024-05-01T01:00:00Z")},
        {"fractionDropped", R"({"start":{"dateTime":"2024-05-01T10:00:00.5Z"}})", kTokyo, utc("2024-05-01T10:00:00Z")},
        {"localInRecordZone", R"({"start":{"dateTime":"2024-05-01T10:00:00","timeZone":"Asia/Tokyo"}})", kNewYork, utc("2024-05-01T01:00:00Z")},
        {"unknownZoneFallsBack", R"({"start":{"dateTime":"2024-05-01T10:00:00","timeZone":"Mars/Olympus"}})", kNewYork, utc("2024-05-01T14:00:00Z")},
        {"localMicrosDropped", R"({"start":{"dateTime":"2024-05-01T10:00:00.250000"}})", QTimeZone::utc(), utc("2024-05-01T10:00:00Z")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray json = c.json;
        // Splices an id and a distant end into each case, so the only difference is the start and
        // every record stays valid.
        json.replace("{\"start\"", "{\"id\":\"a\",\"end\":{\"dateTime\":\"2030-01-01T00:00:00Z\"},\"start\"");
        const CalendarEvent event = mappedOrFail(json, c.zone);
        EXPECT_FALSE(event.isAllDay);
        EXPECT_DOUBLE_EQ(event.start.timeIntervalSinceReferenceDate(), c.start.timeIntervalSinceReferenceDate());
    }
}

TEST(GoogleCalendarMapperRead, whatIsMappedIsWhatTheStoreReadsBack)
{
    // Fractions of a second are dropped on the way in, as the store drops them, so the event the
    // program holds equals the one it reads after a restart, and an unchanged remote event maps to
    // the same update time that the stored copy carries.
    const CalendarEvent timed = mappedOrFail(
        R"({"id":"a","updated":"2024-05-01T00:00:01.999Z","start":{"dateTime":"2024-05-01T09:00:00.250Z"},)"
        R"("end":{"dateTime":"2024-05-01T19:00:00.750+09:00"},"hangoutLink":"https://meet.example.com/#a#b"})");
    // 09:00:00.250Z becomes 09:00:00Z. The end, 19:00:00.750+09:00, is 10:00:00.750Z and becomes
    // 10:00:00Z.
    EXPECT_EQ(timed.start, utc("2024-05-01T09:00:00Z"));
    EXPECT_EQ(timed.end, utc("2024-05-01T10:00:00Z"));
    // 00:00:01.999 is truncated down to 00:00:01, not rounded up to 00:00:02.
    EXPECT_EQ(timed.googleUpdatedAt, utc("2024-05-01T00:00:01Z"));
    // An absolute link with fragment characters is still accepted as a meeting link.
    ASSERT_TRUE(timed.meetURL);
    // Encoding and decoding the mapped event through the store's JSON must give an equal value.
    EXPECT_EQ(decodeJson<CalendarEvent>(encodeJson(timed)), timed);

    // A start and an end within one second leave nothing to place in time.
    EXPECT_FALSE(mapped(R"({"id":"a","start":{"dateTime":"2024-05-01T09:00:00.250Z"},"end":{"dateTime":"2024-05-01T09:00:00.750Z"}})"));
    // An offset that carries the instant out of the four-digit years, in either field.
    EXPECT_FALSE(mapped(R"({"id":"a","start":{"dateTime":"0000-01-01T00:30:00+01:00"},"end":{"dateTime":"0000-01-02T00:00:00Z"}})"));
    // Midnight on 1 January of year 0 in Tokyo falls in year -1 in UTC, so this all-day record is
    // refused.
    EXPECT_FALSE(mapped(R"({"id":"a","start":{"date":"0000-01-01"},"end":{"date":"0000-01-02"}})"));
    // A bad updated value drops only that field; the event itself still maps.
    EXPECT_FALSE(mappedOrFail(R"({"id":"a","updated":"0000-01-01T00:30:00+01:00","start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})")
                     .googleUpdatedAt);
    // A relative link is no meeting link; the store would refuse it.
    EXPECT_FALSE(mappedOrFail(R"({"id":"a","hangoutLink":"meet/abc","start":{"date":"2024-05-01"},"end":{"date":"2024-05-02"}})")
                     .meetURL);
}

TEST(GoogleCalendarMapperRead, fieldsFollowTheirRules)
{
    // An upper-case group ID checks that UUID parsing ignores letter case.
    const QString group = UuidText::lower(kTagA).toUpper();
    const QByteArray json = QByteArray(R"({"id":" g1 ","etag":"\"e\"","summary":"   ","description":" notes ","location":" room ",
        "iCalUID":"u@google.com","updated":"2024-05-01T01:02:03.456Z","transparency":"transparent","visibility":"confidential",
        "start":{"dateTime":"2024-05-01T10:00:00+09:00"},"end":{"dateTime":"2024-05-01T11:00:00+09:00"},
        "recurrence":["EXDATE;TZID=Asia/Tokyo:20240508T100000","RRULE:FREQ=WEEKLY;BYDAY=MO,WE"],
        "reminders":{"useDefault":false,"overrides":[{"method":"email","minutes":30},{"method":"popup","minutes":-5},{"method":"popup","minutes":0}]},
        "hangoutLink":"not a link",
        "conferenceData":{"entryPoints":[{"entryPointType":"phone","uri":"tel:+1-555"},{"entryPointType":"video","uri":"https://meet.google.com/abc-defg-hij"}]},
        "attendees":[{"email":"  A@Example.com ","displayName":"  ","responseStatus":"needsAction"},{"displayName":"No Mail"},
                     {"id":"att-1","email":"b@example.com","displayName":" Bee ","responseStatus":"declined"},{"email":"c@example.com"}],
        "extendedProperties":{"private":{"sorvelGroupID":")") + group.toUtf8() + R"(","sorvelParentEventID":"nope",
            "sorvelGeneratedBusyBlock":"TRUE","sorvelTagIDs":",  ,not-a-uuid, )" + UuidText::lower(kTagA).toUtf8() + " ,"
                           + UuidText::lower(kTagB).toUtf8() + R"("}}})";
    const CalendarEvent event = mappedOrFail(json);
    EXPECT_EQ(event.id, kLocalID);
    EXPECT_EQ(event.calendarID, kCalendarID);
    // The group ID comes from the private properties, and the malformed parent ID below leaves
    // sourceEventID empty.
    EXPECT_EQ(event.groupID, kTagA);
    EXPECT_FALSE(event.sourceEventID);
    // A blank summary is replaced by a fixed placeholder title. Notes and location keep their
    // whitespace as given.
    EXPECT_EQ(event.title, QStringLiteral("予定あり"));
    EXPECT_EQ(event.notes, QStringLiteral(" notes "));
    EXPECT_EQ(event.location, QStringLiteral(" room "));
    // The EXDATE line is ignored, and the weekly RRULE sets the recurrence.
    EXPECT_EQ(event.recurrence, EventRecurrence::weekly);
    // The tag list skips empty and malformed pieces. Only the first valid ID, kTagA, lands in the
    // single tagID.
    EXPECT_EQ(event.tagID, kTagA);
    // The email reminder of 30 is kept and the negative popup of -5 is dropped, while a popup of 0
    // is kept, giving 30, 0.
    EXPECT_EQ(event.notifications, (QList<int>{30, 0}));
    // The hangoutLink "not a link" is rejected, so the video entry point supplies the URL and the
    // phone entry is passed over.
    EXPECT_EQ(event.meetURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    // Transparent maps to free, and confidential to privateDetails.
    EXPECT_EQ(event.availability, Availability::free);
    EXPECT_EQ(event.visibility, EventVisibility::privateDetails);
    // Upper-case "TRUE" does not count as true; only the lower-case form sets the flag.
    EXPECT_FALSE(event.isGeneratedBusyBlock);
    EXPECT_FALSE(event.isCompleted);
    EXPECT_EQ(event.kind, EventKind::event);
    EXPECT_EQ(event.externalUID, QStringLiteral("u@google.com"));
    // The Google event id is trimmed of its spaces.
    EXPECT_EQ(event.googleEventID, QStringLiteral("g1"));
    EXPECT_EQ(event.googleETag, QStringLiteral("\"e\""));
    EXPECT_EQ(event.googleUpdatedAt, utc("2024-05-01T01:02:03Z")); // the fraction .456 dropped

    // The attendee without an email is dropped, so four attendees become three guests.
    ASSERT_EQ(event.guests.size(), 3);
    // The email is trimmed and used for the blank display name, and it seeds the stable guest
    // UUID. needsAction maps to pending.
    EXPECT_EQ(event.guests[0], (Guest{stableUUID(kLocalID, QStringLiteral("A@Example.com")), QStringLiteral("A@Example.com"),
                                      QStringLiteral("A@Example.com"), GuestStatus::pending}));
    // When an attendee has an id, that id seeds the guest UUID instead of the email. The display
    // name is trimmed.
    EXPECT_EQ(event.guests[1], (Guest{stableUUID(kLocalID, QStringLiteral("att-1")), QStringLiteral("Bee"),
                                      QStringLiteral("b@example.com"), GuestStatus::declined}));
    EXPECT_EQ(event.guests[2].status, GuestStatus::pending);
    // Mapping the same record again gives the same guest IDs.
    EXPECT_EQ(mappedOrFail(json).guests, event.guests); // same identifiers on every load
}

TEST(GoogleCalendarMapperRead, smallRules)
{
    const QByteArray timed = R"("start":{"dateTime":"2024-05-01T10:00:00Z"},"end":{"dateTime":"2024-05-01T11:00:00Z"})";
    // Wraps extra fields into a valid one-hour timed record with id "a".
    const auto with = [&](const QByteArray &fields) { return mappedOrFail("{\"id\":\"a\"," + timed + "," + fields + "}"); };

    // Unlike notes, the title is trimmed.
    EXPECT_EQ(with(R"("summary":" Lunch ")").title, QStringLiteral("Lunch"));
    // A group ID that is not a UUID falls back to the local event ID.
    EXPECT_EQ(with(R"("summary":"x","extendedProperties":{"private":{"sorvelGroupID":"not-a-uuid"}})").groupID, kLocalID);
    EXPECT_TRUE(with(R"("extendedProperties":{"private":{"sorvelGeneratedBusyBlock":"true"}})").isGeneratedBusyBlock);
    EXPECT_EQ(with(R"("extendedProperties":{"private":{"sorvelParentEventID":")" + UuidText::lower(kTagB).toUtf8() + "\"}}").sourceEventID,
              kTagB);
    // useDefault with no overrides leaves no notifications.
    EXPECT_TRUE(with(R"("reminders":{"useDefault":true})").notifications.isEmpty());
    EXPECT_EQ(with(R"("transparency":"opaque","visibility":"public")").availability, Availability::busy);
    EXPECT_EQ(with(R"("visibility":"private")").visibility, EventVisibility::privateDetails);
    // Visibility matching is case-sensitive: "Private" gives normal.
    EXPECT_EQ(with(R"("visibility":"Private")").visibility, EventVisibility::normal);
    EXPECT_FALSE(with(R"("updated":"yesterday")").googleUpdatedAt);
    // An instance of a recurring series, marked by recurringEventId, carries no recurrence even
    // when it has an RRULE.
    EXPECT_FALSE(with(R"("recurringEventId":"master","recurrence":["RRULE:FREQ=DAILY"])").recurrence);
    // Lower-case rule text is accepted, and COUNT does not stop it from mapping to daily.
    EXPECT_EQ(with(R"("recurrence":["rrule:freq=daily;count=3"])").recurrence, EventRecurrence::daily);
    // Two RRULE lines give no recurrence at all.
    EXPECT_FALSE(with(R"("recurrence":["RRULE:FREQ=YEARLY","RRULE:FREQ=DAILY"])").recurrence);
    EXPECT_EQ(with(R"("recurrence":["RRULE:FREQ=MONTHLY;BYMONTHDAY=1"])").recurrence, EventRecurrence::monthly);
    EXPECT_EQ(with(R"("hangoutLink":"https://meet.google.com/x")").meetURL, QUrl(QStringLiteral("https://meet.google.com/x")));
    // A video entry without a uri ahead of one with a uri still leaves the event without a meeting
    // link.
    EXPECT_FALSE(with(R"("conferenceData":{"entryPoints":[{"entryPointType":"video"},{"entryPointType":"video","uri":"https://meet.google.com/y"}]})").meetURL);
    // An entry with no entryPointType is not taken as a meeting link.
    EXPECT_FALSE(with(R"("conferenceData":{"entryPoints":[{"uri":"https://youtube.com/live"}]})").meetURL);
}

TEST(GoogleCalendarMapperRead, timeZoneNames)
{
    using GoogleCalendarMapper::normalizedTimeZoneIdentifier;
    // Surrounding whitespace is trimmed, while unknown, blank or absent names give nullopt.
    EXPECT_EQ(normalizedTimeZoneIdentifier(QStringLiteral("  Europe/London \n")), QStringLiteral("Europe/London"));
    EXPECT_FALSE(normalizedTimeZoneIdentifier(QStringLiteral("Mars/Olympus")));
    EXPECT_FALSE(normalizedTimeZoneIdentifier(QStringLiteral("   ")));
    EXPECT_FALSE(normalizedTimeZoneIdentifier(std::nullopt));
}

// Every event of the recorded pages maps or is turned down; all-day public calendars map whole.
TEST(GoogleCalendarMapperRead, recordedEventsMap)
{
    const QDir folder(TestSupport::dataPath(QStringLiteral("wire/google-calendar")));
    qsizetype mappedCount = 0;
    // Only the events-*.json files are read, in name order.
    for (const QString &file : folder.entryList({QStringLiteral("events-*.json")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(file.toStdString());
        const GoogleEventPage page =
            GoogleCalendarAPIClient::decodeEventPage(TestSupport::readData(QStringLiteral("wire/google-calendar/") + file));
        for (const GoogleEventDTO &record : page.events)
            mappedCount += GoogleCalendarMapper::event(record, kLocalID, kCalendarID, kTokyo) ? 1 : 0;
    }
    // More than 150 events across all recorded pages must map.
    EXPECT_GT(mappedCount, 150);

    const GoogleEventPage moon = GoogleCalendarAPIClient::decodeEventPage(TestSupport::readData(
        QStringLiteral("wire/google-calendar/events-allday-public-reader-moonphases-springsocial.json")));
    for (const GoogleEventDTO &record : moon.events) {
        const auto event = GoogleCalendarMapper::event(record, kLocalID, kCalendarID, kTokyo);
        ASSERT_TRUE(event);
        EXPECT_TRUE(event->isAllDay);
        // Each all-day event in this public calendar spans exactly one day.
        EXPECT_EQ(event->end.timeIntervalSince(event->start), 86400);
    }

    const GoogleEventPage meet = GoogleCalendarAPIClient::decodeEventPage(
        TestSupport::readData(QStringLiteral("wire/google-calendar/events-list-meet-attendees-resource-chromium.json")));
    const auto first = GoogleCalendarMapper::event(meet.events.value(0), kLocalID, kCalendarID, kTokyo);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->meetURL);
    EXPECT_FALSE(first->guests.isEmpty());

    const auto allDay = GoogleCalendarMapper::event(
        GoogleCalendarAPIClient::decodeEvent(
            TestSupport::readData(QStringLiteral("wire/google-calendar/event-get-allday-transparent-springsocial.json"))),
        kLocalID, kCalendarID, QTimeZone::utc());
    ASSERT_TRUE(allDay);
    // With UTC as the zone, the all-day 19 March maps to midnight UTC, exclusive end 20 March.
    EXPECT_EQ(allDay->start, utc("2014-03-19T00:00:00Z"));
    EXPECT_EQ(allDay->end, utc("2014-03-20T00:00:00Z"));
    EXPECT_EQ(allDay->availability, Availability::free);

    // The record with a malformed all-day date must be refused.
    EXPECT_FALSE(GoogleCalendarMapper::event(
        GoogleCalendarAPIClient::decodeEvent(
            TestSupport::readData(QStringLiteral("wire/google-calendar/event-allday-malformed-date-northworld.json"))),
        kLocalID, kCalendarID, kTokyo));
}

// ---- To the wire ----

CalendarEvent sampleEvent()
{
    CalendarEvent event;
    event.id = kLocalID;
    event.groupID = kTagB;
    // The padded title shows that inserts send the title untrimmed.
    event.title = QStringLiteral(" Planning ");
    event.start = utc("2024-05-01T01:00:00Z");
    event.end = utc("2024-05-01T02:30:00Z");
    event.calendarID = kCalendarID;
    // The etag is what patch carries for conditional updates.
    event.googleETag = QStringLiteral("\"etag-1\"");
    return event;
}

QByteArray json(const GoogleEventInsertDTO &insert)
{
    return encodeJson(insert);
}

TEST(GoogleCalendarMapperWrite, insertOfAPlainTimedEvent)
{
    // In Tokyo, 01:00Z is written as 10:00+09:00 and 02:30Z as 11:30+09:00. The id is the local
    // UUID in lower case without hyphens. Empty attendee and reminder lists are still written, and
    // the group ID goes into the private properties.
    const GoogleEventInsertDTO insert = GoogleCalendarMapper::insertRequest(sampleEvent(), kTokyo, std::nullopt);
    EXPECT_EQ(json(insert),
              QByteArray(R"({"id":"e621e1f8c36c495a93fc0c247a3e6e5f","summary":" Planning ",)"
                         R"("start":{"dateTime":"2024-05-01T10:00:00+09:00","timeZone":"Asia/Tokyo"},)"
                         R"("end":{"dateTime":"2024-05-01T11:30:00+09:00","timeZone":"Asia/Tokyo"},)"
                         R"("transparency":"opaque","visibility":"default","attendees":[],)"
                         R"("reminders":{"useDefault":false,"overrides":[]},)"
                         R"("extendedProperties":{"private":{"sorvelGeneratedBusyBlock":"false","sorvelGroupID":"bbbbbbbb-0000-4000-8000-000000000002"}}})"));
    // With the UTC zone, the start is written with a Z suffix.
    EXPECT_EQ(GoogleCalendarMapper::insertRequest(sampleEvent(), QTimeZone::utc(), std::nullopt).start.dateTime,
              QStringLiteral("2024-05-01T01:00:00Z"));
    // New York in May is at -04:00, so 01:00Z becomes 21:00 on 30 April.
    EXPECT_EQ(GoogleCalendarMapper::insertRequest(sampleEvent(), kNewYork, std::nullopt).start.dateTime,
              QStringLiteral("2024-04-30T21:00:00-04:00"));
}

TEST(GoogleCalendarMapperWrite, timesReadBackAsTheSameInstant)
{
    // Before standard time a zone's offset has seconds, which RFC 3339 cannot write; and near the
    // ends of the four-digit years the local date can leave them. Both are written in UTC.
    struct Case {
        const char *name;
        const char *start;
        QTimeZone zone;
    };
    // 03:00Z in 1850 is before Tokyo had a standard offset. 01:00Z on 1 January of year 0 is still
    // 31 December of year -1 in New York. 22:00Z on 31 December 9999 is 07:00 in year 10000 in
    // Tokyo.
    const Case cases[] = {
        {"localMeanTime", "1850-06-01T03:00:00Z", kTokyo},
        {"localDateBeforeYearZero", "0000-01-01T01:00:00Z", kNewYork},
        {"localDateInYear10000", "9999-12-31T22:00:00Z", kTokyo},
        {"ordinary", "2024-05-01T01:00:00Z", kNewYork},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent event = sampleEvent();
        event.start = utc(c.start);
        event.end = event.start.addingTimeInterval(1800);
        const GoogleEventInsertDTO insert = GoogleCalendarMapper::insertRequest(event, c.zone, std::nullopt);
        // Whatever form the writer chose, the start text must parse back to exactly the same
        // instant.
        const QByteArray text = insert.start.dateTime->toUtf8();
        const auto back = DateCodec::parseISO8601(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        ASSERT_TRUE(back) << text.constData();
        EXPECT_EQ(*back, event.start) << text.constData();
    }
}

TEST(GoogleCalendarMapperWrite, insertOfAFullEvent)
{
    CalendarEvent event = sampleEvent();
    event.isAllDay = true;
    event.start = utc("2024-04-30T15:00:00Z"); // midnight 1 May in Tokyo
    event.end = utc("2024-05-02T15:00:00Z");   // midnight 3 May: the exclusive end
    event.notes = QStringLiteral("  agenda  ");
    event.location = QStringLiteral("\n");
    event.recurrence = EventRecurrence::monthly;
    event.guests = {Guest{QUuid::createUuid(), QStringLiteral("   "), QStringLiteral(" a@example.com"), GuestStatus::pending},
                    Guest{QUuid::createUuid(), QStringLiteral(" Bee "), QStringLiteral("b@example.com"), GuestStatus::tentative}};
    event.notifications = {10, 60};
    event.availability = Availability::free;
    event.visibility = EventVisibility::privateTitle;
    event.sourceEventID = kTagA;
    event.tagID = kTagA;
    event.isGeneratedBusyBlock = true;
    event.meetURL = QUrl(QStringLiteral("https://meet.google.com/x"));

    const GoogleEventInsertDTO insert = GoogleCalendarMapper::insertRequest(event, kTokyo, QStringLiteral("req1"));
    // An all-day event is written as bare dates in Tokyo, 1 May and the exclusive 3 May, with no
    // time or zone.
    EXPECT_EQ(insert.start, (GoogleEventDateTimeDTO{QStringLiteral("2024-05-01"), std::nullopt, std::nullopt}));
    EXPECT_EQ(insert.end, (GoogleEventDateTimeDTO{QStringLiteral("2024-05-03"), std::nullopt, std::nullopt}));
    // Notes are trimmed to "agenda", and a location holding only a newline is left out.
    EXPECT_EQ(insert.description, QStringLiteral("agenda"));
    EXPECT_FALSE(insert.location);
    EXPECT_EQ(insert.recurrence, QList<QString>{QStringLiteral("RRULE:FREQ=MONTHLY")});
    EXPECT_EQ(insert.transparency, QStringLiteral("transparent"));
    EXPECT_EQ(insert.visibility, QStringLiteral("private"));
    ASSERT_EQ(insert.attendees.size(), 2);
    // A blank display name is left out, the email is sent untrimmed, and pending becomes
    // needsAction.
    EXPECT_EQ(insert.attendees[0], (GoogleEventAttendeeDTO{std::nullopt, QStringLiteral(" a@example.com"), std::nullopt,
                                                           QStringLiteral("needsAction")}));
    EXPECT_EQ(insert.attendees[1].displayName, QStringLiteral("Bee"));
    EXPECT_EQ(insert.attendees[1].responseStatus, QStringLiteral("tentative"));
    // Each notification becomes a popup override, in the order given.
    EXPECT_EQ(encodeJson(insert.reminders),
              QByteArray(R"({"useDefault":false,"overrides":[{"method":"popup","minutes":10},{"method":"popup","minutes":60}]})"));
    EXPECT_EQ(encodeJson(*insert.conferenceData),
              QByteArray(R"({"createRequest":{"requestId":"req1","conferenceSolutionKey":{"type":"hangoutsMeet"}}})"));
    EXPECT_EQ(insert.extendedProperties.privateProperties->value(QStringLiteral("sorvelTagIDs")), UuidText::lower(kTagA));
    EXPECT_EQ(insert.extendedProperties.privateProperties->value(QStringLiteral("sorvelParentEventID")), UuidText::lower(kTagA));
    EXPECT_EQ(insert.extendedProperties.privateProperties->value(QStringLiteral("sorvelGeneratedBusyBlock")), QStringLiteral("true"));
    // Without a request id, no conference is requested even though the event has a meet URL.
    EXPECT_FALSE(GoogleCalendarMapper::insertRequest(event, kTokyo, std::nullopt).conferenceData);

    // What Google stores from this body reads back as the same event.
    GoogleEventDTO echoed = decodeJson<GoogleEventDTO>(encodeJson(insert));
    const auto back = GoogleCalendarMapper::event(echoed, kLocalID, kCalendarID, kTokyo);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, event.start);
    EXPECT_EQ(back->end, event.end);
    EXPECT_TRUE(back->isAllDay);
    EXPECT_EQ(back->recurrence, event.recurrence);
    EXPECT_EQ(back->notifications, event.notifications);
    EXPECT_EQ(back->groupID, event.groupID);
    EXPECT_EQ(back->sourceEventID, event.sourceEventID);
    EXPECT_EQ(back->tagID, event.tagID);
    EXPECT_TRUE(back->isGeneratedBusyBlock);
    EXPECT_EQ(back->guests.value(1).status, GuestStatus::tentative);
}

TEST(GoogleCalendarMapperWrite, patchCarriesOnlyTheChangedParts)
{
    CalendarEvent event = sampleEvent();
    // With no fields selected, the body encodes as {}, but the etag is still carried for the
    // condition.
    const GoogleEventPatchDTO empty = GoogleCalendarMapper::patch(event, kTokyo, {}, std::nullopt);
    EXPECT_EQ(encodeJson(empty), QByteArray("{}"));
    EXPECT_EQ(empty.etag, QStringLiteral("\"etag-1\""));

    const GoogleEventPatchFields cleared{GoogleEventPatchField::description, GoogleEventPatchField::location,
                                         GoogleEventPatchField::recurrence, GoogleEventPatchField::reminders,
                                         GoogleEventPatchField::linkage, GoogleEventPatchField::summary};
    // Selected empty fields go out as explicit nulls so Google clears them. Reminders go out as an
    // empty override list. Linkage writes the private properties, with null for the absent parent
    // and tags.
    EXPECT_EQ(encodeJson(GoogleCalendarMapper::patch(event, kTokyo, cleared, std::nullopt)),
              QByteArray(R"({"summary":" Planning ","description":null,"location":null,"recurrence":null,)"
                         R"("reminders":{"useDefault":false,"overrides":[]},)"
                         R"("extendedProperties":{"private":{"sorvelGeneratedBusyBlock":"false",)"
                         R"("sorvelGroupID":"bbbbbbbb-0000-4000-8000-000000000002","sorvelParentEventID":null,"sorvelTagIDs":null}}})"));

    const GoogleEventPatchFields rest{GoogleEventPatchField::timing, GoogleEventPatchField::attendees,
                                      GoogleEventPatchField::availability, GoogleEventPatchField::visibility};
    // The title is cleared, but summary is not selected, so it stays omitted.
    event.title.clear();
    const GoogleEventPatchDTO patch = GoogleCalendarMapper::patch(event, kTokyo, rest, std::nullopt);
    EXPECT_EQ(patch.start.value()->dateTime, QStringLiteral("2024-05-01T10:00:00+09:00"));
    EXPECT_EQ(patch.attendees.value(), QList<GoogleEventAttendeeDTO>{});
    EXPECT_EQ(patch.transparency.value(), QStringLiteral("opaque"));
    EXPECT_EQ(patch.visibility.value(), QStringLiteral("default"));
    EXPECT_TRUE(patch.summary.isOmitted());
    // Selecting summary with an empty title sends an empty string, not a null.
    EXPECT_EQ(GoogleCalendarMapper::patch(event, kTokyo, {GoogleEventPatchField::summary}, std::nullopt).summary,
              GooglePatchValue<QString>::of(QString()));
}

TEST(GoogleCalendarMapperWrite, conferencePatch)
{
    CalendarEvent event = sampleEvent();
    const GoogleEventPatchFields conference{GoogleEventPatchField::conference};
    // With no meet URL, selecting conference clears it.
    EXPECT_EQ(GoogleCalendarMapper::patch(event, kTokyo, conference, std::nullopt).conferenceData.state(),
              GooglePatchValue<GoogleConferenceDataRequestDTO>::State::clear);
    event.meetURL = QUrl(QStringLiteral("https://meet.google.com/x"));
    // A meet URL without a request id leaves the conference out of the patch.
    EXPECT_TRUE(GoogleCalendarMapper::patch(event, kTokyo, conference, std::nullopt).conferenceData.isOmitted());
    // With a request id, the patch carries a create request bearing that id.
    EXPECT_EQ(GoogleCalendarMapper::patch(event, kTokyo, conference, QStringLiteral("r2")).conferenceData.value()->createRequest.requestId,
              QStringLiteral("r2"));
}

} // namespace
