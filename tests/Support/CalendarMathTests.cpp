/*
 * Tests that CalendarMath computes weeks, month grids, day starts and calendar arithmetic in a
 * CalendarContext's time zone. Weeks always start on Sunday. A day starts at its first local
 * midnight, or at the first existing time when midnight is skipped. Adding days keeps the
 * wall-clock time across daylight-saving changes, moving past a gap by its length. Results are
 * checked in Tokyo, New York, Berlin, Havana, the Azores and Santiago, and with an invalid zone,
 * where every operation yields nothing.
 */
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

#include <gtest/gtest.h>

namespace {

struct Zone {
    const char *name;
    QByteArray id;
};
const Zone kZones[] = {{"Tokyo", "Asia/Tokyo"}, {"NewYork", "America/New_York"}, {"Berlin", "Europe/Berlin"}};

// Maps day starts to local dates, failing the test if any of them is not exactly local midnight.
QList<QDate> localDays(const QList<Date> &days, const CalendarContext &calendar)
{
    QList<QDate> out;
    for (const Date &day : days) {
        EXPECT_EQ(calendar.localDateTime(day).time(), QTime(0, 0));
        out.append(calendar.localDay(day));
    }
    return out;
}

// Both a Sunday and the following Saturday at 23:59:59 must yield the same seven days, Sunday the
// 9th to Saturday the 15th.
TEST(CalendarMath, WeekStartsOnSundayWhateverTheFirstWeekday)
{
    for (const Zone &zone : kZones) {
        SCOPED_TRACE(zone.name);
        // The locale's first weekday is given as both 1 and 2, and neither may change the Sunday
        // start.
        for (int firstWeekday : {1, 2}) {
            const auto calendar = CalendarContext::make(zone.id, QStringLiteral("ja_JP"), firstWeekday);
            // The week of the spring change in New York and Berlin.
            const QList<QDate> expected = {QDate(2025, 3, 9), QDate(2025, 3, 10), QDate(2025, 3, 11),
                QDate(2025, 3, 12), QDate(2025, 3, 13), QDate(2025, 3, 14), QDate(2025, 3, 15)};
            EXPECT_EQ(
                localDays(CalendarMath::daysInWeek(calendar.date(QDate(2025, 3, 9), QTime(0, 0)), calendar), calendar),
                expected)
                << "a Sunday starts its own week";
            EXPECT_EQ(
                localDays(
                    CalendarMath::daysInWeek(calendar.date(QDate(2025, 3, 15), QTime(23, 59, 59)), calendar), calendar),
                expected)
                << "a Saturday belongs to the Sunday before";
        }
    }
}

TEST(CalendarMath, WeekAcrossDaylightSavingHasTheRealDayStarts)
{
    const auto calendar = CalendarContext::make("America/New_York", QStringLiteral("en_US"));
    const QList<Date> days = CalendarMath::daysInWeek(calendar.date(QDate(2025, 3, 12), QTime(12, 0)), calendar);
    ASSERT_EQ(days.size(), 7);
    // In New York, 9 March is the spring change, so Sunday's start and Monday's start lie 23 hours
    // apart, while later days are 24 hours apart.
    EXPECT_EQ(days[1].timeIntervalSince(days[0]), 23 * 3600.0);
    EXPECT_EQ(days[2].timeIntervalSince(days[1]), 24 * 3600.0);
}

// monthGrid always returns 42 cells (six Sunday-first weeks); cells outside the month are empty.
TEST(CalendarMath, MonthGridHasSixSundayFirstWeeks)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"), 2);
    struct Case {
        const char *name;
        QDate anyDay;
        int firstCell;
        int days;
    };
    const Case cases[] = {
        {"february2026StartsOnSunday", QDate(2026, 2, 17), 0, 28},
        {"november2025StartsOnSaturday", QDate(2025, 11, 30), 6, 30},
        {"august2026NeedsAllSixRows", QDate(2026, 8, 1), 6, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = CalendarMath::monthGrid(calendar.date(c.anyDay, QTime(13, 0)), calendar);
        ASSERT_EQ(cells.size(), 42);
        for (int i = 0; i < 42; ++i) {
            // Cell i shows day i − firstCell + 1. For November 2025 (firstCell 6), cell 6 is day 1
            // and cell 35 is day 30. For August 2026, day 31 falls in cell 36, in the sixth row.
            const int dayOfMonth = i - c.firstCell + 1;
            if (dayOfMonth >= 1 && dayOfMonth <= c.days) {
                ASSERT_TRUE(cells[i]) << i;
                EXPECT_EQ(*cells[i], calendar.date(QDate(c.anyDay.year(), c.anyDay.month(), dayOfMonth))) << i;
            } else {
                EXPECT_FALSE(cells[i]) << i;
            }
        }
    }
}

TEST(CalendarMath, CalendarArithmeticKeepsTheWallClockAcrossDaylightSaving)
{
    const auto calendar = CalendarContext::make("Europe/Berlin", QStringLiteral("de_DE"));
    // Saturday 29 March at noon in Berlin plus 0.25 s, the day before the spring change.
    const Date saturdayNoon = calendar.date(QDate(2025, 3, 29), QTime(12, 0)).addingTimeInterval(0.25);
    const auto sundayNoon = CalendarMath::addingDays(saturdayNoon, 1, calendar);
    ASSERT_TRUE(sundayNoon);
    EXPECT_EQ(sundayNoon->timeIntervalSince(saturdayNoon), 23 * 3600.0) << "fractions survive";

    const auto month = CalendarMath::monthInterval(saturdayNoon, calendar);
    ASSERT_TRUE(month);
    EXPECT_EQ(month->start, calendar.date(QDate(2025, 3, 1)));
    EXPECT_EQ(month->end, calendar.date(QDate(2025, 4, 1)));
    EXPECT_EQ(CalendarMath::addingMonths(month->start, -1, calendar), calendar.date(QDate(2025, 2, 1)));
    EXPECT_EQ(CalendarMath::startOfDay(saturdayNoon, 1, calendar), calendar.date(QDate(2025, 3, 30)));
    EXPECT_TRUE(CalendarMath::isSameDay(saturdayNoon, calendar.date(QDate(2025, 3, 29), QTime(23, 59)), calendar));
    EXPECT_FALSE(CalendarMath::isSameDay(saturdayNoon, *sundayNoon, calendar));

    // Sunday noon in summer time is 10:00 UTC; 11 hours earlier is 23:00 UTC, which is exactly the
    // local midnight that starts Sunday.
    const auto sunday = CalendarMath::dayInterval(sundayNoon->addingTimeInterval(-11 * 3600.0), calendar);
    ASSERT_TRUE(sunday) << "midnight beginning the day of the change";
    EXPECT_EQ(sunday->start, calendar.date(QDate(2025, 3, 30)));
    EXPECT_EQ(sunday->duration(), 23 * 3600.0) << "the day of the change is 23 hours long";
}

// Each case either asks for the start of the day holding `from` (days 0) or adds a number of days
// to `from` and checks the resulting instant.
TEST(CalendarMath, DaysStartAtTheFirstMidnightAndSkippedTimesMoveForwardByTheGap)
{
    // Havana and the Azores set their clocks back from 01:00 to 00:00, so midnight occurs twice;
    // Santiago skips from 00:00 to 01:00; New York skips from 02:00 to 03:00.
    struct Case {
        const char *name;
        QByteArray zone;
        const char *from; // local wall time
        int days; // 0: the start of that day
        const char *expected; // ISO 8601 with offset
    };
    const Case cases[] = {
        {"repeatedMidnightHavana", "America/Havana", "2024-11-03T12:00:00", 0, "2024-11-03T00:00:00-04:00"},
        {"repeatedMidnightAzores", "Atlantic/Azores", "2025-10-26T12:00:00", 0, "2025-10-26T00:00:00Z"},
        {"skippedMidnightSantiago", "America/Santiago", "2024-09-08T12:00:00", 0, "2024-09-08T01:00:00-03:00"},
        {"dayOntoSkippedMidnight", "America/Santiago", "2024-09-07T00:00:00", 1, "2024-09-08T01:00:00-03:00"},
        {"dayOntoSkippedHour", "America/New_York", "2025-03-08T02:30:00", 1, "2025-03-09T03:30:00-04:00"},
        {"weekBackOntoSkippedHour", "America/New_York", "2025-03-16T02:30:00", -7, "2025-03-09T03:30:00-04:00"},
        {"dayOntoRepeatedHourTakesTheFirst", "America/New_York", "2025-11-01T01:30:00", 1,
            "2025-11-02T01:30:00-04:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto calendar = CalendarContext::make(c.zone, QStringLiteral("ja_JP"));
        const QDateTime wall = QDateTime::fromString(QString::fromLatin1(c.from), Qt::ISODate);
        const Date expected
            = Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(c.expected), Qt::ISODate));
        // Adding days keeps the wall-clock time. A time the change skips moves forward by the gap
        // (02:30 becomes 03:30), and a repeated time takes its first occurrence.
        if (c.days != 0) {
            EXPECT_EQ(CalendarMath::addingDays(calendar.date(wall.date(), wall.time()), c.days, calendar), expected);
            continue;
        }
        EXPECT_EQ(CalendarMath::startOfDay(wall.date(), calendar), expected);
        // Half an hour into the day: with a repeated midnight, inside the first of the two hours.
        const Date early = expected.addingTimeInterval(1800);
        EXPECT_EQ(CalendarMath::startOfDay(early, calendar), expected);
        // Half an hour before the day's start is in the previous day, so asking for the following
        // day's start must land on the same instant.
        EXPECT_EQ(CalendarMath::startOfDay(early.addingTimeInterval(-3600), 1, calendar), expected);
        EXPECT_EQ(CalendarMath::daysInWeek(early, calendar).size(), 7);
    }
}

// Instants a fraction of a millisecond or less before midnight still belong to the earlier day,
// for day starts, next-day starts, same-day checks and week starts.
TEST(CalendarMath, InstantsJustBeforeMidnightBelongToTheirOwnDay)
{
    const auto calendar = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));
    const Date midnight = calendar.date(QDate(2025, 3, 10));
    for (const double before : {0.0004, 0.0000001, 0.001}) {
        SCOPED_TRACE(before);
        const Date instant = midnight.addingTimeInterval(-before);
        EXPECT_EQ(CalendarMath::startOfDay(instant, calendar), calendar.date(QDate(2025, 3, 9)));
        EXPECT_EQ(CalendarMath::startOfDay(instant, 1, calendar), midnight);
        EXPECT_FALSE(CalendarMath::isSameDay(instant, midnight, calendar));
        // The 9th is a Sunday, so that earlier day starts its own week.
        EXPECT_EQ(CalendarMath::daysInWeek(instant, calendar).front(), calendar.date(QDate(2025, 3, 9)));
    }
}

// A calendar whose time zone is invalid yields an empty week, a grid of 42 empty cells, no day
// starts or intervals, and false even for a date compared with itself.
TEST(CalendarMath, CalendarWithoutValidZoneFormsNoDates)
{
    CalendarContext broken;
    broken.timeZone = QTimeZone("No/Such_Zone");
    const Date date(763'225'200.0);
    EXPECT_TRUE(CalendarMath::daysInWeek(date, broken).isEmpty());
    const auto cells = CalendarMath::monthGrid(date, broken);
    EXPECT_EQ(cells.size(), 42);
    EXPECT_TRUE(std::none_of(cells.begin(), cells.end(), [](const auto &cell) { return cell.has_value(); }));
    EXPECT_FALSE(CalendarMath::startOfDay(date, broken));
    EXPECT_FALSE(CalendarMath::addingDays(date, 1, broken));
    EXPECT_FALSE(CalendarMath::monthInterval(date, broken));
    EXPECT_FALSE(CalendarMath::dayInterval(date, broken));
    EXPECT_FALSE(CalendarMath::isSameDay(date, date, broken));
}

} // namespace
