/*
 * Tests that EventDerivations::report turns calendar events into a TimeReport, and that
 * weeklyMinutes sums one tag over a Sunday-first week. The report covers a total, focus minutes,
 * per-tag rows, per-day-and-tag rows and a percent change against an earlier span. Each test
 * builds events with the timed helper over a small tag list, usually in the Tokyo calendar. It
 * then runs them through report or weeklyMinutes and checks minutes, row order, row ids and which
 * events are counted. The New York and Azores calendars cover days that are 23 or 25 hours long
 * and a midnight that occurs twice.
 */
#include "CalendarFixtures.h"

#include "Stores/EventDerivations.h"

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

// Two calendars, so copies of one event can sit in different calendars; most events default to
// kCalA.
const QUuid kCalA = id(11), kCalB = id(12);
// kUnknownTag is never put in reportTags, so events carrying it refer to a tag the report cannot
// resolve.
const QUuid kWorkTag = id(601), kMeetingTag = id(602), kOtherTag = id(603), kUnknownTag = id(699);

// The tags are listed out of sortOrder (3, 1, 2), so any ordering the report shows must come from
// sortOrder and not list position. The meeting name is padded with an ideographic space in front
// and an ASCII space behind, to check that surrounding spaces are ignored when a meeting tag is
// recognised.
QList<Tag> reportTags()
{
    return {tag(kOtherTag, QStringLiteral("その他"), 3), tag(kWorkTag, QStringLiteral("作業"), 1),
        tag(kMeetingTag, QStringLiteral("\u3000会議 "), 2)};
}

// Builds a plain timed event through the event fixture, with ids derived from n, then sets the
// tag. The tag defaults to none and the calendar to kCalA.
CalendarEvent timed(int n, Date start, Date end, std::optional<QUuid> tagID = std::nullopt, QUuid calendarID = kCalA)
{
    CalendarEvent e = event(id(n), id(1000 + n), calendarID, start, end);
    e.tagID = tagID;
    return e;
}

// Turns daily rows into (local date, minutes) pairs. It also checks that each row's day is exactly
// local midnight, so a row keyed at any other instant fails here.
QList<std::pair<QDate, qint64>> dailyOf(const TimeReport &report, const CalendarContext &calendar)
{
    QList<std::pair<QDate, qint64>> days;
    for (const DailyTagTotal &row : report.dailyTotals) {
        EXPECT_EQ(calendar.localDateTime(row.day).time(), QTime(0, 0));
        days.append({calendar.localDay(row.day), row.minutes});
    }
    return days;
}

// With no events the report equals a default TimeReport, with no rows and no change percent, and
// weeklyMinutes returns zero.
TEST(TimeReport, EmptyInputGivesAnEmptyReport)
{
    const CalendarContext calendar = tokyo();
    const DateInterval week {at(calendar, 2025, 3, 9), at(calendar, 2025, 3, 16)};
    EXPECT_EQ(EventDerivations::report({}, week, reportTags(), calendar), TimeReport());
    EXPECT_EQ(EventDerivations::weeklyMinutes(kWorkTag, at(calendar, 2025, 3, 12), {}, calendar), 0);
}

// One two-hour busy event on the 10th is changed one way per case; the case gives the expected
// total and focus minutes.
TEST(TimeReport, OnlyBusyTimedEventsAndCompletedTasksCount)
{
    const CalendarContext calendar = tokyo();
    const DateInterval day {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)};
    const Date nine = at(calendar, 2025, 3, 10, 9), eleven = at(calendar, 2025, 3, 10, 11);
    struct Case {
        const char *name;
        std::function<void(CalendarEvent &)> change;
        qint64 total;
        qint64 focus;
    };
    // Free, all-day, generated busy-block and open-task events add nothing. A completed task
    // counts toward the total (120) but never toward focus. A 59-second event truncates to 0
    // minutes and so leaves no rows. An event whose end is before its start also counts as
    // nothing.
    const Case cases[] = {
        {"busyEvent", [](CalendarEvent &) {}, 120, 120},
        {"free", [](CalendarEvent &e) { e.availability = Availability::free; }, 0, 0},
        {"allDay", [](CalendarEvent &e) { e.isAllDay = true; }, 0, 0},
        {"busyBlock", [](CalendarEvent &e) { e.isGeneratedBusyBlock = true; }, 0, 0},
        {"openTask", [](CalendarEvent &e) { e.kind = EventKind::task; }, 0, 0},
        {"completedTaskIsNeverFocus",
            [](CalendarEvent &e) {
                e.kind = EventKind::task;
                e.isCompleted = true;
            },
            120, 0},
        {"fiftyNineSeconds", [&](CalendarEvent &e) { e.end = e.start.addingTimeInterval(59); }, 0, 0},
        {"endBeforeStart", [&](CalendarEvent &e) { std::swap(e.start, e.end); }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEvent e = timed(1, nine, eleven, kWorkTag);
        c.change(e);
        const TimeReport report = EventDerivations::report({e}, day, reportTags(), calendar);
        EXPECT_EQ(report.totalMinutes, c.total);
        EXPECT_EQ(report.focusMinutes, c.focus);
        // Whenever the total is positive it must appear as exactly one tag row and one day row; at
        // zero both lists must be empty, so no zero-minute rows are kept.
        if (c.total > 0) {
            ASSERT_EQ(report.tagTotals.size(), 1);
            EXPECT_EQ(report.tagTotals[0].minutes, c.total);
            ASSERT_EQ(report.dailyTotals.size(), 1);
            EXPECT_EQ(report.dailyTotals[0].minutes, c.total);
        } else {
            EXPECT_TRUE(report.tagTotals.isEmpty());
            EXPECT_TRUE(report.dailyTotals.isEmpty());
        }
    }
}

// An untagged event is split at each local midnight, and each day's share is truncated to whole
// minutes separately. The total is truncated once over the whole event, so the daily sums can be
// less than the total.
TEST(TimeReport, DailyTotalsSplitAtMidnightAndTruncateEachDay)
{
    struct Case {
        const char *name;
        CalendarContext calendar;
        QDateTime start, end;
        qint64 total;
        QList<std::pair<QDate, qint64>> daily;
        // A negative shift moves the start just before midnight, into the previous day.
        double startShift = 0; // seconds added to the start
    };
    const CalendarContext t = tokyo(), ny = newYork();
    const CalendarContext azores = CalendarContext::make("Atlantic/Azores", QStringLiteral("pt_PT"));
    // Examples: 23:30 to 00:45 gives 30 on the 10th and 45 on the 11th. With 30 extra seconds the
    // shares are 29.5 and 45.5, kept as 29 and 45, while the total of 75 minutes stays 75. In the
    // hair-before-midnight case, 0.4 ms falls on the 10th and truncates to nothing, so only the
    // 11th shows. New York 01:00 to 04:00 on 9 March is two real hours (120). From 22:00 on the
    // 8th to 02:00 on the 10th gives 120 + 1380 (a 23-hour day) + 120 = 1620. The 25-hour day of 2
    // November gives 1500.
    const Case cases[] = {
        {"acrossMidnight", t, QDateTime(QDate(2025, 3, 10), QTime(23, 30), t.timeZone),
            QDateTime(QDate(2025, 3, 11), QTime(0, 45), t.timeZone), 75,
            {{QDate(2025, 3, 10), 30}, {QDate(2025, 3, 11), 45}}},
        {"startingAHairBeforeMidnight", t, QDateTime(QDate(2025, 3, 11), QTime(0, 0), t.timeZone),
            QDateTime(QDate(2025, 3, 11), QTime(1, 0), t.timeZone), 60, {{QDate(2025, 3, 11), 60}}, -0.0004},
        {"halfMinutesLostPerDay", t, QDateTime(QDate(2025, 3, 10), QTime(23, 30, 30), t.timeZone),
            QDateTime(QDate(2025, 3, 11), QTime(0, 45, 30), t.timeZone), 75,
            {{QDate(2025, 3, 10), 29}, {QDate(2025, 3, 11), 45}}},
        {"springForwardNight", ny, QDateTime(QDate(2025, 3, 9), QTime(1, 0), ny.timeZone),
            QDateTime(QDate(2025, 3, 9), QTime(4, 0), ny.timeZone), 120, {{QDate(2025, 3, 9), 120}}},
        {"overTheShortDay", ny, QDateTime(QDate(2025, 3, 8), QTime(22, 0), ny.timeZone),
            QDateTime(QDate(2025, 3, 10), QTime(2, 0), ny.timeZone), 1620,
            {{QDate(2025, 3, 8), 120}, {QDate(2025, 3, 9), 1380}, {QDate(2025, 3, 10), 120}}},
        {"overTheLongDay", ny, QDateTime(QDate(2025, 11, 2), QTime(0, 0), ny.timeZone),
            QDateTime(QDate(2025, 11, 3), QTime(0, 0), ny.timeZone), 1500, {{QDate(2025, 11, 2), 1500}}},
        // Clocks go back from 01:00 to 00:00: the day starts at the first midnight (00:00 UTC).
        {"firstOfTwoMidnightHours", azores, QDateTime(QDate(2025, 10, 26), QTime(0, 10), Qt::UTC),
            QDateTime(QDate(2025, 10, 26), QTime(0, 50), Qt::UTC), 40, {{QDate(2025, 10, 26), 40}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Date start = Date::fromQDateTime(c.start).addingTimeInterval(c.startShift),
                   end = Date::fromQDateTime(c.end);
        // The span runs from the local midnight before the start day to two days past the end, so
        // every event lies wholly inside and no clipping affects the numbers.
        const DateInterval span {
            at(c.calendar, c.start.date().year(), c.start.date().month(), c.start.date().day() - 1),
            end.addingTimeInterval(86400 * 2)};
        const TimeReport report = EventDerivations::report({timed(1, start, end)}, span, {}, c.calendar);
        EXPECT_EQ(report.totalMinutes, c.total);
        ASSERT_EQ(report.tagTotals.size(), 1);
        EXPECT_EQ(report.tagTotals[0].minutes, c.total);
        EXPECT_EQ(dailyOf(report, c.calendar), c.daily);
    }
}

// Only the part of an event inside [start, end) of the interval is counted.
TEST(TimeReport, EventsCountOnlyTheirPartInsideTheInterval)
{
    const CalendarContext calendar = tokyo();
    const DateInterval day {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)};
    // Total: 60 + 30 + 50 s + 0 = 90.83 minutes, which truncates to 90. Event 4 starts exactly at
    // the interval's end, so it contributes nothing.
    const QList<CalendarEvent> events = {
        timed(1, at(calendar, 2025, 3, 9, 23), at(calendar, 2025, 3, 10, 1)), // 60 inside
        timed(2, at(calendar, 2025, 3, 10, 23, 30), at(calendar, 2025, 3, 11, 2)), // 30 inside
        timed(3, at(calendar, 2025, 3, 9, 20), at(calendar, 2025, 3, 10, 0, 0, 50)), // 50 seconds inside
        timed(4, at(calendar, 2025, 3, 11), at(calendar, 2025, 3, 11, 1)), // touches the end
    };
    const TimeReport report = EventDerivations::report(events, day, {}, calendar);
    EXPECT_EQ(report.totalMinutes, 90);
    // All three clipped events last at least an hour as wholes (2 h, 2.5 h and just over 4 h), so
    // all of their clipped minutes count as focus, even event 3's 50 seconds.
    EXPECT_EQ(report.focusMinutes, 90) << "length is judged on the whole event, minutes on the clipped part";
}

// Events sharing a groupID, or sharing an externalUID, are counted once. A generated busy block
// copied from one of them counts not at all.
TEST(TimeReport, CopiesAndDuplicatesCountOnceWithThePrimaryTag)
{
    const CalendarContext calendar = tokyo();
    const DateInterval day {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)};
    const Date nine = at(calendar, 2025, 3, 10, 9), ten = at(calendar, 2025, 3, 10, 10);

    CalendarEvent copyA = timed(1, nine, ten, kWorkTag, kCalA);
    CalendarEvent copyB = timed(2, nine, ten, kOtherTag, kCalB);
    // copyB becomes a copy of copyA in another calendar and carries a different tag; only copyA's
    // tag shows up in the rows.
    copyB.groupID = copyA.groupID;
    CalendarEvent block = busyBlockOf(copyA, id(3), id(13));
    CalendarEvent invitationA = timed(4, nine, ten, kMeetingTag, kCalA);
    CalendarEvent invitationB = timed(5, nine, ten, std::nullopt, kCalB);
    // The two invitations are the same event seen in both calendars; only invitationA has a tag.
    invitationA.externalUID = invitationB.externalUID = QStringLiteral("invite@example.com");

    const TimeReport report
        = EventDerivations::report({block, copyA, copyB, invitationA, invitationB}, day, reportTags(), calendar);
    // One hour for the grouped copies plus one hour for the invitation gives 120, and the block
    // adds nothing.
    EXPECT_EQ(report.totalMinutes, 120);
    ASSERT_EQ(report.tagTotals.size(), 2);
    // Both rows have 60 minutes, so sortOrder decides: work (1) before meeting (2).
    EXPECT_EQ(report.tagTotals[0].tag->id, kWorkTag);
    EXPECT_EQ(report.tagTotals[1].tag->id, kMeetingTag);
    // weeklyMinutes applies the same deduplication, so kOtherTag, carried only by copyB, gets 0.
    EXPECT_EQ(EventDerivations::weeklyMinutes(kWorkTag, nine, {copyA, copyB, block}, calendar), 60);
    EXPECT_EQ(EventDerivations::weeklyMinutes(kOtherTag, nine, {copyA, copyB, block}, calendar), 0);
}

// Focus minutes need an event of at least 60 minutes whose tag is not a meeting tag.
TEST(TimeReport, FocusTimeExcludesShortEventsAndMeetingTags)
{
    const CalendarContext calendar = tokyo();
    const DateInterval day {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11)};
    QList<Tag> tags = reportTags();
    // Tag 604's name is the meeting name with a space inside it, which must not count as a
    // meeting.
    tags.append(tag(id(604), QStringLiteral("会 議"), 9));
    tags.append(tag(id(605), QStringLiteral("ＭＴＧ"), 9));
    struct Case {
        const char *name;
        int startHour, startMinute, endHour, endMinute;
        std::optional<QUuid> tagID;
        qint64 focus;
    };
    // 60 minutes exactly is enough and 59 is not. The padded meeting name is still a meeting once
    // trimmed. An internal space, a non-meeting tag or an unresolvable tag id all leave the event
    // as focus time.
    const Case cases[] = {
        {"twoHoursUntagged", 9, 0, 11, 0, std::nullopt, 120},
        {"exactlyOneHour", 9, 0, 10, 0, std::nullopt, 60},
        {"fiftyNineMinutes", 9, 0, 9, 59, std::nullopt, 0},
        {"meetingTagWithSpacesAround", 9, 0, 11, 0, kMeetingTag, 0},
        {"nameSplitBySpaceIsNoMeeting", 9, 0, 11, 0, id(604), 120},
        {"otherTag", 9, 0, 11, 0, kWorkTag, 120},
        {"unknownTag", 9, 0, 11, 0, kUnknownTag, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CalendarEvent e = timed(1, at(calendar, 2025, 3, 10, c.startHour, c.startMinute),
            at(calendar, 2025, 3, 10, c.endHour, c.endMinute), c.tagID);
        EXPECT_EQ(EventDerivations::report({e}, day, tags, calendar).focusMinutes, c.focus);
    }

    // A meeting tag is recognised whatever its case and width; here in the width-folded form.
    const QList<Tag> fullWidth = {tag(kMeetingTag, QStringLiteral("会議"), 0)};
    const CalendarEvent meeting = timed(1, at(calendar, 2025, 3, 10, 9), at(calendar, 2025, 3, 10, 11), kMeetingTag);
    EXPECT_EQ(EventDerivations::report({meeting}, day, fullWidth, calendar).focusMinutes, 0);
}

// Tag rows are ordered by minutes (descending), then by tag sortOrder, then by position in the tag
// list; rows without a tag come last.
TEST(TimeReport, RowsAreOrderedByMinutesThenTagOrder)
{
    const CalendarContext calendar = tokyo();
    const DateInterval twoDays {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 12)};
    const auto on = [&](int n, int day, int hour, int minutes, std::optional<QUuid> tagID) {
        const Date start = at(calendar, 2025, 3, day, hour);
        return timed(n, start, start.addingTimeInterval(minutes * 60.0), tagID);
    };
    QList<Tag> tags = reportTags();
    // Same sortOrder as the work tag but appended later, so it must sort after work when their
    // minutes tie.
    tags.append(tag(id(604), QStringLiteral("同順"), 1)); // same sortOrder as the work tag, later in the list
    const QList<CalendarEvent> events = {
        on(1, 11, 9, 30, std::nullopt),
        on(2, 11, 10, 30, kOtherTag),
        on(3, 11, 11, 30, kUnknownTag),
        on(4, 10, 9, 30, kWorkTag),
        on(5, 11, 12, 30, id(604)),
        on(6, 10, 10, 60, kMeetingTag),
    };
    const TimeReport report = EventDerivations::report(events, twoDays, tags, calendar);

    QStringList tagRows;
    for (const TagTotal &row : report.tagTotals)
        tagRows.append(row.id() + u':' + QString::number(row.minutes));
    const QString work = UuidText::upper(kWorkTag), other = UuidText::upper(kOtherTag),
                  meeting = UuidText::upper(kMeetingTag), same = UuidText::upper(id(604));
    // Meeting leads with 60. The 30-minute rows follow as work (order 1), same (order 1, later in
    // the list), other (order 3), and then two untagged rows. One comes from an event with no tag
    // and one from kUnknownTag; they stay separate rows.
    EXPECT_EQ(tagRows,
        QStringList({meeting + QStringLiteral(":60"), work + QStringLiteral(":30"), same + QStringLiteral(":30"),
            other + QStringLiteral(":30"), QStringLiteral("untagged:30"), QStringLiteral("untagged:30")}));
    EXPECT_FALSE(report.tagTotals[4].tag);
    EXPECT_FALSE(report.tagTotals[5].tag) << "an unknown tag id has no tag either, in a row of its own";

    QStringList dayRows;
    for (const DailyTagTotal &row : report.dailyTotals)
        dayRows.append(row.id());
    // Day rows are ordered by day and then by tag order, not by minutes, so work (30) precedes
    // meeting (60) on the 10th. A day row's id is the day start's Date value written with one
    // decimal, a dash, and then the uppercase tag id or "untagged".
    const QString day10 = QStringLiteral("763225200.0-"), day11 = QStringLiteral("763311600.0-");
    EXPECT_EQ(dayRows,
        QStringList({day10 + work, day10 + meeting, day11 + same, day11 + other, day11 + QStringLiteral("untagged"),
            day11 + QStringLiteral("untagged")}));

    // Day starts with few significant digits are still written out in full.
    const struct {
        double seconds;
        const char *text;
    } days[] = {{720'000'000.0, "720000000.0"}, {-34'560'000.0, "-34560000.0"}, {1'000'000'000.5, "1000000000.5"}};
    for (const auto &day : days) {
        SCOPED_TRACE(day.text);
        EXPECT_EQ(DailyTagTotal({Date(day.seconds), std::nullopt, 1}).id(),
            QString::fromLatin1(day.text) + QStringLiteral("-untagged"));
    }
}

// changePercent compares with the previous calendar month when the interval is a month, with the
// previous week when it is a week, and otherwise with the seven days before the start. It is null
// when the earlier span has no minutes.
TEST(TimeReport, ComparesWithThePreviousMonthOrWeek)
{
    for (const CalendarContext &calendar : {tokyo(), newYork()}) {
        SCOPED_TRACE(calendar.timeZone.id().toStdString());
        const auto hours = [&](int n, int month, int day, int count) {
            const Date start = at(calendar, 2025, month, day, 9);
            return timed(n, start, start.addingTimeInterval(count * 3600.0));
        };
        const QList<CalendarEvent> events = {
            hours(1, 1, 31, 5), // before February
            hours(2, 2, 1, 1), // first day of February
            hours(3, 2, 28, 1), // last day of February
            hours(4, 3, 2, 1), // first week of March (Sunday the 2nd)
            hours(5, 3, 8, 2), // Saturday the 8th
            hours(6, 3, 9, 3), // Sunday the 9th, the spring change in New York
            hours(7, 3, 12, 2), // Wednesday the 12th
        };
        struct Case {
            const char *name;
            DateInterval interval;
            std::optional<double> change;
        };
        // Worked: March has 480 against 120, so (480 − 120) / 120 × 100 = 300. The week of the 9th
        // (events 6 and 7) has 300 against 180 from events 4 and 5. The 10th to 13th has 120
        // against 300 from the 3rd to 10th, giving −60. February has 120 against January's 300,
        // giving −60. The 24 January span finds nothing from the 17th to the 24th, so the result
        // is null. The 8th to 9th February has 0 against 60, giving −100.
        const Case cases[] = {
            // March: 1 + 2 + 3 + 2 hours = 480 minutes against February's 120.
            {"calendarMonth", {at(calendar, 2025, 3, 1), at(calendar, 2025, 4, 1)}, 300.0},
            // Week of the 9th: 300 minutes against the week of the 2nd (180).
            {"week", {at(calendar, 2025, 3, 9), at(calendar, 2025, 3, 16)}, (300.0 - 180.0) / 180.0 * 100.0},
            // A custom span compares with the seven days before its start (the 3rd to the 10th: 300).
            {"customSpan", {at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 13)}, (120.0 - 300.0) / 300.0 * 100.0},
            // February against January's 31st-of-month month before: 120 against 300.
            {"february", {at(calendar, 2025, 2, 1), at(calendar, 2025, 3, 1)}, -60.0},
            // Nothing in the week before the 24th of January.
            {"emptyPrevious", {at(calendar, 2025, 1, 24), at(calendar, 2025, 2, 2)}, std::nullopt},
            // Nothing now, 60 minutes in the week before.
            {"nothingNow", {at(calendar, 2025, 2, 8), at(calendar, 2025, 2, 9)}, -100.0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const TimeReport report = EventDerivations::report(events, c.interval, {}, calendar);
            ASSERT_EQ(report.changePercent.has_value(), c.change.has_value());
            if (c.change) {
                EXPECT_DOUBLE_EQ(*report.changePercent, *c.change);
            }
        }
    }
}

// weeklyMinutes finds the Sunday-first week holding the given instant and sums one tag's minutes
// inside it.
TEST(TimeReport, WeeklyMinutesCountTheSundayFirstWeek)
{
    for (const CalendarContext &calendar : {tokyo(), newYork()}) {
        SCOPED_TRACE(calendar.timeZone.id().toStdString());
        const auto hour = [&](int n, int day, int hourOfDay, std::optional<QUuid> tagID = kWorkTag) {
            return timed(n, at(calendar, 2025, 3, day, hourOfDay), at(calendar, 2025, 3, day, hourOfDay + 1), tagID);
        };
        const QList<CalendarEvent> events = {
            hour(1, 8, 23), // the Saturday before
            hour(2, 9, 0), // Sunday, first hour of the week (the spring change in New York)
            hour(3, 12, 9), //
            hour(4, 12, 11, kOtherTag), // another tag
            hour(5, 15, 22), // Saturday, last hours of the week
            hour(6, 16, 0), // the following Sunday
        };
        const Date saturday = at(calendar, 2025, 3, 15, 12);
        // The week of Saturday 15 March runs from the 9th to the 16th. kWorkTag gets events 2, 3
        // and 5 (180 minutes); the Saturday before and the following Sunday fall outside.
        // kOtherTag gets its single hour, and an unknown tag gets 0.
        EXPECT_EQ(EventDerivations::weeklyMinutes(kWorkTag, saturday, events, calendar), 180);
        EXPECT_EQ(EventDerivations::weeklyMinutes(kOtherTag, saturday, events, calendar), 60);
        EXPECT_EQ(EventDerivations::weeklyMinutes(kUnknownTag, saturday, events, calendar), 0);
    }
}

} // namespace
