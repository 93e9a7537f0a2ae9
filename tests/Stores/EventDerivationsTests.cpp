/*
 * Checks how EventDerivations turns stored events into what is shown. visibleEvents keeps events
 * of visible calendars in start order, and mergedEvents folds copies of one event into a
 * DisplayedEvent that lists their calendars. A table of merge scenarios runs each event list
 * twice, once with merging on and once with it off. Separate tests cover interval filtering, the
 * merge preference, the ordering of a large list and DisplayedEvent equality. The last test checks
 * how AvailabilityPolicy picks calendars, either from the destinations or, with cross-account
 * availability on, from every connected account.
 */
#include "CalendarFixtures.h"

#include "Stores/AvailabilityPolicy.h"
#include "Stores/EventDerivations.h"

#include <gtest/gtest.h>

#include <random>

using namespace Fixtures;

namespace {

// These are the four calendar identifiers snapshotWith registers. kHidden's calendar is the one
// added as not visible.
const QUuid kCalA = id(11), kCalB = id(12), kCalC = id(13), kHidden = id(14);

// One event of a merge scenario: small numbers stand for identifiers, hours for times on one day.
struct Spec {
    int id;
    int group;
    QUuid calendar;
    int startHour = 9;
    int endHour = 10;
    // A null string leaves the external UID unset, while an explicit empty literal sets it to an
    // empty string. The tables test the two apart.
    QString uid = {};
    bool busyBlock = false;
    EventVisibility visibility = EventVisibility::normal;
};

CalendarEvent make(const Spec &s)
{
    const CalendarContext calendar = tokyo();
    // Every event falls on 10 March 2025 in Tokyo. Group numbers are offset by 1000, so a group
    // identifier never equals an event identifier used in the tables.
    CalendarEvent e = event(id(s.id), id(1000 + s.group), s.calendar, at(calendar, 2025, 3, 10, s.startHour),
        at(calendar, 2025, 3, 10, s.endHour));
    if (!s.uid.isNull())
        e.externalUID = s.uid;
    e.isGeneratedBusyBlock = s.busyBlock;
    // A busy block always gets privateDetails visibility, whatever visibility the spec names.
    e.visibility = s.busyBlock ? EventVisibility::privateDetails : s.visibility;
    return e;
}

QList<CalendarEvent> makeAll(const QList<Spec> &specs)
{
    QList<CalendarEvent> events;
    for (const Spec &s : specs)
        events.append(make(s));
    return events;
}

// Describes one expected item: the number of its primary event and the calendars it lists, in that
// order.
struct Expected {
    int primary;
    QList<QUuid> calendars;
};

struct MergeCase {
    const char *name;
    QList<Spec> events;
    QList<Expected> merged;
    QList<Expected> unmerged;
};

void PrintTo(const MergeCase &c, std::ostream *os)
{
    *os << c.name;
}

// A size mismatch stops the check before the loop can index past either list. SCOPED_TRACE adds
// the item index to any failure inside it.
void expectItems(const QList<DisplayedEvent> &items, const QList<Expected> &expected)
{
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id(), id(expected[i].primary));
        EXPECT_EQ(items[i].calendarIDs, expected[i].calendars);
    }
}

class Merging : public testing::TestWithParam<MergeCase> { };

TEST_P(Merging, FoldsCopiesAndDuplicates)
{
    const MergeCase &c = GetParam();
    const QList<CalendarEvent> events = makeAll(c.events);
    {
        SCOPED_TRACE("merged");
        expectItems(EventDerivations::mergedEvents(events, true), c.merged);
    }
    {
        SCOPED_TRACE("unmerged");
        expectItems(EventDerivations::mergedEvents(events, false), c.unmerged);
    }
}

const QString kUid = QStringLiteral("abc@google.com");

// Items come in stable start order, and ends play no part. With merging on, copies sharing a group
// join one item, and so do events of different groups with the same non-empty, case-sensitive
// external UID and the same times. A busy block adds no calendar and stays primary only until
// another copy arrives; a privateDetails primary gives way to the next copy. For example, in
// joiningCopyDoesNotRegisterItsGroup event 1 joins 3 through the UID, but event 2 of group 1 then
// stays apart, because joining did not record group 1.
INSTANTIATE_TEST_SUITE_P(EventDerivations, Merging,
    testing::ValuesIn(std::vector<MergeCase> {
        {"empty", {}, {}, {}},
        {"equalStartsKeepStoredOrder",
            {{1, 1, kCalA, 11, 12}, {2, 2, kCalA, 9, 10}, {3, 3, kCalB, 9, 12}, {4, 4, kCalA, 9, 9}},
            {{2, {kCalA}}, {3, {kCalB}}, {4, {kCalA}}, {1, {kCalA}}},
            {{2, {kCalA}}, {3, {kCalB}}, {4, {kCalA}}, {1, {kCalA}}}},
        {"groupWithBusyBlockFirst", {{3, 1, kCalC, 9, 10, {}, true}, {1, 1, kCalA}, {2, 1, kCalB}},
            {{1, {kCalA, kCalB}}}, {{3, {}}, {1, {kCalA}}, {2, {kCalB}}}},
        {"onlyBusyBlocksOfAGroup", {{3, 1, kCalC, 9, 10, {}, true}, {4, 1, kCalA, 9, 10, {}, true}}, {{3, {}}},
            {{3, {}}, {4, {}}}},
        {"twoCopiesInOneCalendarListItOnce", {{1, 1, kCalA}, {2, 1, kCalA}}, {{1, {kCalA}}},
            {{1, {kCalA}}, {2, {kCalA}}}},
        {"sameInvitationInTwoAccounts", {{1, 1, kCalA, 9, 10, kUid}, {2, 2, kCalB, 9, 10, kUid}}, {{1, {kCalA, kCalB}}},
            {{1, {kCalA}}, {2, {kCalB}}}},
        {"differentEndStaysApart", {{1, 1, kCalA, 9, 10, kUid}, {2, 2, kCalB, 9, 11, kUid}},
            {{1, {kCalA}}, {2, {kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}}},
        {"emptyUidNeverMerges", {{1, 1, kCalA, 9, 10, QStringLiteral("")}, {2, 2, kCalB, 9, 10, QStringLiteral("")}},
            {{1, {kCalA}}, {2, {kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}}},
        {"absentUidNeverMerges", {{1, 1, kCalA}, {2, 2, kCalB}}, {{1, {kCalA}}, {2, {kCalB}}},
            {{1, {kCalA}}, {2, {kCalB}}}},
        {"uidIsCaseSensitive", {{1, 1, kCalA, 9, 10, kUid}, {2, 2, kCalB, 9, 10, kUid.toUpper()}},
            {{1, {kCalA}}, {2, {kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}}},
        {"hiddenDetailsGiveWayToTheNextCopy",
            {{1, 1, kCalA, 9, 10, kUid, false, EventVisibility::privateDetails}, {2, 2, kCalB, 9, 10, kUid}},
            {{2, {kCalA, kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}}},
        {"privateTitleStaysPrimary",
            {{1, 1, kCalA, 9, 10, kUid, false, EventVisibility::privateTitle}, {2, 2, kCalB, 9, 10, kUid}},
            {{1, {kCalA, kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}}},
        {"onlyOneReplacement",
            {{1, 1, kCalA, 9, 10, {}, true}, {2, 1, kCalB, 9, 10, {}, false, EventVisibility::privateTitle},
                {3, 1, kCalC}},
            {{2, {kCalB, kCalC}}}, {{1, {}}, {2, {kCalB}}, {3, {kCalC}}}},
        {"joiningCopyDoesNotRegisterItsGroup",
            {{3, 3, kCalC, 9, 10, kUid}, {1, 1, kCalA, 9, 10, kUid}, {2, 1, kCalB, 9, 10, QStringLiteral("other")}},
            {{3, {kCalC, kCalA}}, {2, {kCalB}}}, {{3, {kCalC}}, {1, {kCalA}}, {2, {kCalB}}}},
        {"newPrimaryRegistersItsKey",
            {{1, 1, kCalC, 9, 10, {}, true}, {2, 1, kCalA, 9, 10, kUid}, {3, 2, kCalB, 9, 10, kUid}},
            {{2, {kCalA, kCalB}}}, {{1, {}}, {2, {kCalA}}, {3, {kCalB}}}},
        {"groupAndKeyPointingApartJoinTheEarlierItem",
            {{1, 1, kCalA, 9, 10, kUid}, {2, 2, kCalB, 9, 10, QStringLiteral("x")}, {3, 2, kCalC, 9, 10, kUid}},
            {{1, {kCalA, kCalC}}, {2, {kCalB}}}, {{1, {kCalA}}, {2, {kCalB}}, {3, {kCalC}}}},
        {"itemKeepsThePlaceOfItsFirstCopy",
            {{1, 1, kCalA, 8, 10, {}, true}, {5, 5, kCalB, 9, 10}, {2, 1, kCalA, 10, 11}}, {{2, {kCalA}}, {5, {kCalB}}},
            {{1, {}}, {5, {kCalB}}, {2, {kCalA}}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

AppSnapshot snapshotWith(QList<CalendarEvent> events)
{
    AppSnapshot s;
    // A and B belong to two different accounts, and C has no account. kHidden shares account 1 but
    // is not visible. An event in any other calendar, such as id(99), has no calendar in this
    // snapshot.
    s.calendars = {calendar(kCalA, id(1)), calendar(kCalB, id(2)), calendar(kCalC, std::nullopt),
        calendar(kHidden, id(1), true, false)};
    s.events = std::move(events);
    return s;
}

TEST(EventDerivations, VisibleEventsKeepEveryKindFromVisibleCalendarsInStartOrder)
{
    QList<CalendarEvent> events = makeAll({{1, 1, kCalA, 11, 12}, {2, 2, kHidden, 8, 9}, {3, 3, kCalB, 9, 10},
        {4, 4, kCalC, 9, 10, {}, true}, {5, 5, id(99), 7, 8}});
    // Making event 3 an all-day free task shows that every kind is kept. With event 1 at 11:00,
    // events 3 and 4 at 9:00, event 2 in the hidden calendar and event 5 in an unknown one, the
    // expected order is 3, 4, 1.
    events[2].kind = EventKind::task;
    events[2].isAllDay = true;
    events[2].availability = Availability::free;
    const AppSnapshot s = snapshotWith(events);

    const QList<CalendarEvent> visible = EventDerivations::visibleEvents(s);
    ASSERT_EQ(visible.size(), 3);
    EXPECT_EQ(visible[0], events[2]);
    EXPECT_EQ(visible[1], events[3]) << "busy blocks are kept";
    EXPECT_EQ(visible[2], events[0]);

    // Hiding every calendar must empty both the plain list and the interval query.
    AppSnapshot allHidden = s;
    for (CalendarSource &c : allHidden.calendars)
        c.isVisible = false;
    EXPECT_TRUE(EventDerivations::visibleEvents(allHidden).isEmpty());
    const CalendarContext calendar = tokyo();
    EXPECT_TRUE(
        EventDerivations::mergedEvents(allHidden, {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)}).isEmpty());
}

TEST(EventDerivations, MergedEventsInAnIntervalNeedAStrictOverlap)
{
    const CalendarContext calendar = tokyo();
    // Event 2 has zero length at 10:00. Event 3 sits in the hidden calendar, so it never appears
    // in any of the intervals below.
    const QList<CalendarEvent> events = makeAll({{1, 1, kCalA, 9, 10}, {2, 2, kCalB, 10, 10}, {3, 3, kHidden, 9, 12}});
    AppSnapshot s = snapshotWith(events);
    const auto idsIn = [&](Date start, Date end) {
        QList<QUuid> ids;
        for (const DisplayedEvent &item : EventDerivations::mergedEvents(s, DateInterval {start, end}))
            ids.append(item.id());
        return ids;
    };
    EXPECT_EQ(idsIn(at(calendar, 2025, 3, 10, 10), at(calendar, 2025, 3, 10, 11)), QList<QUuid>())
        << "touching ends and a zero-length event at the start do not overlap";
    // From 9:59 the interval covers the end of event 1 and strictly contains the zero-length event
    // at 10:00. An interval that ends at 10:00 keeps event 1 but drops event 2, which lies exactly
    // on its end.
    EXPECT_EQ(idsIn(at(calendar, 2025, 3, 10, 9, 59), at(calendar, 2025, 3, 10, 11)), QList<QUuid>({id(1), id(2)}));
    EXPECT_EQ(idsIn(at(calendar, 2025, 3, 10, 8), at(calendar, 2025, 3, 10, 10)), QList<QUuid>({id(1)}));
}

TEST(EventDerivations, MergedEventsInAnIntervalFollowTheMergePreference)
{
    const CalendarContext calendar = tokyo();
    AppSnapshot s = snapshotWith(makeAll({{1, 1, kCalA}, {2, 1, kCalB}, {3, 1, kCalC, 9, 10, {}, true}}));
    const DateInterval day {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)};
    // All three events share group 1 and one of them is a busy block, so under the default
    // preference they fold into one item. Turning mergeDuplicates off lists each of them.
    EXPECT_EQ(EventDerivations::mergedEvents(s, day).size(), 1);
    s.preferences.mergeDuplicates = false;
    EXPECT_EQ(EventDerivations::mergedEvents(s, day).size(), 3);
}

TEST(EventDerivations, LargeListsAreOrderedLikeAStableSortByStart)
{
    // Enough events for the bulk ordering path, with many equal starts, instants before 2001,
    // both zeros and fractions of a second.
    std::mt19937 random(7);
    // The fixed seed makes the generated list the same on every run. -0.0 and 0.0 compare equal,
    // so their stored order must be kept like any other pair of equal starts. Each start also gets
    // 0, 1 or 2 hours added.
    const double starts[] = {-86'400.0 * 400, -1.5, -0.0, 0.0, 0.25, 763'225'200.0, 763'225'200.5, 1e9};
    AppSnapshot s = snapshotWith({});
    for (int i = 0; i < 3000; ++i) {
        const Date start(starts[random() % std::size(starts)] + (random() % 3) * 3600.0);
        // The events alternate between two visible calendars and each has its own group. Nothing
        // is filtered or folded, so only the ordering is under test.
        s.events.append(event(id(i), id(100'000 + i), i % 2 ? kCalA : kCalB, start, start.addingTimeInterval(60)));
    }
    QList<CalendarEvent> expected = s.events;
    // The expected list is the order std::stable_sort gives when comparing by start alone.
    std::stable_sort(expected.begin(), expected.end(),
        [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });

    EXPECT_EQ(EventDerivations::visibleEvents(s), expected);
    // With merging off each event is its own item, so the primaries must follow the same order.
    const QList<DisplayedEvent> items = EventDerivations::mergedEvents(s.events, false);
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i].primary, expected[i]) << i;
    EXPECT_EQ(EventDerivations::visibleEvents(snapshotWith(expected)), expected) << "an ordered list stays as it is";
}

TEST(EventDerivations, DisplayedEventEqualityAndHashCoverPrimaryAndCalendars)
{
    const DisplayedEvent a {make({1, 1, kCalA}), {kCalA, kCalB}};
    DisplayedEvent b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Swapping the calendar order alone changes both equality and the hash for this pair, so the
    // order of calendars is part of the value.
    b.calendarIDs = {kCalB, kCalA};
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

TEST(AvailabilityPolicy, AsksDestinationsOrEveryConnectedAccount)
{
    AppSnapshot s;
    const QUuid connected = id(1), disconnected = id(2);
    s.accounts = {account(connected, AccountKind::work), account(disconnected, AccountKind::personal, false)};
    s.calendars = {calendar(kCalA, connected), calendar(kHidden, connected, false, false),
        calendar(kCalB, disconnected), CalendarSource::sorvel(), calendar(kCalC, std::nullopt)};
    const QUuid missing = id(99);

    // With cross-account availability off, the destinations come back as given, minus identifiers
    // that have no calendar. This holds even for B, which belongs to a disconnected account.
    s.preferences.crossAccountAvailability = false;
    EXPECT_EQ(AvailabilityPolicy::calendarIDs({kCalA, missing}, s), QSet<QUuid>({kCalA}));
    EXPECT_EQ(AvailabilityPolicy::calendarIDs({kCalB}, s), QSet<QUuid>({kCalB}));
    EXPECT_TRUE(AvailabilityPolicy::calendarIDs({}, s).isEmpty());

    // With it on, the destinations no longer decide the result. Every calendar of a connected
    // account comes back, including the hidden one that receives no blocks, along with the
    // built-in calendar and the calendar with no account. B, of the disconnected account, is left
    // out.
    s.preferences.crossAccountAvailability = true;
    const QSet<QUuid> everyConnected {kCalA, kHidden, CalendarSource::sorvel().id, kCalC};
    EXPECT_EQ(AvailabilityPolicy::calendarIDs({}, s), everyConnected);
    EXPECT_EQ(AvailabilityPolicy::calendarIDs({kCalB, missing}, s), everyConnected)
        << "a destination of a disconnected account is not checked";
}

} // namespace
