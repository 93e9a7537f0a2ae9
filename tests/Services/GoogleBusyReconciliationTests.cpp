/*
 * Table-driven tests for the busy-time functions. fullyCovered tells whether busy events cover a
 * period with no gap. reconciledBusyIntervals turns each period into either the events that cover
 * it or one whole-period interval whose ID comes from busyPeriodID. freeBusyInterval parses
 * Google's start and end text, clips it to a requested interval and throws on values it cannot
 * accept. Times are written as hours after kTen through at, and every event belongs to calendar
 * id(10).
 */
#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarDTO.h"
#include "Google/StableUUID.h"
#include "Services/GoogleBusyReconciliation.h"

#include "GoogleSyncTestData.h"

#include <gtest/gtest.h>

using namespace GoogleBusyReconciliation;
using GoogleSyncTestData::storedEvent;
using Fixtures::id;

namespace {

constexpr double kHour = 3600;
const Date kTen(736'000'000);

Date at(double hoursAfterTen)
{
    // Hours become seconds from kTen, so at(1.5) is kTen plus 5400 seconds and at(-0.5) is 1800
    // seconds before it.
    return kTen.addingTimeInterval(hoursAfterTen * kHour);
}

CalendarEvent busyEvent(int n, double from, double to, std::optional<QUuid> group = {}, Availability availability = Availability::busy)
{
    // Event n has Google id g<n>, which is what the excluded provider IDs name; its group defaults
    // to its own id.
    CalendarEvent event = storedEvent(id(n), id(10), QStringLiteral("g%1").arg(n));
    event.start = at(from);
    event.end = at(to);
    event.groupID = group.value_or(id(n));
    event.availability = availability;
    return event;
}

} // namespace

TEST(GoogleBusyReconciliation, CoverageNeedsBusyEventsWithoutAGap)
{
    // The period is the two hours from kTen to at(2).
    const DateInterval period{at(0), at(2)};
    struct Case {
        const char *name;
        QList<CalendarEvent> events;
        bool covered;
    };
    // Events that only touch the period's bounds do not cover it, events that touch each other
    // chain, any gap fails, input order does not matter, and an event that ends before it starts
    // covers nothing.
    const Case cases[] = {
        {"nothing", {}, false},
        {"touching at the bounds only", {busyEvent(1, -1, 0), busyEvent(2, 2, 3)}, false},
        {"two touching events", {busyEvent(1, -0.5, 1), busyEvent(2, 1, 2.5)}, true},
        {"a gap", {busyEvent(1, 0, 1), busyEvent(2, 1.25, 2)}, false},
        {"unsorted with a long one", {busyEvent(2, 1, 1.5), busyEvent(1, 0, 3)}, true},
        {"ends before it starts", {busyEvent(1, 3, -1)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fullyCovered(period, c.events), c.covered);
    }
    // An empty period with no events does not count as covered.
    EXPECT_FALSE(fullyCovered({at(1), at(1)}, {}));
}

TEST(GoogleBusyReconciliation, CoveredPeriodsAreTheirEventsOthersArePeriods)
{
    const QUuid calendar = id(10);
    const QUuid edited = id(50);
    const DateInterval period{at(0), at(2)};
    // A period that is not fully covered is reported as this single interval, with an ID derived
    // from the calendar and the period.
    const CalendarBusyInterval wholePeriod{busyPeriodID(calendar, period), calendar, period};
    struct Case {
        const char *name;
        QList<DateInterval> periods;
        QList<CalendarEvent> events;
        QSet<QString> excludedProviderIDs;
        QList<CalendarBusyInterval> expected;
    };
    // Covering events are reported with their own unclipped bounds. Events of the edited group and
    // events with an excluded Google ID still cover a period but are left out, so a covered period
    // can report nothing. Free events do not cover.
    const Case cases[] = {
        {"no periods", {}, {busyEvent(1, 0, 2)}, {}, {}},
        {"covered by two events, unclipped",
         {period},
         {busyEvent(1, -0.5, 1), busyEvent(2, 1, 2.5)},
         {},
         {{id(1), calendar, {at(-0.5), at(1)}}, {id(2), calendar, {at(1), at(2.5)}}}},
        {"a gap reports the period", {period}, {busyEvent(1, 0, 1), busyEvent(2, 1.25, 2)}, {}, {wholePeriod}},
        {"only the edited group", {period}, {busyEvent(1, 0, 2, edited)}, {}, {}},
        {"a free event closes no gap",
         {period},
         {busyEvent(1, 0, 1), busyEvent(2, 1, 2, {}, Availability::free)},
         {},
         {wholePeriod}},
        {"an excluded Google id covers but is not reported", {period}, {busyEvent(3, 0, 2)}, {"g3"}, {}},
        {"one event over two periods is reported once",
         {{at(0), at(1)}, {at(1.5), at(2)}},
         {busyEvent(1, 0, 2)},
         {},
         {{id(1), calendar, {at(0), at(2)}}}},
        {"touching only at the bound", {period}, {busyEvent(1, -1, 0)}, {}, {wholePeriod}},
        {"equal periods give equal intervals", {period, period}, {}, {}, {wholePeriod, wholePeriod}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reconciledBusyIntervals(c.periods, c.events, calendar, edited, c.excludedProviderIDs), c.expected);
    }
}

TEST(GoogleBusyReconciliation, PeriodIdentifierComesFromItsBoundsInSecondsSince1970)
{
    const DateInterval period{Date::fromSecondsSince1970(90), Date::fromSecondsSince1970(150.5)};
    // The bounds 90 and 150.5 seconds are written with one decimal, and the name
    // freebusy:90.0:150.5 is hashed under the calendar ID.
    EXPECT_EQ(busyPeriodID(id(10), period), stableUUID(id(10), QStringLiteral("freebusy:90.0:150.5")));
    EXPECT_EQ(busyPeriodID(id(10), period), busyPeriodID(id(10), period));
    EXPECT_NE(busyPeriodID(id(10), period), busyPeriodID(id(11), period));
}

TEST(GoogleBusyReconciliation, PeriodsAreParsedAndClipped)
{
    // 10:00 to 12:00 Tokyo time.
    const DateInterval interval{Date::fromSecondsSince1970(1714525200), Date::fromSecondsSince1970(1714532400)};
    struct Case {
        const char *name;
        const char *start;
        const char *end;
        std::optional<DateInterval> expected;
    };
    // 09:00 to 11:00 Tokyo is clipped to 10:00 to 11:00. 23:00Z to 01:00Z ends exactly at 10:00
    // Tokyo, so nothing is left. 01:30:00.500Z is 1714525200 plus 1800.5 seconds.
    const Case cases[] = {
        {"clipped at the start", "2024-05-01T09:00:00+09:00", "2024-05-01T11:00:00+09:00",
         DateInterval{interval.start, interval.start.addingTimeInterval(kHour)}},
        {"ends where the interval starts", "2024-04-30T23:00:00Z", "2024-05-01T01:00:00Z", std::nullopt},
        {"with a fraction", "2024-05-01T01:30:00.500Z", "2024-05-01T02:00:00Z",
         DateInterval{Date::fromSecondsSince1970(1714527000.5), Date::fromSecondsSince1970(1714528800)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(freeBusyInterval({QString::fromUtf8(c.start), QString::fromUtf8(c.end)}, interval), c.expected);
    }
    // Equal start and end, date-only values and text that is not a time each throw invalidResponse
    // instead of returning nullopt.
    for (const auto &[start, end] : {std::pair{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
                                     std::pair{"2024-05-01", "2024-05-02"}, std::pair{"yesterday", "2024-05-01T10:00:00Z"}}) {
        SCOPED_TRACE(start);
        try {
            freeBusyInterval({QString::fromUtf8(start), QString::fromUtf8(end)}, interval);
            ADD_FAILURE() << "accepted";
        } catch (const GoogleCalendarAPIError &error) {
            EXPECT_EQ(error.kind(), GoogleCalendarAPIError::Kind::invalidResponse);
        }
    }
}
