/*
 * Checks the calendar time grid's model code with gtest: lane assignment for overlapping events,
 * the shown hour range of a day, point-to-slot mapping, drag interval math, gesture state, and
 * block, preview and now-line geometry. Every case uses calendar contexts built from the fixtures,
 * mostly Tokyo, with New York for daylight-saving days. Most cases use a week of seven day
 * columns, 100 points wide after a 60-point gutter, at one point per minute, so expectations read
 * as sums like 60 + 100 + 3. A randomized test compares the production lane placement with a
 * step-by-step reference rule kept below.
 */
#include "Stores/CalendarFixtures.h"
#include "Views/Calendar/EventLayout.h"
#include "Views/Calendar/TimeGridDrag.h"
#include "Views/Calendar/TimeGridGeometry.h"
#include "Views/Calendar/TimeGridGestures.h"
#include "Views/Calendar/TimeGridHours.h"
#include "Views/Calendar/TimeGridLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

using namespace Fixtures;

namespace {

// Built once at static initialisation and shared by every test, so all helpers read times in the
// same zone.
const CalendarContext kTokyo = tokyo();

// A timed item on 2026-06-01 (a Monday) in Tokyo, hours and minutes given as hhmm.
DisplayedEvent timed(int n, int startHHMM, int endHHMM, int day = 1)
{
    // hhmm is split by integer division, so 1030 gives hour 10 and minute 30.
    const Date start = at(kTokyo, 2026, 6, day, startHHMM / 100, startHHMM % 100);
    const Date end = at(kTokyo, 2026, 6, day, endHHMM / 100, endHHMM % 100);
    // The event's own id is id(n); offsetting the second id by 100 keeps it apart from the small
    // event ids used here, and every item carries id(900).
    return DisplayedEvent {event(id(n), id(100 + n), id(900), start, end), {id(900)}};
}

// Expected result for one event: its lane index, the number of lanes in its overlap group, and how
// many lanes it stretches across to the right.
struct Placement {
    int lane;
    int laneCount;
    int laneSpan;
};

// name also becomes the gtest case name through the generator below, so it may hold only letters,
// digits and underscores.
struct LaneCase {
    const char *name;
    // Each pair is a start and end in hhmm on the Monday, in input order; expected lines up with
    // it index by index.
    QList<std::pair<int, int>> intervals;
    QList<Placement> expected;
};

// Worked case widening_passes_a_lane_that_only_touches: 9-12 takes lane 0 and the two 9-10 items
// take lanes 1 and 2. 10-12 reuses lane 1, which ended at 10. Lane 2 only touches it at 10, so its
// span reaches the last lane and becomes 2.
const LaneCase kLaneCases[] = {
    {"empty", {}, {}},
    {"single", {{900, 1000}}, {{0, 1, 1}}},
    {"touching_events_form_two_groups", {{900, 1000}, {1000, 1100}}, {{0, 1, 1}, {0, 1, 1}}},
    {"a_long_event_keeps_later_ones_in_its_group", {{900, 1100}, {1000, 1200}, {1100, 1300}},
        {{0, 2, 1}, {1, 2, 1}, {0, 2, 1}}},
    {"widening_passes_a_lane_that_only_touches", {{900, 1200}, {900, 1000}, {900, 1000}, {1000, 1200}},
        {{0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {1, 3, 2}}},
    {"widening_stops_at_the_first_overlapping_lane", {{900, 1000}, {900, 1200}, {900, 1000}, {1000, 1100}},
        {{0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {0, 3, 1}}},
    {"widening_over_three_free_lanes", {{900, 1300}, {900, 1000}, {900, 1000}, {900, 1000}, {1000, 1200}},
        {{0, 4, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {1, 4, 3}}},
    {"equal_events_take_lanes_in_input_order", {{900, 1000}, {900, 1000}}, {{0, 2, 1}, {1, 2, 1}}},
    {"a_zero_length_event_takes_a_lane_of_its_own", {{900, 1100}, {1000, 1000}}, {{0, 2, 1}, {1, 2, 1}}},
    {"results_follow_the_input_order", {{1400, 1500}, {900, 1000}}, {{0, 1, 1}, {0, 1, 1}}},
};

// gtest calls this when printing a parameter in failure messages, so a failing case shows its name
// instead of a byte dump.
void PrintTo(const LaneCase &c, std::ostream *os)
{
    *os << c.name;
}

class EventLayoutLanes : public testing::TestWithParam<LaneCase> { };

// Events get ids 1, 2, 3 and so on in interval order, so each layout can be matched back to its
// input by position.
TEST_P(EventLayoutLanes, AssignsLanesCountsAndSpans)
{
    const LaneCase &c = GetParam();
    QList<DisplayedEvent> events;
    for (qsizetype i = 0; i < c.intervals.size(); ++i)
        events.append(timed(static_cast<int>(i + 1), c.intervals[i].first, c.intervals[i].second));
    const QList<EventLayout> layouts = EventLayout::lanes(events);
    // ASSERT stops here on a size mismatch, so the indexed loop never reads past either list.
    ASSERT_EQ(layouts.size(), c.expected.size());
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        // Adds the index to every failure reported inside the loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(layouts[i].id(), events[i].id()) << "one entry per input, in input order";
        EXPECT_EQ(layouts[i].lane, c.expected[i].lane);
        EXPECT_EQ(layouts[i].laneCount, c.expected[i].laneCount);
        EXPECT_EQ(layouts[i].laneSpan, c.expected[i].laneSpan);
    }
}

// The lambda turns each case's name into its test name, for example Cases/EventLayoutLanes.single.
INSTANTIATE_TEST_SUITE_P(Cases, EventLayoutLanes, testing::ValuesIn(kLaneCases),
    [](const testing::TestParamInfo<LaneCase> &info) { return std::string(info.param.name); });

TEST(EventLayoutTest, AnEventFromThePreviousDayUsesItsRealStart)
{
    // Made on the Monday and then given new times, so it starts two hours before that day's
    // midnight.
    DisplayedEvent overnight = timed(1, 0, 100);
    overnight.primary.start = at(kTokyo, 2026, 5, 31, 22);
    overnight.primary.end = at(kTokyo, 2026, 6, 1, 1);
    // The overnight item is passed second, but its 22:00 start sorts it first. It takes lane 0,
    // and the 00:30 item, which starts before the 01:00 end, goes to lane 1.
    const QList<EventLayout> layouts = EventLayout::lanes({timed(2, 30, 200), overnight});
    EXPECT_EQ(layouts[1].lane, 0) << "it sorts before every event of the day";
    EXPECT_EQ(layouts[0].lane, 1);
    EXPECT_EQ(layouts[0].laneCount, 2);
}

// The placement rule step by step, as written: the reference for crowded days.
std::vector<EventLayout::Placement> placedByTheRule(const std::vector<DateInterval> &intervals)
{
    // Sorting indices rather than intervals lets results be written back at each input's own
    // position.
    std::vector<size_t> order(intervals.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // stable_sort keeps input order among equal starts, which
    // equal_events_take_lanes_in_input_order expects.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return intervals[a].start < intervals[b].start; });
    std::vector<EventLayout::Placement> placed(intervals.size());
    // laneEnds[k] is the end of the last item placed in lane k of the open group; its size is that
    // group's lane count.
    std::vector<Date> laneEnds;
    std::vector<std::pair<size_t, int>> members;
    // The latest end seen in the open group; empty means no group is open.
    std::optional<Date> groupEnd;
    // Settles the open group: every member gets the final lane count. Its span runs from its own
    // lane up to, but not including, the first lane to its right holding a member that overlaps
    // it, or to the last lane if none does.
    const auto finish = [&] {
        const int count = static_cast<int>(laneEnds.size());
        for (const auto &[index, lane] : members) {
            int span = count - lane;
            // The condition span == count - lane ends the scan at the first overlapping lane. In
            // widening_stops_at_the_first_overlapping_lane, 10-11 sits in lane 0 next to 9-12 in
            // lane 1, so its span stays 1. Overlap is strict on both ends, so items that only
            // touch never block.
            for (int right = lane + 1; right < count && span == count - lane; ++right)
                for (const auto &[other, otherLane] : members)
                    if (otherLane == right && intervals[index].start < intervals[other].end
                        && intervals[other].start < intervals[index].end)
                        span = right - lane;
            // Indexed by input position, so the result follows input order whatever the sort did.
            placed[index] = {lane, count, span};
        }
        // Resetting all three starts the next group from no lanes; otherwise a finished group's
        // lanes and members would leak into it.
        laneEnds.clear();
        members.clear();
        groupEnd.reset();
    };
    for (const size_t index : order) {
        const DateInterval &interval = intervals[index];
        // A start at or after the group's latest end opens a new group, so 9-10 followed by 10-11
        // form two groups of one lane each.
        if (groupEnd && interval.start >= *groupEnd)
            finish();
        size_t lane = 0;
        // First fit: the first lane whose last item ended by this start. In
        // a_zero_length_event_takes_a_lane_of_its_own, 10:00-10:00 finds lane 0 busy until 11:00
        // and opens lane 1.
        while (lane < laneEnds.size() && !(laneEnds[lane] <= interval.start))
            ++lane;
        // With no free lane a new one opens at the right, raising the group's count.
        if (lane == laneEnds.size())
            laneEnds.push_back(interval.end);
        else
            laneEnds[lane] = interval.end;
        members.emplace_back(index, static_cast<int>(lane));
        // Keeping the maximum lets a long early item hold the group open across later items, as in
        // a_long_event_keeps_later_ones_in_its_group.
        groupEnd = groupEnd ? std::max(*groupEnd, interval.end) : interval.end;
    }
    // No later start closes the last group, so it is finished here.
    finish();
    return placed;
}

TEST(EventLayoutTest, CrowdedDaysArePlacedByTheRule)
{
    // Up to a few hundred events on quarter hours, some of no length and some ending before they
    // start (stored data is not checked for that).
    std::mt19937 random(20260601u);
    // Starts are drawn from 56 quarter hours after this, 07:00 through 20:45.
    const Date morning = at(kTokyo, 2026, 6, 1, 7);
    // The seed is fixed, so the rounds repeat on every run and the traced round number identifies
    // a failing input.
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // The first 200 rounds use up to 40 items and the last 100 up to 400, so most stay small
        // while a few stress wide groups.
        std::vector<DateInterval> intervals(1 + random() % (round < 200 ? 40 : 400));
        for (DateInterval &interval : intervals) {
            interval.start = morning.addingTimeInterval(900.0 * static_cast<double>(random() % 56));
            // random() % 10 - 1 gives -1 to 8 quarter hours, so lengths run from minus 15 minutes
            // to two hours, zero included.
            interval.end = interval.start.addingTimeInterval(900.0 * (static_cast<double>(random() % 10) - 1));
        }
        // Both sides get the same intervals, and every field is compared position by position.
        const std::vector<EventLayout::Placement> placed = EventLayout::placements(intervals);
        const std::vector<EventLayout::Placement> expected = placedByTheRule(intervals);
        ASSERT_EQ(placed.size(), expected.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placed[i].lane, expected[i].lane);
            EXPECT_EQ(placed[i].laneCount, expected[i].laneCount);
            EXPECT_EQ(placed[i].laneSpan, expected[i].laneSpan);
        }
    }
}

TEST(TimeGridHoursTest, ShownIntervalsFollowTheCalendarDay)
{
    const CalendarContext ny = newYork();
    // A last hour of 30 is expected to be cut back to the day's 24 hours. The New York days expect
    // 23 and 25 hours because the length counts elapsed time across the clock change.
    struct Case {
        const char *name;
        CalendarContext calendar;
        TimeGridHours hours;
        Date day;
        // Expected length in hours; nullopt means the day shows no interval at all.
        std::optional<double> hoursLong;
    } cases[] = {
        {"whole_day", kTokyo, {0, 24}, at(kTokyo, 2026, 6, 1, 15), 24},
        {"office_hours", kTokyo, {9, 17}, at(kTokyo, 2026, 6, 1), 8},
        {"empty_range", kTokyo, {9, 9}, at(kTokyo, 2026, 6, 1), std::nullopt},
        {"past_midnight_ends_at_the_next_day", kTokyo, {0, 30}, at(kTokyo, 2026, 6, 1), 24},
        {"spring_forward_day", ny, {0, 24}, at(ny, 2026, 3, 8, 12), 23},
        {"fall_back_day", ny, {0, 24}, at(ny, 2026, 11, 1, 12), 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = c.hours.interval(c.day, c.calendar);
        // Asserted first, so the dereferences below run only when an interval exists.
        ASSERT_EQ(shown.has_value(), c.hoursLong.has_value());
        if (!shown) {
            // An empty range must also reject the day's own start.
            EXPECT_FALSE(c.hours.contains(c.day, c.day, c.calendar));
            continue;
        }
        // duration is in seconds, hence hours times 3600.
        EXPECT_EQ(shown->duration(), *c.hoursLong * 3600);
        // The start is the day's start plus elapsed seconds, not a wall-clock hour.
        EXPECT_EQ(shown->start, c.calendar.startOfDay(c.day).addingTimeInterval(c.hours.firstHour * 3600.0));
        EXPECT_TRUE(c.hours.contains(shown->start, c.day, c.calendar)) << "the start belongs to the day";
        EXPECT_FALSE(c.hours.contains(shown->end, c.day, c.calendar)) << "the end does not";
    }
}

TEST(TimeGridGeometryTest, PointsMapToFifteenMinuteSlots)
{
    // The week begins the day before the Monday, so the Monday is column index 1.
    const QList<Date> days = {at(kTokyo, 2026, 5, 31), at(kTokyo, 2026, 6, 1), at(kTokyo, 2026, 6, 2), at(kTokyo, 2026, 6, 3),
        at(kTokyo, 2026, 6, 4), at(kTokyo, 2026, 6, 5), at(kTokyo, 2026, 6, 6)};
    // x = 160 is Monday's left edge (60 + 1 × 100), and y = 600.5 lies ten hours down.
    const TimeGridGeometry geometry {days, 100, kTokyo, {0, 24}};
    // y is floored to a quarter hour: 14.9 stays at 00:00 and 15 reaches 00:15. y above 0 clamps
    // to the first slot and 1440 to 23:45. x in the gutter falls to the first column and x past
    // the grid to the last.
    struct Case {
        const char *name;
        QPointF point;
        Date slot;
    } cases[] = {
        {"just_before_a_quarter", {160, 14.9}, at(kTokyo, 2026, 6, 1, 0, 0)},
        {"on_a_quarter", {160, 15}, at(kTokyo, 2026, 6, 1, 0, 15)},
        {"ten_o_clock", {160, 600.5}, at(kTokyo, 2026, 6, 1, 10, 0)},
        {"above_the_grid", {160, -30}, at(kTokyo, 2026, 6, 1, 0, 0)},
        {"below_the_grid_is_the_last_slot", {160, 1440}, at(kTokyo, 2026, 6, 1, 23, 45)},
        {"the_gutter_is_the_first_day", {10, 600}, at(kTokyo, 2026, 5, 31, 10, 0)},
        {"far_right_is_the_last_day", {5000, 600}, at(kTokyo, 2026, 6, 6, 10, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.slotDate(c.point), c.slot);
    }
    // The extra parentheses keep the braced initialiser's commas from splitting the macro
    // arguments.
    EXPECT_FALSE((TimeGridGeometry {{}, 100, kTokyo, {0, 24}}.slotDate({160, 600}))) << "no days, no slot";
    EXPECT_FALSE((TimeGridGeometry {days, 100, kTokyo, {9, 9}}.slotDate({160, 600}))) << "no shown hours, no slot";
    // These match (760 − 60) / 7 = 100 for seven columns after the gutter, with narrow widths held
    // at 1.
    EXPECT_EQ(TimeGridGeometry::dayWidthFor(760), 100);
    EXPECT_EQ(TimeGridGeometry::dayWidthFor(60), 1);
    EXPECT_EQ(TimeGridGeometry::dayWidthFor(10), 1);
}

TEST(TimeGridDragMathTest, CreateAndResizeIntervals)
{
    const Date ten = at(kTokyo, 2026, 6, 1, 10);
    const auto t = [](int h, int m) { return at(kTokyo, 2026, 6, 1, h, m); };
    // The interval covers both slots in either order and ends one 15-minute slot past the later
    // one: anchor 10:00 and point 09:30 give 09:30–10:15.
    EXPECT_EQ(TimeGridDragMath::createInterval(ten, t(9, 30)), (DateInterval {t(9, 30), t(10, 15)}));
    EXPECT_EQ(TimeGridDragMath::createInterval(ten, ten), (DateInterval {ten, t(10, 15)}));

    // Height is taken as minutes and rounded to 15-minute steps, halves away from zero: 22/15 ≈
    // 1.47 adds 15, 23/15 ≈ 1.53 adds 30. The step is added to the original end without snapping,
    // so 10:50 + 15 gives 11:05, and the end is never before start + 15.
    struct Case {
        const char *name;
        DateInterval original;
        QSizeF translation;
        Date end;
    } cases[] = {
        {"rounds_down", {ten, t(11, 0)}, {0, 22}, t(11, 15)},
        {"rounds_up", {ten, t(11, 0)}, {0, 23}, t(11, 30)},
        {"half_rounds_away_from_zero", {ten, t(11, 0)}, {0, 7.5}, t(11, 15)},
        {"negative_half_rounds_away_from_zero", {ten, t(11, 0)}, {0, -7.5}, t(10, 45)},
        {"never_shorter_than_fifteen_minutes", {ten, t(11, 0)}, {0, -200}, t(10, 15)},
        {"width_is_ignored", {ten, t(11, 0)}, {500, 0}, t(11, 0)},
        {"a_short_event_grows_to_the_minimum", {ten, t(10, 7)}, {0, 0}, t(10, 15)},
        {"the_end_keeps_its_offset_from_the_slots", {ten, t(10, 50)}, {0, 15}, t(11, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects the start to stay at 10:00; only the end moves.
        EXPECT_EQ(TimeGridDragMath::resizedInterval(c.original, c.translation), (DateInterval {ten, c.end}));
    }
}

TEST(TimeGridDragMathTest, MovesByDaysAndSlotsKeepingTheDuration)
{
    // A start at 10:07, off the quarter grid, shows that moves keep the minute offset instead of
    // snapping.
    const DateInterval original {at(kTokyo, 2026, 6, 1, 10, 7), at(kTokyo, 2026, 6, 1, 11, 7)};
    // Width over the 100-point day is rounded to days, height to 15-minute steps. 140 gives one
    // day and 22 one step, 150 gives two days, and −630 gives −42 steps, ten and a half hours back
    // to 23:37. 700 gives seven days.
    struct Case {
        const char *name;
        QSizeF translation;
        Date start;
    } cases[] = {
        {"one_and_four_tenths_days_and_22_points", {140, 22}, at(kTokyo, 2026, 6, 2, 10, 22)},
        {"one_and_a_half_days_is_two", {150, 0}, at(kTokyo, 2026, 6, 3, 10, 7)},
        {"back_across_midnight", {0, -630}, at(kTokyo, 2026, 5, 31, 23, 37)},
        {"into_the_next_week", {700, 0}, at(kTokyo, 2026, 6, 8, 10, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DateInterval moved = TimeGridDragMath::movedInterval(original, c.translation, 100, kTokyo);
        EXPECT_EQ(moved.start, c.start);
        // 3600 seconds: a move never changes the hour-long duration.
        EXPECT_EQ(moved.duration(), 3600);
    }
    // Days are calendar days: across the spring change a move by one day keeps the wall-clock time.
    const CalendarContext ny = newYork();
    const DateInterval saturday {at(ny, 2026, 3, 7, 10), at(ny, 2026, 3, 7, 11)};
    EXPECT_EQ(TimeGridDragMath::movedInterval(saturday, {100, 0}, 100, ny).start, at(ny, 2026, 3, 8, 10));
}

TEST(TimeGridDragTest, EqualityAndEventID)
{
    // Plain Date values are enough here, since no calendar is involved.
    const DateInterval a {Date(100), Date(200)};
    const DateInterval b {Date(100), Date(300)};
    // A create drag belongs to no event, so its id is empty.
    EXPECT_FALSE(TimeGridDrag::create(Date(100), a).eventID());
    EXPECT_EQ(TimeGridDrag::move(id(1), a).eventID(), id(1));
    // Drags are unequal when the interval differs for the same event, or when the kind differs for
    // the same event and interval.
    EXPECT_NE(TimeGridDrag::move(id(1), a), TimeGridDrag::move(id(1), b));
    EXPECT_NE(TimeGridDrag::move(id(1), a), TimeGridDrag::resize(id(1), a));
    EXPECT_EQ(TimeGridDrag::resize(id(1), a), TimeGridDrag::resize(id(1), a));
}

class TimeGridGesturesTest : public testing::Test {
protected:
    // The same seven-column week as the geometry test, 100 points per day, whole day shown.
    TimeGridGeometry geometry {{at(kTokyo, 2026, 5, 31), at(kTokyo, 2026, 6, 1), at(kTokyo, 2026, 6, 2),
                                   at(kTokyo, 2026, 6, 3), at(kTokyo, 2026, 6, 4), at(kTokyo, 2026, 6, 5),
                                   at(kTokyo, 2026, 6, 6)},
        100, kTokyo, {0, 24}};
    // Starts with no drag; each test drives it through calls.
    TimeGridGestures gestures;
    // Column of Monday 1 June.
    static constexpr double monday = 160;
    // Wednesday's left edge, 60 + 3 × 100.
    static constexpr double wednesday = 360;
};

TEST_F(TimeGridGesturesTest, ClickProposesOneHourFromTheSlot)
{
    // 605 floors to the 10:00 slot, and the proposal is one hour from there.
    EXPECT_EQ(TimeGridGestures::clickInterval(geometry, {monday, 605}),
        (DateInterval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11)}));
    // 1439 lies in the last slot, 23:45, so the hour reaches 00:45 the next day.
    EXPECT_EQ(TimeGridGestures::clickInterval(geometry, {monday, 1439}),
        (DateInterval {at(kTokyo, 2026, 6, 1, 23, 45), at(kTokyo, 2026, 6, 2, 0, 45)}))
        << "the last slot runs past midnight";
    EXPECT_FALSE(gestures.drag()) << "a click never touches the drag state";
}

TEST_F(TimeGridGesturesTest, CreateDragsSpanTheSlotsInEitherDirectionAndAcrossDays)
{
    // The press at 605 is slot 10:00 and the point at 680 floors to 11:15, so the interval ends
    // one slot later at 11:30.
    gestures.createChanged(geometry, {monday, 605}, {monday, 680});
    EXPECT_EQ(gestures.drag()->interval(), (DateInterval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11, 30)}));
    // createEnded hands back the final interval and clears the drag.
    EXPECT_EQ(gestures.createEnded(), (DateInterval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11, 30)}));
    EXPECT_FALSE(gestures.drag()) << "the preview goes before the editor is asked for";

    // Swapped press and current points give the same interval.
    gestures.createChanged(geometry, {monday, 680}, {monday, 605});
    EXPECT_EQ(gestures.drag()->interval(), (DateInterval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11, 30)}));
    // 5000 clamps to the last slot, 23:45, whose end is the next midnight.
    gestures.createChanged(geometry, {monday, 680}, {monday, 5000});
    EXPECT_EQ(gestures.drag()->interval().end, at(kTokyo, 2026, 6, 2)) << "pulled below the grid ends at 24:00";
    gestures.createEnded();

    // The point on Wednesday at 840 is 14:00, so the interval spans three days and ends at 14:15.
    gestures.createChanged(geometry, {monday, 600}, {wednesday, 840});
    EXPECT_EQ(gestures.drag()->interval(), (DateInterval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 3, 14, 15)}));
}

TEST_F(TimeGridGesturesTest, CreateKeepsItsAnchorAndIgnoresPointsWithoutSlot)
{
    // The first call sets the anchor from the press at 600, 10:00.
    gestures.createChanged(geometry, {monday, 600}, {monday, 700});
    // Another press point later in the same drag does not move the anchor.
    gestures.createChanged(geometry, {monday, 900}, {monday, 750});
    EXPECT_EQ(gestures.drag()->anchor(), at(kTokyo, 2026, 6, 1, 10));
    const auto before = gestures.drag();
    // A copy with no days, so no point maps to a slot.
    TimeGridGeometry empty = geometry;
    empty.days.clear();
    gestures.createChanged(empty, {monday, 600}, {monday, 800});
    EXPECT_EQ(gestures.drag(), before);

    // A create begun while a move is shown takes its anchor from its own press.
    gestures.setDrag(TimeGridDrag::move(id(1), {Date(0), Date(60)}));
    // 300 points down the Monday column is 05:00, the expected anchor.
    gestures.createChanged(geometry, {monday, 300}, {monday, 300});
    EXPECT_EQ(gestures.drag()->anchor(), at(kTokyo, 2026, 6, 1, 5));
}

TEST_F(TimeGridGesturesTest, CommitCallsTheMoveOnlyForChangedTimesOfTheSameEvent)
{
    const DateInterval original {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11)};
    // With no drag there is nothing to commit.
    EXPECT_FALSE(gestures.commit(id(1), original)) << "no state";

    // Moved 30 points and then back to none, so the last interval equals the original.
    gestures.moveChanged(id(1), original, {0, 30}, 100, kTokyo);
    gestures.moveChanged(id(1), original, {0, 0}, 100, kTokyo);
    EXPECT_FALSE(gestures.commit(id(1), original)) << "dragged away and back";
    EXPECT_FALSE(gestures.drag());

    gestures.resizeChanged(id(1), original, {0, 0});
    EXPECT_FALSE(gestures.commit(id(1), original)) << "a resize released without movement";
    EXPECT_FALSE(gestures.drag());

    // 600 seconds, a ten-minute event.
    const DateInterval short_ {original.start, original.start.addingTimeInterval(600)};
    gestures.resizeChanged(id(2), short_, {0, 0});
    // commit returns the drag the caller should apply.
    const auto grown = gestures.commit(id(2), short_);
    ASSERT_TRUE(grown) << "a 10-minute event released on its handle grows to 15 minutes";
    EXPECT_EQ(grown->interval().end, original.start.addingTimeInterval(900));
    EXPECT_TRUE(gestures.drag()) << "the preview stays while the move is handled";

    EXPECT_FALSE(gestures.commit(id(3), original)) << "another event's state is left alone";
    EXPECT_TRUE(gestures.drag());

    // A newer drag replaced the state while the move ran: finishing leaves it.
    gestures.moveChanged(id(4), original, {0, 60}, 100, kTokyo);
    // finishCommit clears only a drag equal to the one passed; the move for id(4) replaced it, so
    // it stays.
    gestures.finishCommit(*grown);
    EXPECT_TRUE(gestures.drag());
    // Passing the current drag clears it.
    gestures.finishCommit(*gestures.drag());
    EXPECT_FALSE(gestures.drag());

    gestures.setDrag(TimeGridDrag::create(original.start, original));
    EXPECT_FALSE(gestures.commit(id(1), original)) << "a create is no move";
    EXPECT_TRUE(gestures.drag());
}

class TimeGridLayoutTest : public testing::Test {
protected:
    QList<Date> days {at(kTokyo, 2026, 5, 31), at(kTokyo, 2026, 6, 1), at(kTokyo, 2026, 6, 2), at(kTokyo, 2026, 6, 3),
        at(kTokyo, 2026, 6, 4), at(kTokyo, 2026, 6, 5), at(kTokyo, 2026, 6, 6)};
    // The whole day is shown, so y is minutes since midnight.
    TimeGridHours hours {0, 24};

    QList<TimeGridBlock> blocksOf(const QList<DisplayedEvent> &events, double dayWidth = 100) const
    {
        return TimeGridLayout::blocks(days, events, hours, dayWidth, kTokyo);
    }
};

TEST_F(TimeGridLayoutTest, PlacesBlocksByElapsedMinutesWithAMinimumHeight)
{
    // A ten-minute item, 10:00–10:10 on Monday.
    const QList<TimeGridBlock> blocks = blocksOf({timed(1, 1000, 1010)});
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].dayIndex, 1);
    EXPECT_EQ(blocks[0].day, at(kTokyo, 2026, 6, 1));
    // Left is gutter plus one column plus 3, and width is 100 − 6, a 3-point inset on each side.
    // Ten minutes would be 10 points, so 22 is the minimum height.
    EXPECT_EQ(blocks[0].frame, QRectF(60 + 100 + 3, 600 + 2, 94, 22)) << "22 high, 2 below its start";
}

TEST_F(TimeGridLayoutTest, ColumnsShowOnlyTheirTimedOverlap)
{
    // Its end is replaced next, so it runs 23:00 Monday to 01:00 Tuesday.
    DisplayedEvent overnight = timed(1, 2300, 2359);
    overnight.primary.end = at(kTokyo, 2026, 6, 2, 1);
    // A timed item from midnight to the next midnight, not marked all-day.
    DisplayedEvent wholeDay = timed(2, 0, 0);
    wholeDay.primary.end = at(kTokyo, 2026, 6, 2);
    DisplayedEvent allDay = timed(3, 0, 0);
    allDay.primary.end = at(kTokyo, 2026, 6, 2);
    allDay.primary.isAllDay = true;
    // Zero length at 12:00.
    const DisplayedEvent instant = timed(4, 1200, 1200);

    const QList<TimeGridBlock> blocks = blocksOf({overnight, wholeDay, allDay, instant});
    QList<std::pair<int, QRectF>> placed;
    for (const TimeGridBlock &b : blocks)
        placed.append({b.layout.id() == id(1) ? 1 : b.layout.id() == id(2) ? 2 : 0, b.frame});
    ASSERT_EQ(blocks.size(), 3) << "the all-day item and the instant are not drawn; 24:00 is not the next day";
    EXPECT_EQ(blocks[0].dayIndex, 1);
    EXPECT_EQ(blocks[1].dayIndex, 1);
    EXPECT_EQ(blocks[2].dayIndex, 2);
    EXPECT_EQ(blocks[2].layout.id(), id(1));
    // Tuesday's part, 00:00–01:00, begins at 0 plus the 2-point offset.
    EXPECT_EQ(blocks[2].frame.top(), 2) << "the next day's part starts at the top";
    EXPECT_EQ(blocks[2].frame.height(), 60);
    const auto monday = std::find_if(blocks.cbegin(), blocks.cend(),
        [](const TimeGridBlock &b) { return b.layout.id() == id(1) && b.dayIndex == 1; });
    ASSERT_NE(monday, blocks.cend());
    // 1380 + 60 reaches 1440, the bottom edge.
    EXPECT_EQ(monday->frame.height(), 60) << "23:00 to the bottom edge";
}

TEST_F(TimeGridLayoutTest, LanesDivideTheColumn)
{
    // Three identical items in 150-point columns.
    const QList<TimeGridBlock> blocks = blocksOf({timed(1, 900, 1000), timed(2, 900, 1000), timed(3, 900, 1000)}, 150);
    ASSERT_EQ(blocks.size(), 3);
    const double column = 60 + 150;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // 150 / 3 = 50 points per lane, less 3 on each side, gives 44; lane i starts 3 + 50 × i
        // into the column.
        EXPECT_EQ(blocks[i].frame.width(), 44);
        EXPECT_EQ(blocks[i].frame.left() - column, 3 + 50 * i);
    }
}

TEST_F(TimeGridLayoutTest, DaylightSavingDaysPlaceByElapsedTime)
{
    const CalendarContext ny = newYork();
    const QList<Date> week = {at(ny, 2026, 3, 8)};
    // On the spring-forward day, 03:00 wall-clock is two elapsed hours after midnight.
    DisplayedEvent three = DisplayedEvent {event(id(1), id(2), id(900), at(ny, 2026, 3, 8, 3), at(ny, 2026, 3, 8, 4)), {}};
    const QList<TimeGridBlock> blocks = TimeGridLayout::blocks(week, {three}, hours, 100, ny);
    ASSERT_EQ(blocks.size(), 1);
    // 120 elapsed minutes plus the 2-point offset.
    EXPECT_EQ(blocks[0].frame.top(), 120 + 2) << "on the 23-hour day 03:00 is drawn at the 02:00 line";
}

TEST_F(TimeGridLayoutTest, PreviewShowsTheProposedTimesInTheStartColumn)
{
    const QList<DisplayedEvent> events = {timed(1, 1000, 1100)};
    const auto t = [](int d, int h, int m) { return at(kTokyo, 2026, 6, d, h, m); };

    // A 90-minute create from 10:00, so the frame is 90 high at 600 + 2.
    auto preview = TimeGridLayout::preview(days, events,
        TimeGridDrag::create(t(1, 10, 0), {t(1, 10, 0), t(1, 11, 30)}), hours, 100, kTokyo);
    ASSERT_TRUE(preview);
    // A drag with no event gets this title, the same one used below when the event is missing.
    EXPECT_EQ(preview->title, QStringLiteral("(タイトルなし)"));
    EXPECT_EQ(preview->timeText, QStringLiteral("10:00 – 11:30"));
    EXPECT_EQ(preview->frame, QRectF(60 + 100 + 3, 602, 94, 90)) << "the whole column, not the lane";

    // Only the 30 minutes from 23:30 to midnight fit above the bottom edge.
    preview = TimeGridLayout::preview(days, events, TimeGridDrag::move(id(1), {t(1, 23, 30), t(2, 0, 30)}), hours,
        100, kTokyo);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title, QStringLiteral("予定"));
    EXPECT_EQ(preview->timeText, QStringLiteral("23:30 – 0:30")) << "the real end, although the frame is cut";
    EXPECT_EQ(preview->frame.height(), 30);

    // id(9) is not among the events, so the title falls back.
    EXPECT_EQ(TimeGridLayout::preview(days, events, TimeGridDrag::resize(id(9), {t(1, 9, 0), t(1, 10, 0)}), hours, 100,
                  kTokyo)->title,
        QStringLiteral("(タイトルなし)"))
        << "an event that is gone";
    // A start one week later lies outside the shown days.
    EXPECT_FALSE(TimeGridLayout::preview(days, events, TimeGridDrag::move(id(1), {t(8, 9, 0), t(8, 10, 0)}), hours,
        100, kTokyo))
        << "a start outside the shown days has no preview";
    EXPECT_FALSE(TimeGridLayout::preview(days, events, std::nullopt, hours, 100, kTokyo));
}

TEST_F(TimeGridLayoutTest, NowLineOnlyInTodaysColumnWithinTheShownHours)
{
    // Office hours 08–20, so y is minutes since 08:00.
    const TimeGridHours office {8, 20};
    const auto now = [](int h, int m) { return at(kTokyo, 2026, 6, 2, h, m); };
    // 10:30 on Tuesday, column index 2.
    const auto line = TimeGridLayout::nowIndicator(days, now(10, 30), office, 100, kTokyo);
    ASSERT_TRUE(line);
    // x = 60 + 2 × 100, y = 150 minutes after 08:00, full column width, 2 points high.
    EXPECT_EQ(line->line, QRectF(60 + 200, 150, 100, 2));
    // A 7 × 7 dot shifted 3 left and 2.5 up, so its centre at 151 matches the line's centre at 150
    // + 1.
    EXPECT_EQ(line->dot, QRectF(60 + 200 - 3, 147.5, 7, 7));
    // 08:00 counts and 20:00 does not, so the shown hours are half-open.
    EXPECT_TRUE(TimeGridLayout::nowIndicator(days, now(8, 0), office, 100, kTokyo));
    EXPECT_FALSE(TimeGridLayout::nowIndicator(days, now(20, 0), office, 100, kTokyo));
    EXPECT_FALSE(TimeGridLayout::nowIndicator(days, now(7, 59), office, 100, kTokyo));
    EXPECT_FALSE(TimeGridLayout::nowIndicator(days, at(kTokyo, 2026, 6, 9, 10), hours, 100, kTokyo))
        << "another week";
}

} // namespace
