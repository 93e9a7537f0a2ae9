/*
 * Exercises the Google Calendar wire layer: stable identifiers built from an account UUID and a
 * text key, the reading rules of the event and free/busy records, the JSON written for event
 * patches, and the API client's page and error decoders. Decoders are driven both by inline bodies
 * and by recorded sample files loaded through TestSupport::readData. The helper apiErrorOf turns a
 * thrown GoogleCalendarAPIError into its kind, so each case can compare kinds directly.
 */
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarDTO.h"
#include "Google/StableUUID.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using TestSupport::readData;

namespace {

// Runs call and returns the kind of the GoogleCalendarAPIError it throws; any other exception is
// not caught and escapes to the test.
GoogleCalendarAPIError::Kind apiErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const GoogleCalendarAPIError &error) {
        return error.kind();
    }
    // When nothing is thrown the test is marked failed, and httpFailure is returned so that the
    // callers' comparison against invalidResponse fails as well.
    ADD_FAILURE() << "no GoogleCalendarAPIError";
    return GoogleCalendarAPIError::Kind::httpFailure;
}

// ---- Stable identifiers ----

TEST(StableUUID, publishedVectorAndItsProperties)
{
    const QUuid zero;
    EXPECT_EQ(UuidText::upper(stableUUID(zero, QStringLiteral("abc"))), QStringLiteral("7C2C6F5C-F281-59FD-8A5A-4CBBCD672A0F"));
    // Upper- and lower-case keys give the same identifier, so the key is case-folded before it is
    // used.
    EXPECT_EQ(stableUUID(zero, QStringLiteral("ABC")), stableUUID(zero, QStringLiteral("abc")));

    const QUuid account = *UuidText::parse(std::string_view("6B9AF26E-6156-4E2E-8FA8-857369DBA923"));
    // The keys cover an empty string, an address, non-ASCII text and a long identifier-like
    // string.
    const QString values[] = {QString(), QStringLiteral("user@example.com"), QStringLiteral("予定"),
                              QStringLiteral("_60q30c1g60o30e1i60o4ac1g60rj8gpl88rj2c1h84s34h9g60s30c1g60o30c1g")};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        const QUuid id = stableUUID(account, value);
        // The same inputs must give the same id, and a different namespace UUID must give a
        // different one.
        EXPECT_EQ(id, stableUUID(account, value));
        EXPECT_NE(id, stableUUID(zero, value));
        const QString text = UuidText::upper(id);
        // In the upper-case text, index 14 is the UUID version digit and index 19 the variant
        // digit; a version 5 name-based UUID has 5 at index 14 and one of 8, 9, A or B at index
        // 19.
        EXPECT_EQ(text[14], QLatin1Char('5'));
        EXPECT_TRUE(QStringLiteral("89AB").contains(text[19]));
    }

    // Identifiers already stored: ASCII keys and keys that take the full Unicode lower-casing.
    const std::pair<QString, const char *> stored[] = {
        {QString(), "A95F018B-8656-5C58-A2CE-05F3F767418A"},
        {QStringLiteral("MiXeD_Case@Example.COM"), "F3C19A14-D3DB-5CD1-9A89-E5BEAD04F69B"},
        {QStringLiteral("予定"), "DD60468A-497F-569D-8FD3-B173658DD2F3"},
        {QString::fromUtf16(u"ÄBc-\u0130x"), "A34E21C0-B2A2-5F71-A004-DE9465DE864F"},
        {QString::fromUtf16(u"\u00DF\u1E9E"), "CC13A9EA-1E58-5BAC-8AA6-9178A0728296"},
        // A lower-casing that grows the text, then a lone surrogate at the end.
        {QString::fromUtf16(u"\u0130\xD83D"), "CFC7F174-DDF1-5C03-950C-9D788CB8AF05"},
    };
    // The whole text is compared, not just the properties above, so any change in how keys are
    // case-folded or encoded would show up here.
    for (const auto &[value, expected] : stored) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(UuidText::upper(stableUUID(account, value)), QLatin1String(expected));
    }
}

// ---- Records ----

TEST(GoogleCalendarDTO, eventReadingRules)
{
    // A null attendees list and a colorId leave the record equal to one with only id set.
    const GoogleEventDTO onlyID = decodeJson<GoogleEventDTO>(R"({"id":"x","attendees":null,"colorId":"3"})");
    GoogleEventDTO expected;
    expected.id = QStringLiteral("x");
    EXPECT_EQ(onlyID, expected);

    // Each body breaks one rule and must throw JsonDecodeError: an override without minutes,
    // reminders without useDefault, a number for text, a string for an object, a list as an email,
    // a non-text private value, and fractional minutes.
    const QByteArray refused[] = {
        R"({"id":"x","reminders":{"useDefault":false,"overrides":[{"method":"popup"}]}})",
        R"({"id":"x","reminders":{"overrides":[]}})",
        R"({"id":"x","summary":5})",
        R"({"id":"x","start":"2024-05-01"})",
        R"({"id":"x","attendees":[{"email":["a"]}]})",
        R"({"id":"x","extendedProperties":{"private":{"k":1}}})",
        R"({"id":"x","reminders":{"useDefault":false,"overrides":[{"method":"popup","minutes":1.5}]}})",
    };
    for (const QByteArray &json : refused) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_THROW(decodeJson<GoogleEventDTO>(json), JsonDecodeError);
    }

    // Only the private map is read, and the shared map is dropped; when private is absent the
    // field stays unset even though extendedProperties is present.
    const GoogleEventDTO properties =
        decodeJson<GoogleEventDTO>(R"({"extendedProperties":{"private":{"sorvelGroupID":"g"},"shared":{"a":"b"}}})");
    EXPECT_EQ(properties.extendedProperties->privateProperties, (QMap<QString, QString>{{"sorvelGroupID", "g"}}));
    EXPECT_FALSE(decodeJson<GoogleEventDTO>(R"({"extendedProperties":{"shared":{}}})").extendedProperties->privateProperties);
}

TEST(GoogleCalendarDTO, freeBusyReadingRules)
{
    // A reply with no calendars member is refused.
    EXPECT_THROW(decodeJson<GoogleFreeBusyResponseDTO>(R"({"kind":"calendar#freeBusy"})"), JsonDecodeError);
    const auto reply = decodeJson<GoogleFreeBusyResponseDTO>(readData(QStringLiteral("wire/google-calendar/freebusy-northworld.json")));
    EXPECT_EQ(reply.calendars.size(), 2);
    EXPECT_EQ(reply.calendars.value(QStringLiteral("busy-calendar-id")).busy->size(), 2);
    EXPECT_TRUE(reply.calendars.value(QStringLiteral("not-busy-calendar-id")).busy->isEmpty());
    // A calendar entry with no members decodes to a default-constructed record.
    const auto bare = decodeJson<GoogleFreeBusyResponseDTO>(R"({"calendars":{"a":{}}})");
    EXPECT_EQ(bare.calendars.value(QStringLiteral("a")), GoogleFreeBusyCalendarDTO{});
    // A busy period without an end is refused.
    EXPECT_THROW(decodeJson<GoogleFreeBusyResponseDTO>(R"({"calendars":{"a":{"busy":[{"start":"s"}]}}})"), JsonDecodeError);
}

TEST(GoogleCalendarDTO, patchWritesValuesClearsAndNothingForOmitted)
{
    // The etag is never written into the body, so a patch that sets only the etag encodes as an
    // empty object.
    GoogleEventPatchDTO patch;
    patch.etag = QStringLiteral("\"e1\"");
    EXPECT_EQ(encodeJson(patch), QByteArray("{}"));

    // clear() writes null, of(QString()) writes an empty string, and fields left unset write
    // nothing at all.
    patch.description = GooglePatchValue<QString>::clear();
    patch.summary = GooglePatchValue<QString>::of(QString());
    GoogleExtendedPropertiesPatchDTO properties;
    // A nullopt value in the private map writes null for that key, and the keys come out in sorted
    // order rather than insertion order.
    properties.privateProperties.insert(QStringLiteral("sorvelTagIDs"), std::nullopt);
    properties.privateProperties.insert(QStringLiteral("sorvelGroupID"), QStringLiteral("g"));
    patch.extendedProperties = GooglePatchValue<GoogleExtendedPropertiesPatchDTO>::of(properties);
    EXPECT_EQ(encodeJson(patch), QByteArray(R"({"summary":"","description":null,)"
                                            R"("extendedProperties":{"private":{"sorvelGroupID":"g","sorvelTagIDs":null}}})"));
    // At least one of the fields set here counts as guest-visible.
    EXPECT_TRUE(patch.carriesGuestVisibleField());

    GoogleEventPatchDTO quiet;
    quiet.reminders = GooglePatchValue<GoogleEventRemindersDTO>::of({false, QList<GoogleEventReminderOverrideDTO>{}});
    quiet.transparency = GooglePatchValue<QString>::of(QStringLiteral("opaque"));
    // Reminders and transparency alone do not count as guest-visible.
    EXPECT_FALSE(quiet.carriesGuestVisibleField());
    // Reminders always write both members, even when the override list is empty.
    EXPECT_EQ(encodeJson(quiet), QByteArray(R"({"transparency":"opaque","reminders":{"useDefault":false,"overrides":[]}})"));
}

// ---- Pages ----

TEST(GoogleCalendarPages, envelopes)
{
    using Kind = GoogleCalendarAPIError::Kind;
    // A body that is not an object, not JSON, empty, or whose items is anything but a list is
    // refused as invalidResponse by both page readers.
    const QByteArray unreadable[] = {"[]", "not json", R"({"items":"x"})", R"({"items":null})", R"({"items":{}})", ""};
    for (const QByteArray &body : unreadable) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(apiErrorOf([&] { GoogleCalendarAPIClient::decodeEventPage(body); }), Kind::invalidResponse);
        EXPECT_EQ(apiErrorOf([&] { GoogleCalendarAPIClient::decodeCalendarListPage(body); }), Kind::invalidResponse);
    }
    // An object with no members yields a default page.
    EXPECT_EQ(GoogleCalendarAPIClient::decodeEventPage("{}"), GoogleEventPage{});
    const GoogleEventPage empty = GoogleCalendarAPIClient::decodeEventPage(
        R"({"items":[],"nextPageToken":"","nextSyncToken":"","timeZone":"   "})");
    // Empty tokens are kept as empty text, while a time zone made only of spaces becomes unset.
    EXPECT_EQ(empty.nextPageToken, QString());
    EXPECT_EQ(empty.nextSyncToken, QString());
    EXPECT_FALSE(empty.timeZone);
    // The time zone is trimmed of spaces and newlines, and a non-text nextSyncToken does not fail
    // the page.
    EXPECT_EQ(GoogleCalendarAPIClient::decodeEventPage(R"({"timeZone":" Asia/Tokyo\n","nextSyncToken":7})").timeZone,
              QStringLiteral("Asia/Tokyo"));
}

TEST(GoogleCalendarPages, badItemsAreCountedNotFatal)
{
    // The items are handled as follows: the number 3 is skipped; "  gone  " is cancelled, so its
    // trimmed id goes to deletedEventIDs and its other members are ignored; a cancelled item
    // without an id, a blank id and a list summary are skipped; "Cancelled" does not match
    // case-sensitively, so that item is a normal event. That gives 4 skipped.
    const GoogleEventPage page = GoogleCalendarAPIClient::decodeEventPage(R"({"items":[
        3,
        {"id":"  gone  ","status":"cancelled","summary":"still cancelled","start":{"date":"2024-05-01"}},
        {"status":"cancelled"},
        {"id":"  ","status":"confirmed"},
        {"id":"wrongType","summary":["x"]},
        {"id":"caseDiffers","status":"Cancelled"},
        {"id":" keep ","summary":"ok"}
    ],"nextPageToken":"p2"})");
    EXPECT_EQ(page.deletedEventIDs, QList<QString>{QStringLiteral("gone")});
    ASSERT_EQ(page.events.size(), 2);
    EXPECT_EQ(page.events[0].id, QStringLiteral("caseDiffers"));
    EXPECT_EQ(page.events[1].id, QStringLiteral(" keep ")); // ids stay as decoded
    EXPECT_EQ(page.skippedItemCount, 4);
    EXPECT_EQ(page.nextPageToken, QStringLiteral("p2"));

    // "x", the entry missing an id and the text "selected" are skipped (3); both entries with id a
    // are kept.
    const GoogleCalendarListPage list = GoogleCalendarAPIClient::decodeCalendarListPage(
        R"({"items":[{"id":"a"},{"summary":"no id"},"x",{"id":"a","selected":"yes"},{"id":"a","primary":true}]})");
    EXPECT_EQ(list.entries.size(), 2); // a repeated id is kept; the service removes repeats
    EXPECT_EQ(list.skippedItemCount, 3);
}

TEST(GoogleCalendarPages, errorReasons)
{
    // The reason is taken from the first usable entry in error.errors.
    EXPECT_EQ(GoogleCalendarAPIClient::errorReason(readData(QStringLiteral("wire/google-calendar/error-403-quotaExceeded-northworld.json"))),
              QStringLiteral("quotaExceeded"));
    // A reason that is blank after trimming is passed over, and the one returned is trimmed.
    EXPECT_EQ(GoogleCalendarAPIClient::errorReason(R"({"error":{"errors":[{"reason":"  "},{"reason":" backendError "}]}})"),
              QStringLiteral("backendError"));
    // A body that does not parse yields no reason.
    EXPECT_FALSE(GoogleCalendarAPIClient::errorReason(
        readData(QStringLiteral("wire/google-calendar/error-412-conditionNotMet-TRAILING-COMMA-northworld.json"))));
    // A non-object entry makes the whole lookup yield nothing, even though a later entry has a
    // reason.
    EXPECT_FALSE(GoogleCalendarAPIClient::errorReason(R"({"error":{"errors":["x",{"reason":"r"}]}})"));
    // An error given as a plain string yields no reason.
    EXPECT_FALSE(GoogleCalendarAPIClient::errorReason(R"({"error":"invalid_grant"})"));
}

// Every recorded Google Calendar body either decodes or fails with invalidResponse, whichever
// reader it is given; nothing crashes and nothing else is thrown.
TEST(GoogleCalendarPages, everyRecordedSampleDecodesOrFailsClearly)
{
    const QDir folder(TestSupport::dataPath(QStringLiteral("wire/google-calendar")));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // The minimum count keeps a wrong folder path from making the loop pass while testing nothing.
    ASSERT_GE(files.size(), 35);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray body = readData(QStringLiteral("wire/google-calendar/") + file);
        const std::function<void()> readers[] = {
            [&] { GoogleCalendarAPIClient::decodeEventPage(body); },
            [&] { GoogleCalendarAPIClient::decodeCalendarListPage(body); },
            [&] { GoogleCalendarAPIClient::decodeEvent(body); },
            [&] { GoogleCalendarAPIClient::errorReason(body); },
        };
        // Each reader must either return or throw invalidResponse; any other exception escapes the
        // loop and fails the test.
        for (const auto &read : readers) {
            try {
                read();
            } catch (const GoogleCalendarAPIError &error) {
                EXPECT_EQ(error.kind(), GoogleCalendarAPIError::Kind::invalidResponse);
            }
        }
        // The free/busy record reports failures as JsonDecodeError rather than the API error, so
        // that is the one exception swallowed here.
        try {
            decodeJson<GoogleFreeBusyResponseDTO>(body);
        } catch (const JsonDecodeError &) {
        }
    }
}

TEST(GoogleCalendarPages, recordedPagesReadAsExpected)
{
    const auto page = [](const char *file) {
        return GoogleCalendarAPIClient::decodeEventPage(readData(QStringLiteral("wire/google-calendar/") + QLatin1String(file)));
    };
    // This page keeps three events alongside one deleted id.
    const GoogleEventPage statuses = page("events-status-variants-unknown-chromium.json");
    EXPECT_EQ(statuses.deletedEventIDs, QList<QString>{QStringLiteral("2")});
    EXPECT_EQ(statuses.events.size(), 3);
    EXPECT_EQ(statuses.timeZone, QStringLiteral("America/Los_Angeles"));

    // A page token without a sync token marks a page that is not the last.
    const GoogleEventPage first = page("events-page1-nextpagetoken-northworld.json");
    EXPECT_TRUE(first.nextPageToken);
    EXPECT_FALSE(first.nextSyncToken);

    const GoogleEventPage sparse = page("events-sparse-empty-values-springsocial.json");
    EXPECT_TRUE(sparse.events.isEmpty());
    EXPECT_EQ(sparse.skippedItemCount, 1); // cancelled without a usable id
    EXPECT_EQ(sparse.nextSyncToken, QStringLiteral("0002"));

    // With wrongly typed members the time zone stays unset and no item survives as an event.
    const GoogleEventPage wrongTypes = page("events-wrong-json-types-chromium.json");
    EXPECT_FALSE(wrongTypes.timeZone);
    EXPECT_TRUE(wrongTypes.events.isEmpty());

    const GoogleEventPage empty = page("events-empty-nextsynctoken-northworld.json");
    EXPECT_TRUE(empty.events.isEmpty());
    EXPECT_TRUE(empty.nextSyncToken);

    // All 148 items decode, with none skipped.
    const GoogleEventPage moon = page("events-allday-public-reader-moonphases-springsocial.json");
    EXPECT_EQ(moon.events.size(), 148);
    EXPECT_EQ(moon.skippedItemCount, 0);

    const GoogleCalendarListPage list = GoogleCalendarAPIClient::decodeCalendarListPage(
        readData(QStringLiteral("wire/google-calendar/calendarlist-edge-cases-springsocial.json")));
    EXPECT_FALSE(list.entries.isEmpty());

    EXPECT_EQ(GoogleCalendarAPIClient::decodeEvent(readData(QStringLiteral("wire/google-calendar/event-insert-response-northworld.json")))
                  .status,
              QStringLiteral("confirmed"));
    // An error body handed to decodeEvent fails as invalidResponse, not as an HTTP error kind.
    EXPECT_EQ(apiErrorOf([] {
                  GoogleCalendarAPIClient::decodeEvent(readData(QStringLiteral("wire/google-calendar/error-404-notFound-northworld.json")));
              }),
              GoogleCalendarAPIError::Kind::invalidResponse);
}

} // namespace
