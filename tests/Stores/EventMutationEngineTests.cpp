/*
 * Checks EventMutationEngine, which turns an EventDraft into one group of stored events: a copy
 * per cleaned destination calendar, followed by busy blocks in calendars chosen by the
 * preferences, all sharing a group identifier. Each test builds a snapshot with baseSnapshot and a
 * draft with draftFor. It uses an engine whose identifier generator counts up from a fixed number,
 * so expected identifiers can be written out. The tests cover create, update and delete_:
 * validation, copying of fields, busy-block targets, auto-tagging, and keeping the identity and
 * sync fields of copies that stay. They also check where a rewritten group lands in the event
 * list.
 */
#include "CalendarFixtures.h"

#include "Models/EventDraft.h"
#include "Stores/EventMutationEngine.h"

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

const QUuid kWork = id(1);
const QUuid kPersonal = id(2);
const QUuid kWorkCalendar = id(11);
const QUuid kWorkQuietCalendar = id(12); // never receives busy blocks
const QUuid kPersonalCalendar = id(21);
const QUuid kLocalCalendar = id(31); // no account
const QUuid kMissingCalendar = id(99);

// The calendars come in this order: built-in, work, work quiet, personal, local. Busy-block
// targets come out in this order, which is why the expected lists read personal before local. With
// the default argument, the built-in calendar receives no blocks.
AppSnapshot baseSnapshot(bool builtInReceivesBusyBlocks = false)
{
    AppSnapshot s;
    s.accounts = {account(kWork, AccountKind::work), account(kPersonal, AccountKind::personal)};
    CalendarSource builtIn = CalendarSource::sorvel();
    builtIn.receivesBusyBlocks = builtInReceivesBusyBlocks;
    s.calendars = {builtIn, calendar(kWorkCalendar, kWork), calendar(kWorkQuietCalendar, kWork, false),
        calendar(kPersonalCalendar, kPersonal), calendar(kLocalCalendar, std::nullopt)};
    return s;
}

// The default title has surrounding spaces and a newline so that trimming can be checked. Every
// optional field is filled so the copies can be compared field by field.
EventDraft draftFor(QList<QUuid> destinations, const QString &title = QStringLiteral("  週次 MTG\n"))
{
    const CalendarContext calendar = tokyo();
    EventDraft d;
    d.title = title;
    d.start = at(calendar, 2025, 3, 10, 10);
    d.end = at(calendar, 2025, 3, 10, 11);
    d.calendarIDs = std::move(destinations);
    d.location = QStringLiteral("会議室A");
    d.notes = QStringLiteral("議題");
    d.guests = {Guest {id(500), QStringLiteral("花子"), QStringLiteral("hanako@example.jp"), GuestStatus::accepted}};
    d.notifications = {10};
    d.meetURL = CalendarEvent::pendingMeetURL();
    d.visibility = EventVisibility::privateTitle;
    d.externalUID = QStringLiteral("ext-1");
    return d;
}

// Identifiers 1000, 1001, ... in the order the engine asks for them.
EventMutationEngine pinnedEngine(int first = 1000)
{
    // The counter lives in the mutable lambda, so each call to pinnedEngine starts again from
    // first.
    return EventMutationEngine([next = first]() mutable { return id(next++); });
}

QList<QUuid> calendarsOf(const QList<CalendarEvent> &events, bool busyBlocks)
{
    QList<QUuid> ids;
    for (const CalendarEvent &e : events)
        if (e.isGeneratedBusyBlock == busyBlocks)
            ids.append(e.calendarID);
    return ids;
}

struct BusyBlockCase {
    const char *name;
    QList<QUuid> destinations;
    BusyBlockScope scope;
    QSet<QUuid> custom;
    Availability availability;
    bool automatic;
    bool builtInReceives;
    QList<QUuid> expectedBlocks;
};

void PrintTo(const BusyBlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class BusyBlockTargets : public testing::TestWithParam<BusyBlockCase> { };

TEST_P(BusyBlockTargets, FollowDestinationsScopeAvailabilityAndBuiltInCalendar)
{
    const BusyBlockCase &c = GetParam();
    AppSnapshot s = baseSnapshot(c.builtInReceives);
    s.preferences.busyBlockScope = c.scope;
    s.preferences.customBusyBlockCalendarIDs = c.custom;
    s.preferences.automaticBusyBlocks = c.automatic;
    EventDraft draft = draftFor(c.destinations);
    draft.availability = c.availability;

    // The destinations are passed as the excluded set. The static query and create must then agree
    // on the blocks for the same case.
    const QSet<QUuid> excluded(c.destinations.begin(), c.destinations.end());
    EXPECT_EQ(EventMutationEngine::busyBlockCalendarIDs(draft, excluded, s), c.expectedBlocks);

    // Copies must follow the destinations in their given order, and blocks must follow the
    // expected list.
    const QList<CalendarEvent> group = pinnedEngine().create(draft, draft.calendarIDs, s, tokyo());
    EXPECT_EQ(calendarsOf(group, false), c.destinations);
    EXPECT_EQ(calendarsOf(group, true), c.expectedBlocks);
}

const QUuid kBuiltIn = CalendarSource::sorvel().id;

// In allScope, the destination work is excluded, work quiet receives no blocks and the built-in
// calendar receives none by default, which leaves personal and local in snapshot order. workOnly
// picks only calendars of a work account, so when work itself is the destination nothing is left.
// custom keeps only listed calendars that receive blocks and are not destinations. A free event,
// automatic blocks turned off, or the built-in calendar among the destinations each give no
// blocks.
INSTANTIATE_TEST_SUITE_P(EventMutationEngine, BusyBlockTargets,
    testing::ValuesIn(std::vector<BusyBlockCase> {
        {"allScope", {kWorkCalendar}, BusyBlockScope::all, {}, Availability::busy, true, false,
            {kPersonalCalendar, kLocalCalendar}},
        {"allScopeIncludesBuiltInWhenItReceives", {kWorkCalendar}, BusyBlockScope::all, {}, Availability::busy, true,
            true, {kBuiltIn, kPersonalCalendar, kLocalCalendar}},
        {"twoDestinations", {kPersonalCalendar, kWorkCalendar}, BusyBlockScope::all, {}, Availability::busy, true,
            false, {kLocalCalendar}},
        {"workOnlyFromPersonal", {kPersonalCalendar}, BusyBlockScope::workOnly, {}, Availability::busy, true, false,
            {kWorkCalendar}},
        {"workOnlyNeverPicksCalendarsWithoutAccount", {kWorkCalendar}, BusyBlockScope::workOnly, {}, Availability::busy,
            true, true, {}},
        {"customListsReceivingCalendarsOnly", {kWorkCalendar}, BusyBlockScope::custom,
            {kLocalCalendar, kWorkQuietCalendar, kWorkCalendar}, Availability::busy, true, false, {kLocalCalendar}},
        {"customEmpty", {kWorkCalendar}, BusyBlockScope::custom, {}, Availability::busy, true, false, {}},
        {"freeEvent", {kWorkCalendar}, BusyBlockScope::all, {}, Availability::free, true, false, {}},
        {"automaticOff", {kWorkCalendar}, BusyBlockScope::all, {}, Availability::busy, false, false, {}},
        {"builtInDestinationBlocksNothing", {kBuiltIn, kWorkCalendar}, BusyBlockScope::all, {}, Availability::busy,
            true, true, {}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EventMutationEngine, CreateBuildsCopiesAndBusyBlocksFieldByField)
{
    const AppSnapshot s = baseSnapshot();
    // The repeated work calendar and the missing calendar are dropped, which leaves copies in work
    // and personal. Personal is a destination, and the quiet and built-in calendars receive
    // nothing, so the only block goes to local.
    const EventDraft draft = draftFor({kWorkCalendar, kPersonalCalendar, kWorkCalendar, kMissingCalendar});
    const QList<CalendarEvent> group = pinnedEngine().create(draft, draft.calendarIDs, s, tokyo());

    ASSERT_EQ(group.size(), 3);
    const CalendarEvent &first = group[0];
    EXPECT_EQ(first.id, id(1001)) << "the group takes the first identifier";
    EXPECT_EQ(first.groupID, id(1000));
    EXPECT_EQ(first.calendarID, kWorkCalendar);
    // The title is trimmed of the spaces and newline that draftFor adds.
    EXPECT_EQ(first.title, QStringLiteral("週次 MTG"));
    EXPECT_FALSE(first.sourceEventID);
    EXPECT_EQ(first.start, draft.start);
    EXPECT_EQ(first.end, draft.end);
    EXPECT_EQ(first.location, draft.location);
    EXPECT_EQ(first.notes, draft.notes);
    EXPECT_EQ(first.guests, draft.guests);
    EXPECT_EQ(first.notifications, draft.notifications);
    EXPECT_EQ(first.meetURL, draft.meetURL);
    EXPECT_EQ(first.visibility, EventVisibility::privateTitle);
    EXPECT_EQ(first.externalUID, draft.externalUID);
    EXPECT_FALSE(first.isGeneratedBusyBlock);
    // A newly built copy has no remote event identifier yet.
    EXPECT_FALSE(first.googleEventID);

    // After the group's 1000 and the first copy's 1001, the second copy takes 1002 and the block
    // 1003, in output order.
    EXPECT_EQ(group[1].id, id(1002));
    EXPECT_EQ(group[1].calendarID, kPersonalCalendar);

    // The block is compared whole against a default event with only these fields set. So location,
    // notes, guests, notifications, meeting link, tag and external UID must not be carried over to
    // it.
    CalendarEvent expectedBlock;
    expectedBlock.id = id(1003);
    expectedBlock.groupID = id(1000);
    expectedBlock.sourceEventID = first.id;
    expectedBlock.kind = EventKind::event;
    expectedBlock.title = QStringLiteral("予定あり");
    expectedBlock.start = draft.start;
    expectedBlock.end = draft.end;
    expectedBlock.calendarID = kLocalCalendar;
    expectedBlock.availability = Availability::busy;
    expectedBlock.visibility = EventVisibility::privateDetails;
    expectedBlock.isGeneratedBusyBlock = true;
    EXPECT_EQ(group[2], expectedBlock);
}

TEST(EventMutationEngine, CreateNormalisesAllDayTasksAndKeepsRecurrence)
{
    const AppSnapshot s = baseSnapshot();
    EventDraft draft = draftFor({kPersonalCalendar});
    draft.kind = EventKind::task;
    draft.isAllDay = true;
    draft.recurrence = EventRecurrence::monthly;
    draft.isCompleted = true;
    // An all-day draft running from 15:00 on the 10th to 09:00 on the 12th becomes midnight of the
    // 10th to midnight of the 13th, so the end covers its whole last day.
    draft.start = at(tokyo(), 2025, 3, 10, 15);
    draft.end = at(tokyo(), 2025, 3, 12, 9);
    const QList<CalendarEvent> group = pinnedEngine().create(draft, draft.calendarIDs, s, tokyo());

    // The group holds one personal copy plus blocks in work and local.
    ASSERT_EQ(group.size(), 3);
    for (const CalendarEvent &e : group) {
        EXPECT_EQ(e.start, at(tokyo(), 2025, 3, 10));
        EXPECT_EQ(e.end, at(tokyo(), 2025, 3, 13));
        EXPECT_TRUE(e.isAllDay);
        EXPECT_EQ(e.recurrence, EventRecurrence::monthly);
    }
    EXPECT_EQ(group[0].kind, EventKind::task);
    EXPECT_TRUE(group[0].isCompleted);
    EXPECT_EQ(group[1].kind, EventKind::event) << "a busy block is an event, never a task";
    EXPECT_FALSE(group[1].isCompleted);
}

TEST(EventMutationEngine, CreateValidatesTheCleanedDestinationsAndBuildsNothingOnFailure)
{
    const AppSnapshot s = baseSnapshot();
    int asked = 0;
    // Counting the generator calls shows whether any identifier is taken before validation fails.
    const EventMutationEngine engine([&asked] {
        ++asked;
        return QUuid::createUuid();
    });
    using Kind = EventValidationError::Kind;
    try {
        engine.create(draftFor({kMissingCalendar}), {kMissingCalendar}, s, tokyo());
        FAIL() << "a draft without an existing destination must not be built";
    } catch (const EventValidationError &error) {
        EXPECT_EQ(error.kind(), Kind::noCalendars);
    }
    try {
        engine.create(draftFor({kWorkCalendar}, QStringLiteral(" ")), {kWorkCalendar}, s, tokyo());
        FAIL();
    } catch (const EventValidationError &error) {
        EXPECT_EQ(error.kind(), Kind::blankTitle);
    }
    // Neither failed create asked for an identifier.
    EXPECT_EQ(asked, 0);

    // A blank title is fine when the built-in calendar is the only destination left after cleaning.
    const QList<CalendarEvent> untitled
        = engine.create(draftFor({}, QString()), {kBuiltIn, kMissingCalendar, kBuiltIn}, s, tokyo());
    // The draft's own calendar list is empty, so the destinations argument is what gets cleaned
    // and checked. The repeated built-in calendar and the missing one collapse to a single
    // built-in copy, and a built-in destination generates no blocks.
    ASSERT_EQ(untitled.size(), 1);
    EXPECT_EQ(untitled[0].calendarID, kBuiltIn);
    EXPECT_TRUE(untitled[0].title.isEmpty());
}

TEST(EventMutationEngine, AutoTaggingTakesTheFirstMatchingRuleInTagOrder)
{
    const QUuid meeting = id(601), focus = id(602), later = id(603), calendarTag = id(604), chosen = id(605);
    struct Case {
        const char *name;
        QString title;
        QList<Tag> tags;
        std::optional<QUuid> draftTag;
        std::optional<QUuid> expectedWork;
        std::optional<QUuid> expectedPersonal;
    };
    // Each case creates copies in work and personal plus a block in local; expectedWork and
    // expectedPersonal are the tags of the two copies. Title rules ignore case and accents and
    // trim their text, but they do not fold full-width letters. A rule that is blank after
    // trimming never matches, even against a title with a double space. Tags are tried by
    // ascending sortOrder, with stored order breaking ties, and a tag set on the draft overrides
    // every rule.
    const Case cases[] = {
        {"caseInsensitive", QStringLiteral("weekly mtg"),
            {tag(meeting, QStringLiteral("会議"), 0, {titleRule(id(701), QStringLiteral("MTG"))})}, std::nullopt,
            meeting, meeting},
        {"diacriticInsensitive", QStringLiteral("Café break"),
            {tag(meeting, QStringLiteral("休憩"), 0, {titleRule(id(701), QStringLiteral("CAFE"))})}, std::nullopt,
            meeting, meeting},
        {"ruleTextIsTrimmed", QStringLiteral("1on1 with Ken"),
            {tag(meeting, QStringLiteral("1on1"), 0, {titleRule(id(701), QStringLiteral("  1ON1\n"))})}, std::nullopt,
            meeting, meeting},
        {"blankRuleNeverMatches", QStringLiteral("a  b"),
            {tag(meeting, QStringLiteral("x"), 0, {titleRule(id(701), QStringLiteral("  "))})}, std::nullopt,
            std::nullopt, std::nullopt},
        {"noWidthFolding", QStringLiteral("MTG"),
            {tag(meeting, QStringLiteral("x"), 0, {titleRule(id(701), QStringLiteral("ＭＴＧ"))})}, std::nullopt,
            std::nullopt, std::nullopt},
        {"lowerSortOrderFirst", QStringLiteral("focus mtg"),
            {tag(later, QStringLiteral("later"), 5, {titleRule(id(701), QStringLiteral("mtg"))}),
                tag(focus, QStringLiteral("focus"), 1, {titleRule(id(702), QStringLiteral("focus"))})},
            std::nullopt, focus, focus},
        {"equalSortOrderKeepsStoredOrder", QStringLiteral("focus mtg"),
            {tag(later, QStringLiteral("later"), 1, {titleRule(id(701), QStringLiteral("mtg"))}),
                tag(focus, QStringLiteral("focus"), 1, {titleRule(id(702), QStringLiteral("focus"))})},
            std::nullopt, later, later},
        {"calendarRuleTagsOnlyThatCopy", QStringLiteral("x"),
            {tag(calendarTag, QStringLiteral("work"), 0, {calendarRule(id(701), kWorkCalendar)})}, std::nullopt,
            calendarTag, std::nullopt},
        {"rulesInStoredOrderWithinTag", QStringLiteral("mtg"),
            {tag(calendarTag, QStringLiteral("work"), 0,
                {calendarRule(id(701), kPersonalCalendar), titleRule(id(702), QStringLiteral("mtg"))})},
            std::nullopt, calendarTag, calendarTag},
        {"chosenTagWins", QStringLiteral("mtg"),
            {tag(meeting, QStringLiteral("会議"), 0, {titleRule(id(701), QStringLiteral("mtg"))})}, chosen, chosen,
            chosen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSnapshot s = baseSnapshot();
        s.tags = c.tags;
        EventDraft draft = draftFor({kWorkCalendar, kPersonalCalendar}, c.title);
        draft.tagID = c.draftTag;
        const QList<CalendarEvent> group = pinnedEngine().create(draft, draft.calendarIDs, s, tokyo());
        ASSERT_EQ(group.size(), 3);
        // Tags are chosen per copy, so a calendar rule can tag one copy and not the other. In
        // rulesInStoredOrderWithinTag, the personal copy matches the first rule and the work copy
        // matches the second.
        EXPECT_EQ(group[0].tagID, c.expectedWork);
        EXPECT_EQ(group[1].tagID, c.expectedPersonal);
        EXPECT_FALSE(group[2].tagID) << "busy blocks are never tagged";
    }
}

TEST(EventMutationEngine, UpdateKeepsCopiesThatStayAndMovesTheBusyBlockSource)
{
    AppSnapshot s = baseSnapshot();
    const QUuid group = id(800);
    const Date start = at(tokyo(), 2025, 3, 10, 9), end = at(tokyo(), 2025, 3, 10, 10);
    CalendarEvent inWork = event(id(801), group, kWorkCalendar, start, end);
    inWork.googleEventID = QStringLiteral("gw");
    inWork.googleETag = QStringLiteral("\"1\"");
    inWork.googleUpdatedAt = Date(700'000'000);
    CalendarEvent inPersonal = event(id(802), group, kPersonalCalendar, start, end);
    inPersonal.googleEventID = QStringLiteral("gp");
    inPersonal.googleETag = QStringLiteral("\"2\"");
    inPersonal.googleUpdatedAt = Date(700'000'100);
    inPersonal.sourceEventID = id(777);
    CalendarEvent localBlock = busyBlockOf(inWork, id(803), kLocalCalendar);
    localBlock.googleEventID = QStringLiteral("should stay");
    CalendarEvent duplicateInPersonal = event(id(804), group, kPersonalCalendar, start, end);
    const CalendarEvent other1 = event(id(1), id(901), kWorkCalendar, start, end);
    const CalendarEvent other2 = event(id(2), id(902), kWorkCalendar, start, end);
    // The group has copies in work and personal, a block in local and a second personal copy. Two
    // unrelated events surround them.
    s.events = {other1, inWork, inPersonal, other2, localBlock, duplicateInPersonal};

    // New destinations: personal and local. Work is dropped, so it becomes a busy-block target;
    // local turns from target into destination.
    EventDraft draft = draftFor({kPersonalCalendar, kLocalCalendar}, QStringLiteral("更新後"));
    // Personal is the only old destination that stays, so its first copy keeps its identity and
    // the second personal copy is dropped. Local turns from block into copy, taking 2000, and work
    // becomes a block target, taking 2001. No new group identifier is taken. The group lands where
    // inWork stood, which gives other1, personal, local, work block, other2.
    const QList<CalendarEvent> result = pinnedEngine(2000).update(group, draft, s, tokyo());

    ASSERT_EQ(result.size(), 5);
    EXPECT_EQ(result[0], other1);
    EXPECT_EQ(result[4], other2);
    const CalendarEvent &personal = result[1];
    EXPECT_EQ(personal.id, inPersonal.id);
    // A copy that stays keeps its identifier, source link and sync fields, and only the fields
    // coming from the draft change.
    EXPECT_EQ(personal.sourceEventID, inPersonal.sourceEventID);
    EXPECT_EQ(personal.googleEventID, inPersonal.googleEventID);
    EXPECT_EQ(personal.googleETag, inPersonal.googleETag);
    EXPECT_EQ(personal.googleUpdatedAt, inPersonal.googleUpdatedAt);
    EXPECT_EQ(personal.title, QStringLiteral("更新後"));
    EXPECT_EQ(personal.start, draft.start);
    EXPECT_EQ(personal.externalUID, draft.externalUID);

    const CalendarEvent &local = result[2];
    EXPECT_EQ(local.id, id(2000)) << "a calendar that changes role gets a new copy";
    EXPECT_FALSE(local.isGeneratedBusyBlock);
    EXPECT_FALSE(local.googleEventID);

    const CalendarEvent &workBlock = result[3];
    EXPECT_TRUE(workBlock.isGeneratedBusyBlock);
    EXPECT_EQ(workBlock.calendarID, kWorkCalendar);
    EXPECT_EQ(workBlock.id, id(2001));
    EXPECT_EQ(workBlock.sourceEventID, personal.id) << "busy blocks follow the first destination";
    EXPECT_FALSE(workBlock.googleEventID);
}

TEST(EventMutationEngine, UpdateKeepsBusyBlockIdentityInItsCalendar)
{
    AppSnapshot s = baseSnapshot();
    const QUuid group = id(800);
    const Date start = at(tokyo(), 2025, 3, 10, 9), end = at(tokyo(), 2025, 3, 10, 10);
    const CalendarEvent source = event(id(801), group, kWorkCalendar, start, end);
    CalendarEvent block = busyBlockOf(source, id(803), kPersonalCalendar);
    block.googleEventID = QStringLiteral("gb");
    block.googleETag = QStringLiteral("\"9\"");
    block.googleUpdatedAt = Date(700'000'000);
    s.events = {source, block};

    const QList<CalendarEvent> result = pinnedEngine(3000).update(group, draftFor({kWorkCalendar}), s, tokyo());
    // Personal still receives a block, so its old block stays with the same identity and sync
    // fields. Local gains a new block, 3000, placed after it in calendar order.
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0].id, source.id);
    EXPECT_EQ(result[1].id, block.id);
    EXPECT_EQ(result[1].googleEventID, block.googleEventID);
    EXPECT_EQ(result[1].googleETag, block.googleETag);
    EXPECT_EQ(result[1].googleUpdatedAt, block.googleUpdatedAt);
    EXPECT_EQ(result[2].calendarID, kLocalCalendar);
    EXPECT_EQ(result[2].id, id(3000));
}

TEST(EventMutationEngine, UpdateReplacesTheGroupWhereItsFirstEventStood)
{
    AppSnapshot s = baseSnapshot();
    // With blocks turned off, only the two copies are rebuilt.
    s.preferences.automaticBusyBlocks = false;
    const QUuid group = id(800);
    const Date start = at(tokyo(), 2025, 3, 10, 9), end = at(tokyo(), 2025, 3, 10, 10);
    // Events 1 to 7 are all in work except 3 and 5, which form the group, with 5 in personal.
    for (int i = 1; i <= 7; ++i) {
        const bool inGroup = i == 3 || i == 5;
        s.events.append(event(
            id(i), inGroup ? group : id(900 + i), inGroup && i == 5 ? kPersonalCalendar : kWorkCalendar, start, end));
    }
    const QList<CalendarEvent> result
        = pinnedEngine().update(group, draftFor({kWorkCalendar, kPersonalCalendar}), s, tokyo());
    QList<QUuid> ids;
    for (const CalendarEvent &e : result)
        ids.append(e.id);
    // The rewritten group is placed where event 3 stood, so event 5 moves up beside it and the
    // other events keep their order.
    EXPECT_EQ(ids, QList<QUuid>({id(1), id(2), id(3), id(5), id(4), id(6), id(7)}));
}

TEST(EventMutationEngine, UpdateOfAnUnknownGroupChangesNothingButStillValidates)
{
    AppSnapshot s = baseSnapshot();
    const Date start = at(tokyo(), 2025, 3, 10, 9);
    s.events = {event(id(1), id(900), kWorkCalendar, start, start.addingTimeInterval(3600))};
    // An unknown group leaves the events as they were. An empty destination list still throws, so
    // validation does not depend on the group existing.
    EXPECT_EQ(pinnedEngine().update(id(800), draftFor({kWorkCalendar}), s, tokyo()), s.events);
    EXPECT_THROW(pinnedEngine().update(id(800), draftFor({}), s, tokyo()), EventValidationError);
}

TEST(EventMutationEngine, DeleteRemovesTheWholeGroupIncludingBusyBlocks)
{
    AppSnapshot s = baseSnapshot();
    const QUuid group = id(800);
    const Date start = at(tokyo(), 2025, 3, 10, 9), end = at(tokyo(), 2025, 3, 10, 10);
    const CalendarEvent source = event(id(801), group, kWorkCalendar, start, end);
    const CalendarEvent other = event(id(1), id(900), kWorkCalendar, start, end);
    // The block copies its source's group, so deleting the group removes the block too.
    s.events = {source, other, busyBlockOf(source, id(802), kPersonalCalendar)};

    EXPECT_EQ(EventMutationEngine::delete_(group, s), QList<CalendarEvent>({other}));
    // Deleting an unknown group returns the list unchanged.
    EXPECT_EQ(EventMutationEngine::delete_(id(12345), s), s.events);
}

} // namespace
