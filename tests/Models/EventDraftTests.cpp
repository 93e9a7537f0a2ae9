/*
 * Tests EventDraft, the editable form of a calendar event. When a draft is built from a stored
 * all-day CalendarEvent, the exclusive end becomes the inclusive last day, and
 * normalizedForMutation turns it back into the next local midnight. Dates come from a
 * CalendarContext in named zones, including days whose length is not 24 hours, and a broken zone
 * exercises the fallback. The file also covers the order and wording of validation errors,
 * equality and hashing over every field, and the guest-address check isValidGuestEmail.
 */
#include "Models/CalendarSource.h"
#include "Models/EventDraft.h"
#include "Support/CalendarContext.h"

#include <gtest/gtest.h>

namespace {

// A fixed calendar identifier, used both as the stored event's calendar and as the draft's
// destination.
const QUuid kGoogle = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));

// Builds a Date from wall-clock fields read in the context's time zone.
Date local(const CalendarContext &calendar, int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return calendar.date(QDate(y, m, d), QTime(h, min, s));
}

// A valid one-hour timed draft from 10:00 to 11:00 with a non-blank title and one destination. The
// tests then break one field of it at a time.
EventDraft timedDraft(const CalendarContext &calendar)
{
    EventDraft draft;
    draft.title = QStringLiteral("設計レビュー");
    draft.start = local(calendar, 2025, 3, 10, 10);
    draft.end = local(calendar, 2025, 3, 10, 11);
    draft.calendarIDs = {kGoogle};
    return draft;
}

// Version-5 UUIDs derived from fixed names give the same identifiers on every call. That is why
// separate calls to this helper can be compared field by field.
CalendarEvent storedAllDay(Date start, Date end)
{
    CalendarEvent event;
    event.id = QUuid::createUuidV5(QUuid(), QStringLiteral("event"));
    event.groupID = QUuid::createUuidV5(QUuid(), QStringLiteral("group"));
    event.title = QStringLiteral("休暇");
    event.start = start;
    event.end = end;
    event.isAllDay = true;
    event.calendarID = kGoogle;
    event.tagID = QUuid::createUuidV5(QUuid(), QStringLiteral("tag"));
    event.notifications = {30, 10};
    event.externalUID = QStringLiteral("uid@example.com");
    event.googleEventID = QStringLiteral("g1");
    return event;
}

struct ZoneCase {
    const char *name;
    QByteArray zone;
    int year, month, day;
};

// Tokyo has no daylight-saving time; the New York and Berlin days are the 23-hour spring days.
const ZoneCase kZones[] = {
    {"Tokyo", "Asia/Tokyo", 2025, 3, 10},
    {"NewYorkSpringForward", "America/New_York", 2025, 3, 9},
    {"NewYorkFallBack", "America/New_York", 2025, 11, 2},
    {"BerlinSpringForward", "Europe/Berlin", 2025, 3, 30},
};

TEST(EventDraft, AllDayEventOpensOnItsLastDayAndNormalisesBack)
{
    for (const ZoneCase &c : kZones) {
        SCOPED_TRACE(c.name);
        const auto calendar = CalendarContext::make(c.zone, QStringLiteral("ja_JP"));
        const QDate day(c.year, c.month, c.day);
        const Date start = calendar.date(day);
        // The end is taken from the next calendar day rather than start plus 86400 seconds, so on
        // a day of 23 or 25 hours it is still the real next midnight.
        const Date end = calendar.date(day.addDays(1));

        // The second argument lists the calendar identifiers the draft may use as destinations.
        const EventDraft draft(storedAllDay(start, end), {kGoogle}, calendar);
        EXPECT_EQ(draft.groupID, storedAllDay(start, end).groupID);
        EXPECT_EQ(draft.start, start);
        EXPECT_EQ(draft.end, start) << "the exclusive end becomes the last day";
        EXPECT_EQ(draft.tagID, storedAllDay(start, end).tagID);
        EXPECT_EQ(draft.externalUID, QStringLiteral("uid@example.com"));

        const EventDraft normalized = draft.normalizedForMutation(calendar);
        EXPECT_EQ(normalized.start, start);
        EXPECT_EQ(normalized.end, end);
        // Building a draft again from the normalised dates must give back an equal draft, so dates
        // do not drift over repeated edits.
        EXPECT_EQ(EventDraft(storedAllDay(normalized.start, normalized.end), {kGoogle}, calendar), draft)
            << "opening and saving again yields the same dates";
    }
}

// A stored all-day event whose end equals its start keeps that end in the draft. Normalising then
// stretches it to one full day.
TEST(EventDraft, AllDayEventWithoutLengthKeepsItsEndAndBecomesOneDay)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    const Date midnight = local(calendar, 2025, 3, 10);
    const EventDraft draft(storedAllDay(midnight, midnight), {kGoogle}, calendar);
    EXPECT_EQ(draft.end, midnight);

    const EventDraft normalized = draft.normalizedForMutation(calendar);
    EXPECT_EQ(normalized.start, midnight);
    EXPECT_EQ(normalized.end, local(calendar, 2025, 3, 11));
}

// A timed event crossing midnight keeps its exact bounds, destinations keep their order, and
// normalising changes nothing.
TEST(EventDraft, TimedEventIsCopiedAsItIs)
{
    const auto calendar = CalendarContext::make("America/New_York", QStringLiteral("en_US"));
    CalendarEvent event = storedAllDay(local(calendar, 2025, 3, 8, 23, 30), local(calendar, 2025, 3, 9, 3, 30));
    event.isAllDay = false;
    const EventDraft draft(event, {kGoogle, CalendarSource::sorvel().id}, calendar);
    EXPECT_EQ(draft.start, event.start);
    EXPECT_EQ(draft.end, event.end);
    EXPECT_EQ(draft.calendarIDs, QList<QUuid>({kGoogle, CalendarSource::sorvel().id}));
    EXPECT_EQ(draft.normalizedForMutation(calendar), draft);
}

// The zone id is invalid, so the calendar cannot compute days. The draft then subtracts one second
// from the exclusive end (86400 seconds after start), and normalising leaves both bounds as they
// are.
TEST(EventDraft, CalendarThatCannotComputeDaysFallsBack)
{
    CalendarContext broken;
    broken.timeZone = QTimeZone("No/Such_Zone");
    const Date start(763'225'200.0);
    const Date end = start.addingTimeInterval(86'400);

    const EventDraft draft(storedAllDay(start, end), {kGoogle}, broken);
    EXPECT_EQ(draft.end, end.addingTimeInterval(-1));
    const EventDraft normalized = draft.normalizedForMutation(broken);
    EXPECT_EQ(normalized.start, draft.start);
    EXPECT_EQ(normalized.end, draft.end);
}

// The end is six hours before the start on the same day. A timed draft keeps this and fails
// validation, but an all-day one snaps to that day's midnight and the next, and is valid.
TEST(EventDraft, AllDayDraftWithEndBeforeStartOnOneDayIsValidButATimedOneIsNot)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    EventDraft draft = timedDraft(calendar);
    draft.start = local(calendar, 2025, 3, 10, 15);
    draft.end = local(calendar, 2025, 3, 10, 9);

    const EventDraft timed = draft.normalizedForMutation(calendar);
    ASSERT_TRUE(timed.validationError(timed.calendarIDs));
    EXPECT_EQ(timed.validationError(timed.calendarIDs)->kind(), EventValidationError::Kind::invalidDateRange);

    draft.isAllDay = true;
    const EventDraft allDay = draft.normalizedForMutation(calendar);
    EXPECT_EQ(allDay.start, local(calendar, 2025, 3, 10));
    EXPECT_EQ(allDay.end, local(calendar, 2025, 3, 11));
    EXPECT_FALSE(allDay.validationError(allDay.calendarIDs));
}

// Checks run in a fixed order: blank title, then the date range, then the destinations. A blank
// title is allowed only when the single destination is the built-in calendar. Whitespace,
// including the ideographic space, counts as blank.
TEST(EventDraft, ValidationReportsTheFirstFailureInOrder)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    const QUuid builtIn = CalendarSource::sorvel().id;
    using Kind = EventValidationError::Kind;
    struct Case {
        const char *name;
        QString title;
        int endOffsetMinutes;
        QList<QUuid> destinations;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"valid", QStringLiteral("会議"), 60, {kGoogle}, std::nullopt},
        {"blankTitleOnBuiltInAlone", QStringLiteral(" \n\t\u3000"), 60, {builtIn}, std::nullopt},
        {"blankTitleOnBuiltInAndGoogle", QStringLiteral("   "), 60, {builtIn, kGoogle}, Kind::blankTitle},
        {"blankTitleOnBuiltInTwice", QString(), 60, {builtIn, builtIn}, Kind::blankTitle},
        {"blankTitleWithoutCalendars", QString(), 60, {}, Kind::blankTitle},
        {"everythingWrongReportsTitle", QString(), -30, {}, Kind::blankTitle},
        {"endEqualsStart", QStringLiteral("会議"), 0, {kGoogle}, Kind::invalidDateRange},
        {"endBeforeStartWithoutCalendars", QStringLiteral("会議"), -1, {}, Kind::invalidDateRange},
        {"noCalendars", QStringLiteral("会議"), 60, {}, Kind::noCalendars},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventDraft draft = timedDraft(calendar);
        draft.title = c.title;
        // The offset is given in minutes and converted to seconds: for example, -30 puts the end
        // 1800 seconds before the start.
        draft.end = draft.start.addingTimeInterval(c.endOffsetMinutes * 60.0);
        const auto error = draft.validationError(c.destinations);
        // Checked first so that dereferencing the expected kind below happens only when one
        // exists.
        ASSERT_EQ(error.has_value(), c.expected.has_value());
        if (error) {
            EXPECT_EQ(error->kind(), *c.expected);
        }
    }
}

// Each kind has a fixed Japanese message, and equal errors hash equally.
TEST(EventDraft, ValidationErrorsDescribeThemselvesInJapanese)
{
    using Kind = EventValidationError::Kind;
    EXPECT_EQ(
        EventValidationError(Kind::blankTitle).localizedDescription(), QStringLiteral("タイトルを入力してください"));
    EXPECT_EQ(EventValidationError(Kind::invalidDateRange).localizedDescription(),
        QStringLiteral("終了時刻は開始時刻より後にしてください"));
    EXPECT_EQ(EventValidationError(Kind::noCalendars).localizedDescription(),
        QStringLiteral("作成先カレンダーを選択してください"));
    EXPECT_EQ(qHash(EventValidationError(Kind::noCalendars)), qHash(EventValidationError(Kind::noCalendars)));
}

// The inequality cases also require a different hash, so the hash must cover recurrence and the
// tag identifier.
TEST(EventDraft, EqualityAndHashFollowEveryField)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    const QUuid other = QUuid::createUuidV5(QUuid(), QStringLiteral("other"));
    EventDraft a = timedDraft(calendar);
    a.calendarIDs = {kGoogle, other};
    EventDraft b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    b.calendarIDs = {other, kGoogle};
    EXPECT_NE(a, b) << "destination order matters";

    b = a;
    b.recurrence = EventRecurrence::weekly;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));

    b = a;
    b.tagID = QUuid();
    EXPECT_NE(a, b) << "a present null identifier differs from an absent one";
    EXPECT_NE(qHash(a), qHash(b));
}

// Covers a 64-character local part, 63-character labels, ASCII only and a domain that needs a dot.
// It also covers dots and hyphens only between other characters, no quoted local parts, no address
// literals and no underscores in labels.
TEST(GuestEmail, AcceptsOnlyPlainAddresses)
{
    const QString local64(64, u'a');
    const QString label63(63, u'b');
    struct Case {
        const char *name;
        QString email;
        bool valid;
    };
    const Case cases[] = {
        {"simple", QStringLiteral("taro@example.jp"), true},
        {"innerDotsPlusAndThreeLabels", QStringLiteral("taro.yamada+cal@mail.example.co"), true},
        {"allSpecials", QStringLiteral("a!#$%&'*+-/=?^_`{|}~z@example.com"), true},
        {"local64", local64 + QStringLiteral("@example.com"), true},
        {"local65", local64 + QStringLiteral("a@example.com"), false},
        {"label63", QStringLiteral("x@") + label63 + QStringLiteral(".com"), true},
        {"label64", QStringLiteral("x@") + label63 + QStringLiteral("b.com"), false},
        {"domainWithoutDot", QStringLiteral("taro@localhost"), false},
        {"localEndsWithDot", QStringLiteral("taro.@example.com"), false},
        {"localStartsWithDot", QStringLiteral(".taro@example.com"), false},
        {"localDoubleDot", QStringLiteral("ta..ro@example.com"), false},
        {"labelStartsWithHyphen", QStringLiteral("taro@-example.com"), false},
        {"labelEndsWithHyphen", QStringLiteral("taro@example-.com"), false},
        {"domainDoubleDot", QStringLiteral("taro@example..com"), false},
        {"domainEndsWithDot", QStringLiteral("taro@example.com."), false},
        {"leadingSpace", QStringLiteral(" taro@example.com"), false},
        {"innerSpace", QStringLiteral("ta ro@example.com"), false},
        {"twoAts", QStringLiteral("taro@home@example.com"), false},
        {"noAt", QStringLiteral("taro.example.com"), false},
        {"emptyLocal", QStringLiteral("@example.com"), false},
        {"empty", QString(), false},
        {"quotedLocal", QStringLiteral("\"taro\"@example.com"), false},
        {"addressLiteral", QStringLiteral("taro@[192.168.0.1]"), false},
        {"nonAsciiLocal", QStringLiteral("太郎@example.jp"), false},
        {"nonAsciiDomain", QStringLiteral("taro@例え.jp"), false},
        {"underscoreInDomain", QStringLiteral("taro@ex_ample.com"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidGuestEmail(c.email), c.valid);
    }

    const QString longDomain = QStringLiteral("x@") + (label63 + u'.').repeated(4) + QStringLiteral("com");
    // Four 63-character labels, each followed by a dot, plus "com" give a 259-character domain,
    // over the 253 limit.
    EXPECT_GT(longDomain.size() - 2, 253);
    EXPECT_FALSE(isValidGuestEmail(longDomain)) << "domain over 253 characters";
}

} // namespace
