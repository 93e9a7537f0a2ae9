/*
 * Tests the JSON form of the stored records: accounts, calendars, events, tags and their rule
 * conditions, preferences and the whole snapshot. Most tests build a sample and check that
 * encodeJson followed by decodeJson gives back an equal value. Some tests also compare encodings
 * byte for byte. Others use withKey to edit one key of a valid encoding and check whether
 * decodeJson accepts the result. decodeError turns a JsonDecodeError into its description, so a
 * table of cases can state which edits must be refused. Equality and qHash are checked too,
 * because every round-trip check depends on operator== noticing a lost or changed field.
 */
#include "Models/AppSnapshot.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <gtest/gtest.h>

namespace {

QUuid uuid(int n)
{
    // Pads n in decimal to the last 12 characters, so uuid(15) reads
    // 00000000-0000-4000-8000-000000000015 and uuid(33) ends in 000000000033; these are the IDs
    // that appear in the expected JSON below.
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

template <typename T>
T roundTrip(const T &value)
{
    // The result is compared with the record's own operator==, so a field that is written but not
    // read back, or the reverse, shows up as inequality.
    return decodeJson<T>(encodeJson(value));
}

template <typename T>
std::optional<QString> decodeError(const QByteArray &json)
{
    // Only JsonDecodeError is caught, so any other exception still fails the test; a successful
    // decode gives nullopt, which makes has_value() mean "refused".
    try {
        decodeJson<T>(json);
    } catch (const JsonDecodeError &error) {
        return error.description();
    }
    return std::nullopt;
}

Account sampleAccount()
{
    // The non-ASCII name checks that UTF-8 text passes through encoding and decoding unchanged.
    return Account{uuid(1), "仕事", "me@example.com", AccountKind::work, "#112233", true, Date(1000), "sub-1"};
}

CalendarEvent sampleEvent()
{
    // Fills the optional fields and puts quotes, a newline and non-ASCII text into strings, so
    // escaping is exercised by the round trip.
    CalendarEvent e;
    e.id = uuid(10);
    e.groupID = uuid(11);
    e.sourceEventID = uuid(12);
    e.kind = EventKind::task;
    e.title = "定例 \"weekly\"";
    e.start = Date(3600);
    e.end = Date(7200);
    e.isAllDay = false;
    e.recurrence = EventRecurrence::weekly;
    e.calendarID = uuid(13);
    e.tagID = uuid(14);
    e.location = "会議室A";
    e.notes = "line1\nline2";
    // Two guests in a fixed order; EqualityCoversOrderAndEveryField swaps them and expects
    // inequality, and the second guest's empty email is a valid value, unlike a missing email key.
    e.guests = {Guest{uuid(15), "Ann", "ann@example.com", GuestStatus::tentative}, Guest{uuid(16), "Bo", "", GuestStatus::pending}};
    e.notifications = {10, 60};
    e.meetURL = QUrl("https://meet.example.com/abc-defg");
    e.availability = Availability::free;
    e.visibility = EventVisibility::privateDetails;
    e.isCompleted = true;
    e.isGeneratedBusyBlock = true;
    e.externalUID = "uid@example.com";
    e.googleEventID = "g1";
    // The ETag holds literal quote characters, which must be escaped inside the JSON string.
    e.googleETag = "\"etag\"";
    e.googleUpdatedAt = Date(5000);
    return e;
}

CalendarEvent minimalEvent()
{
    // Everything not set here keeps CalendarEvent's defaults; the encoding in RoundTripsEveryField
    // shows which keys are left out when unset.
    CalendarEvent e;
    e.id = uuid(20);
    e.groupID = uuid(21);
    // Date counts seconds from 2001-01-01T00:00:00Z: Date(0) encodes as that instant and Date(60)
    // as 2001-01-01T00:01:00Z, per the expected JSON below.
    e.start = Date(0);
    e.end = Date(60);
    e.calendarID = CalendarSource::sorvel().id;
    return e;
}

// Replaces one key of a JSON object (or removes it when value is empty).
QByteArray withKey(const QByteArray &json, const char *key, const char *value)
{
    // Rebuilds the object key by key in its original order. A null value drops the key, other raw
    // JSON text replaces it, and a key not found is appended at the end. Example: on
    // {"a":1,"b":2}, key "b" with nullptr gives {"a":1}, and key "c" with "3" gives
    // {"a":1,"b":2,"c":3}.
    QByteArray out = "{";
    const JsonDocument doc = JsonDocument::parse(json);
    // first decides whether a comma goes before the next key, so dropping the first key still
    // yields valid JSON.
    bool first = true;
    bool replaced = false;
    for (auto field : doc.root().toObject()) {
        const std::string_view name = field.key;
        QByteArray raw;
        if (name == key) {
            replaced = true;
            if (!value)
                continue;
            raw = value;
        } else {
            // Untouched values are copied through minify, so they keep their meaning and only lose
            // whitespace.
            raw = QByteArray::fromStdString(simdjson::minify(field.value));
        }
        out += (first ? "" : ",") + QByteArray("\"") + QByteArray(name.data(), static_cast<qsizetype>(name.size())) + "\":" + raw;
        first = false;
    }
    // Appends only when no existing key matched, so the edited key is never written twice.
    if (!replaced && value)
        out += (first ? "" : ",") + QByteArray("\"") + key + "\":" + value;
    return out + "}";
}

} // namespace

TEST(AccountJson, RoundTripsAndLeavesOutAbsentOptionals)
{
    EXPECT_EQ(roundTrip(sampleAccount()), sampleAccount());

    Account bare = sampleAccount();
    bare.lastSync.reset();
    bare.googleSubject.reset();
    // With both optionals reset, the encoding has no lastSync or googleSubject key at all, rather
    // than writing null.
    const QByteArray json = encodeJson(bare);
    EXPECT_EQ(json, QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","name":"仕事","email":"me@example.com",)"
                               R"("kind":"work","colorHex":"#112233","isConnected":true})"));
    EXPECT_EQ(roundTrip(bare), bare);
    // An explicit null decodes the same as a missing key.
    EXPECT_EQ(decodeJson<Account>(withKey(json, "lastSync", "null")), bare);

    Account other = sampleAccount();
    other.lastSync = Date(1001);
    // lastSync takes part in equality, so the round-trip checks would notice if it were lost.
    EXPECT_NE(other, sampleAccount());
}

TEST(AccountJson, DecodeFailures)
{
    const QByteArray json = encodeJson(sampleAccount());
    struct Case {
        const char *name;
        const char *key;
        const char *value;
    };
    // Every case here must be refused: a missing required key, null for a non-optional field, an
    // enum with the wrong case or an unknown value, malformed or braced UUID text, the wrong JSON
    // type, and a date without a time.
    const Case cases[] = {
        {"missingIsConnected", "isConnected", nullptr},
        {"nullName", "name", "null"},
        {"capitalKind", "kind", "\"Family\""},
        {"unknownKind", "kind", "\"team\""},
        {"badUuid", "id", "\"not-a-uuid\""},
        {"bracedUuid", "id", "\"{00000000-0000-4000-8000-000000000001}\""},
        {"numberEmail", "email", "5"},
        {"stringFlag", "isConnected", "\"true\""},
        {"badDate", "lastSync", "\"2024-05-01\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decodeError<Account>(withKey(json, c.key, c.value)).has_value());
    }
    // The lower-case stored spelling "family" decodes, and an unknown extra key is skipped even
    // when its value is an object.
    EXPECT_EQ(decodeJson<Account>(withKey(json, "kind", "\"family\"")).kind, AccountKind::family);
    EXPECT_EQ(decodeJson<Account>(withKey(json, "extra", "{\"x\":1}")), sampleAccount());
}

TEST(CalendarSourceJson, BuiltInCalendarAndOptionalAccount)
{
    const CalendarSource &sorvel = CalendarSource::sorvel();
    EXPECT_EQ(roundTrip(sorvel), sorvel);
    // Unset optional fields are left out, so only these five keys appear.
    EXPECT_EQ(encodeJson(sorvel), QByteArray(R"({"id":"785A676B-A42A-46B9-8D45-6335F8B12837","name":"Sorvel",)"
                                             R"("colorHex":"#6558D9","isVisible":true,"receivesBusyBlocks":false})"));
    EXPECT_FALSE(sorvel.isGoogleCalendar());

    CalendarSource google{uuid(2), uuid(1), "Work", "#000000", false, true, "  ", "Asia/Tokyo"};
    EXPECT_EQ(roundTrip(google), google);
    // isGoogleCalendar is false for this source as constructed and true once googleCalendarID
    // holds "primary".
    EXPECT_FALSE(google.isGoogleCalendar());
    google.googleCalendarID = "primary";
    EXPECT_TRUE(google.isGoogleCalendar());
    // receivesBusyBlocks is required; removing it must fail the decode.
    EXPECT_TRUE(decodeError<CalendarSource>(withKey(encodeJson(google), "receivesBusyBlocks", nullptr)).has_value());
}

TEST(CalendarEventJson, RoundTripsEveryField)
{
    EXPECT_EQ(roundTrip(sampleEvent()), sampleEvent());
    EXPECT_EQ(roundTrip(minimalEvent()), minimalEvent());
    // Unset optionals such as tagID, recurrence and meetURL are omitted, while strings, lists and
    // flags are written even when empty or false.
    EXPECT_EQ(encodeJson(minimalEvent()),
              QByteArray(R"({"id":"00000000-0000-4000-8000-000000000020","groupID":"00000000-0000-4000-8000-000000000021",)"
                         R"("kind":"event","title":"","start":"2001-01-01T00:00:00Z","end":"2001-01-01T00:01:00Z",)"
                         R"("isAllDay":false,"calendarID":"785A676B-A42A-46B9-8D45-6335F8B12837","location":"",)"
                         R"("notes":"","guests":[],"notifications":[],"availability":"busy","visibility":"normal",)"
                         R"("isCompleted":false,"isGeneratedBusyBlock":false})"));

    CalendarEvent pending = minimalEvent();
    // The pending-meet placeholder uses a custom scheme and still survives the round trip.
    pending.meetURL = CalendarEvent::pendingMeetURL();
    EXPECT_EQ(roundTrip(pending), pending);
    EXPECT_EQ(CalendarEvent::pendingMeetURL().toString(), QStringLiteral("sorvel://meet/pending"));
}

TEST(CalendarEventJson, LinksAndDatesReadBackAsHeld)
{
    // A second "#" in the fragment is written escaped; the held link must already be that form.
    const QByteArray stored = withKey(encodeJson(minimalEvent()), "meetURL", "\"https://meet.example.com/#a#b\"");
    // Decoding keeps the link in the form it is written back in, so re-encoding gives the same
    // event; the second "#" reads back as %23 in the fully encoded form.
    const CalendarEvent event = decodeJson<CalendarEvent>(stored);
    EXPECT_EQ(roundTrip(event), event);
    EXPECT_EQ(event.meetURL->toString(QUrl::FullyEncoded), QStringLiteral("https://meet.example.com/#a%23b"));

    // A start that an offset carries into year -1 is refused, not stored as another year.
    EXPECT_TRUE(decodeError<CalendarEvent>(withKey(encodeJson(minimalEvent()), "start", "\"0000-01-01T00:30:00+01:00\"")));
}

TEST(CalendarEventJson, EqualityCoversOrderAndEveryField)
{
    CalendarEvent reordered = sampleEvent();
    std::swap(reordered.notifications[0], reordered.notifications[1]);
    // Reminder order counts: {60, 10} is not equal to {10, 60}.
    EXPECT_NE(reordered, sampleEvent());
    CalendarEvent guestsSwapped = sampleEvent();
    std::swap(guestsSwapped.guests[0], guestsSwapped.guests[1]);
    EXPECT_NE(guestsSwapped, sampleEvent());
    CalendarEvent etag = sampleEvent();
    etag.googleETag = "\"other\"";
    EXPECT_NE(etag, sampleEvent());
    // A copy hashes the same as its original, which hash containers require of equal values.
    EXPECT_EQ(qHash(sampleEvent()), qHash(CalendarEvent(sampleEvent())));
}

TEST(CalendarEventJson, DecodeFailuresAndAcceptedForms)
{
    const QByteArray json = encodeJson(sampleEvent());
    struct Case {
        const char *name;
        const char *key;
        const char *value;
        bool decodes;
    };
    // decodes says whether the edit must be accepted. Refused edits are: missing required keys, a
    // null title, fractional or string reminders, wrong-case enum text, a guest with no email key
    // or an unknown status, a malformed, empty, relative or scheme-relative meetURL, and
    // fractional seconds. Accepted edits are: null for tagID and recurrence, an empty guest email,
    // and another valid availability.
    const Case cases[] = {
        {"missingBusyFlag", "isGeneratedBusyBlock", nullptr, false},
        {"missingGuests", "guests", nullptr, false},
        {"missingAvailability", "availability", nullptr, false},
        {"nullTitle", "title", "null", false},
        {"fractionalReminder", "notifications", "[10.5]", false},
        {"stringReminder", "notifications", "[\"10\"]", false},
        {"visibilityCase", "visibility", "\"PrivateDetails\"", false},
        {"guestWithoutEmail", "guests", R"([{"id":"00000000-0000-4000-8000-000000000015","name":"A","status":"pending"}])", false},
        {"guestBadStatus", "guests", R"([{"id":"00000000-0000-4000-8000-000000000015","name":"A","email":"","status":"maybe"}])", false},
        {"badMeetURL", "meetURL", "\"http://exa mple.com\"", false},
        {"emptyMeetURL", "meetURL", "\"\"", false},
        {"relativeMeetURL", "meetURL", "\"meet/abc-defg\"", false},
        {"schemeRelativeMeetURL", "meetURL", "\"//meet.example.com/abc\"", false},
        {"fractionalDate", "start", "\"2001-01-01T01:00:00.5Z\"", false},
        {"nullTag", "tagID", "null", true},
        {"nullRecurrence", "recurrence", "null", true},
        {"guestEmptyEmail", "guests", R"([{"id":"00000000-0000-4000-8000-000000000015","name":"A","email":"","status":"pending"}])", true},
        {"freeAvailability", "availability", "\"free\"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares "not refused" with decodes, so both an unexpected refusal and an unexpected
        // success fail the case.
        EXPECT_EQ(!decodeError<CalendarEvent>(withKey(json, c.key, c.value)).has_value(), c.decodes);
    }
    // Null for tagID clears it rather than keeping the sample's uuid(14).
    EXPECT_FALSE(decodeJson<CalendarEvent>(withKey(json, "tagID", "null")).tagID.has_value());
}

TEST(TagJson, RoundTripAndConditionForm)
{
    Tag tag{uuid(30), "開発", "#FF0000", 2, std::nullopt, true,
            {TagRule{uuid(31), TagRuleCondition::titleContains("Standup")},
             TagRule{uuid(32), TagRuleCondition::calendarEquals(uuid(33))}}};
    EXPECT_EQ(roundTrip(tag), tag);
    const QByteArray json = encodeJson(tag);
    // A missing weekly target leaves the key out entirely.
    EXPECT_FALSE(json.contains("weeklyTargetMinutes"));
    // Each condition is written as an object with a single key naming its kind, and the payload
    // sits under "_0".
    EXPECT_TRUE(json.contains(R"("condition":{"titleContains":{"_0":"Standup"}})"));
    EXPECT_TRUE(json.contains(R"("condition":{"calendarEquals":{"_0":"00000000-0000-4000-8000-000000000033"}})"));

    tag.weeklyTargetMinutes = 300;
    EXPECT_EQ(roundTrip(tag), tag);
    // Null decodes as no target.
    EXPECT_EQ(decodeJson<Tag>(withKey(json, "weeklyTargetMinutes", "null")).weeklyTargetMinutes, std::nullopt);

    Tag swapped = tag;
    std::swap(swapped.rules[0], swapped.rules[1]);
    EXPECT_NE(swapped, tag);
    // Rule order and the letter case of condition text both count in equality.
    EXPECT_NE(TagRuleCondition::titleContains("a"), TagRuleCondition::titleContains("A"));
}

TEST(TagJson, DecodeFailures)
{
    const QByteArray tag = encodeJson(Tag{uuid(30), "t", "#000000", 0, std::nullopt, false, {}});
    // rules is required but may be empty; sortOrder and weeklyTargetMinutes must be whole numbers.
    EXPECT_TRUE(decodeError<Tag>(withKey(tag, "rules", nullptr)).has_value());
    EXPECT_FALSE(decodeError<Tag>(withKey(tag, "rules", "[]")).has_value());
    EXPECT_TRUE(decodeError<Tag>(withKey(tag, "sortOrder", "1.5")).has_value());
    EXPECT_TRUE(decodeError<Tag>(withKey(tag, "weeklyTargetMinutes", "60.5")).has_value());

    const QString wrongCount = QStringLiteral("Invalid number of keys found, expected one.");
    struct Case {
        const char *name;
        const char *json;
        std::optional<QString> error;
    };
    // error is nullopt when the condition must decode, an empty QString when any refusal will do,
    // or else the exact message. "onlyOther" has one key, but it is not a known kind, and gets the
    // same message as "none". "extraKey" decodes because the unknown key beside a known one is
    // ignored.
    const Case conditions[] = {
        {"both", R"({"titleContains":{"_0":"a"},"calendarEquals":{"_0":"00000000-0000-4000-8000-000000000001"}})", wrongCount},
        {"none", R"({})", wrongCount},
        {"onlyOther", R"({"other":1})", wrongCount},
        {"textWithoutWrapper", R"({"titleContains":"a"})", QString()},
        {"missingPayload", R"({"titleContains":{}})", QString()},
        {"badCalendar", R"({"calendarEquals":{"_0":"x"}})", QString()},
        {"extraKey", R"({"titleContains":{"_0":"a"},"note":1})", std::nullopt},
    };
    for (const Case &c : conditions) {
        SCOPED_TRACE(c.name);
        const auto error = decodeError<TagRuleCondition>(QByteArray(c.json));
        EXPECT_EQ(error.has_value(), c.error.has_value());
        // The message is compared word for word only when the case gives a non-empty one.
        if (error && !c.error->isEmpty()) {
            EXPECT_EQ(*error, *c.error);
        }
    }
}

TEST(AppSnapshotJson, EmptyAndDefaults)
{
    const AppSnapshot &empty = AppSnapshot::empty();
    EXPECT_EQ(empty.version, 2);
    EXPECT_EQ(empty.preferences, AppPreferences::defaults());
    EXPECT_TRUE(empty.calendars.isEmpty());
    EXPECT_EQ(roundTrip(empty), empty);
    // The defaults are written out in full: mergeDuplicates, crossAccountAvailability and
    // automaticBusyBlocks on, scope "all", no custom calendars, and past search results off.
    EXPECT_EQ(encodeJson(empty),
              QByteArray(R"({"version":2,"accounts":[],"calendars":[],"events":[],"tags":[],"preferences":)"
                         R"({"mergeDuplicates":true,"crossAccountAvailability":true,"automaticBusyBlocks":true,)"
                         R"("busyBlockScope":"all","customBusyBlockCalendarIDs":[],"includePastSearchResults":false},)"
                         R"("googleSyncStates":[]})"));
}

TEST(AppSnapshotJson, SyncStatesAreNormalisedOnCreationAndDecode)
{
    // uuid(1) appears twice; normalising keeps one entry per calendarID, takes the later one
    // ("a2", Date(9)), and lists uuid(1) before uuid(2).
    const QList<GoogleCalendarSyncState> states = {
        {uuid(1), "a1", std::nullopt}, {uuid(2), "b", Date(5)}, {uuid(1), "a2", Date(9)}};
    const QList<GoogleCalendarSyncState> normalised = {{uuid(1), "a2", Date(9)}, {uuid(2), "b", Date(5)}};
    EXPECT_EQ(AppSnapshot::normalizedSyncStates(states), normalised);
    EXPECT_TRUE(AppSnapshot::normalizedSyncStates({}).isEmpty());

    // The constructor normalises the list; plain assignment does not, so three entries stay until
    // an encode and decode pass normalises them again.
    AppSnapshot snapshot(2, {}, {}, {}, {}, AppPreferences::defaults(), states);
    EXPECT_EQ(snapshot.googleSyncStates, normalised);
    snapshot.googleSyncStates = states; // assignment keeps the list as given
    EXPECT_EQ(snapshot.googleSyncStates.size(), 3);
    EXPECT_EQ(decodeJson<AppSnapshot>(encodeJson(snapshot)).googleSyncStates, normalised);

    // With both optionals empty, only calendarID is written.
    EXPECT_EQ(encodeJson(GoogleCalendarSyncState{uuid(1), std::nullopt, std::nullopt}),
              QByteArray(R"({"calendarID":"00000000-0000-4000-8000-000000000001"})"));
}

TEST(AppSnapshotJson, VersionsTolerancesAndFailures)
{
    AppSnapshot full(2, {sampleAccount()}, {CalendarSource::sorvel()}, {sampleEvent(), minimalEvent()},
                     {Tag{uuid(30), "t", "#000000", 0, 60, false, {}}}, AppPreferences::defaults(), {});
    full.preferences.busyBlockScope = BusyBlockScope::custom;
    // The IDs go in as 3, 1, 2, and the check below expects them written as 1, 2, 3.
    full.preferences.customBusyBlockCalendarIDs = {uuid(3), uuid(1), uuid(2)};
    EXPECT_EQ(roundTrip(full), full);
    const QByteArray json = encodeJson(full);
    EXPECT_TRUE(json.contains(R"("customBusyBlockCalendarIDs":["00000000-0000-4000-8000-000000000001",)"
                              R"("00000000-0000-4000-8000-000000000002","00000000-0000-4000-8000-000000000003"])"));

    // Any whole-number version decodes and is kept as given, whether older or newer than 2.
    EXPECT_EQ(decodeJson<AppSnapshot>(withKey(json, "version", "7")).version, 7);
    EXPECT_EQ(decodeJson<AppSnapshot>(withKey(json, "version", "1")).version, 1);
    // googleSyncStates may be missing or null and then decodes as empty, while tags is required
    // and version must be a whole number.
    EXPECT_TRUE(decodeJson<AppSnapshot>(withKey(json, "googleSyncStates", nullptr)).googleSyncStates.isEmpty());
    EXPECT_TRUE(decodeJson<AppSnapshot>(withKey(json, "googleSyncStates", "null")).googleSyncStates.isEmpty());
    EXPECT_TRUE(decodeError<AppSnapshot>(withKey(json, "tags", nullptr)).has_value());
    EXPECT_TRUE(decodeError<AppSnapshot>(withKey(json, "version", "2.5")).has_value());

    const QByteArray prefs = encodeJson(AppPreferences::defaults());
    // Only the stored spelling "workOnly" decodes; "work" is refused, and includePastSearchResults
    // is required.
    EXPECT_EQ(decodeJson<AppPreferences>(withKey(prefs, "busyBlockScope", "\"workOnly\"")).busyBlockScope,
              BusyBlockScope::workOnly);
    EXPECT_TRUE(decodeError<AppPreferences>(withKey(prefs, "busyBlockScope", "\"work\"")).has_value());
    EXPECT_TRUE(decodeError<AppPreferences>(withKey(prefs, "includePastSearchResults", nullptr)).has_value());
}

TEST(AppPreferences, CustomCalendarsCompareAsSets)
{
    AppPreferences a;
    AppPreferences b;
    // The same two IDs are inserted in the other order, yet the values compare equal and encode
    // identically.
    a.customBusyBlockCalendarIDs = {uuid(1), uuid(2)};
    b.customBusyBlockCalendarIDs.insert(uuid(2));
    b.customBusyBlockCalendarIDs.insert(uuid(1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(encodeJson(a), encodeJson(b));
}

TEST(EnumText, StoredStringsAndCaseLists)
{
    // Text lookups are case-sensitive and give an empty optional for unknown text; allCases lists
    // the cases in the order work, personal, family.
    EXPECT_EQ(enumFromText<AccountKind>(std::string_view("personal")), AccountKind::personal);
    EXPECT_FALSE(enumFromText<AccountKind>(std::string_view("Personal")).has_value());
    EXPECT_EQ(allCases<AccountKind>(), (std::array{AccountKind::work, AccountKind::personal, AccountKind::family}));
    EXPECT_EQ(allCases<EventVisibility>().size(), 3u);
    EXPECT_EQ(enumText(BusyBlockScope::workOnly), "workOnly");
    EXPECT_EQ(enumText(GuestStatus::pending), "pending");
}
