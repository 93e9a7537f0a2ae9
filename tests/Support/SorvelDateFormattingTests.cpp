/*
 * Checks the Japanese date texts of SorvelDateFormatting against calendars in two zones, Tokyo
 * without daylight saving and New York with it. Each CalendarContext carries a zone and a user
 * locale. The at helper builds an instant from a wall-clock date and time in that calendar, so one
 * case means the same local moment in both zones and must give the same text. The expected strings
 * are fixed Japanese output whether the user locale is en_US or de_DE.
 */
#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"

#include <gtest/gtest.h>

namespace {

struct Zone {
    const char *name;
    QByteArray id;
};
const Zone kZones[] = {{"Tokyo", "Asia/Tokyo"}, {"NewYork", "America/New_York"}};

// Reads the date and time as wall-clock time in the calendar's zone, with the time defaulting to
// midnight.
Date at(const CalendarContext &calendar, int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return calendar.date(QDate(y, m, d), QTime(h, min, s));
}

TEST(SorvelDateFormatting, EventIntervalTexts)
{
    for (const Zone &zone : kZones) {
        SCOPED_TRACE(zone.name);
        // The user's own locale must not leak into the Japanese texts.
        const auto calendar = CalendarContext::make(zone.id, QStringLiteral("en_US"));
        struct Case {
            const char *name;
            Date start, end;
            bool allDay;
            QString text;
        };
        // All-day ends are exclusive: an end one day later, or equal to the start, shows one day.
        // An end three days later shows the last covered day, two days after the start. The
        // spring-forward day is shorter than 24 hours in New York, so days must be counted by
        // calendar date. A timed end at midnight shows the next day at 0:00.
        const Case cases[] = {
            {"allDayOneDay", at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 11), true,
                QStringLiteral("2025年3月10日(月)・終日")},
            {"allDayWithoutLength", at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 10), true,
                QStringLiteral("2025年3月10日(月)・終日")},
            {"allDayThreeDays", at(calendar, 2025, 3, 10), at(calendar, 2025, 3, 13), true,
                QStringLiteral("2025年3月10日(月) – 2025年3月12日(水)・終日")},
            {"allDayOverSpringForward", at(calendar, 2025, 3, 9), at(calendar, 2025, 3, 10), true,
                QStringLiteral("2025年3月9日(日)・終日")},
            {"timedSameDay", at(calendar, 2025, 3, 10, 10), at(calendar, 2025, 3, 10, 11, 30), false,
                QStringLiteral("3月10日(月) 10:00 – 11:30")},
            {"timedOverMidnight", at(calendar, 2025, 3, 10, 23), at(calendar, 2025, 3, 11, 1), false,
                QStringLiteral("3月10日(月) 23:00 – 3月11日(火) 1:00")},
            {"timedEndingAtMidnight", at(calendar, 2025, 3, 10, 23), at(calendar, 2025, 3, 11), false,
                QStringLiteral("3月10日(月) 23:00 – 3月11日(火) 0:00")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SorvelDateFormatting::eventInterval(c.start, c.end, c.allDay, calendar), c.text);
        }
    }
}

TEST(SorvelDateFormatting, PatternsAndTemplatesUseTheCalendarZone)
{
    const auto tokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("de_DE"));
    const auto newYork = CalendarContext::make("America/New_York", QStringLiteral("de_DE"));
    // instant is 9:05 in Tokyo. New York is fourteen hours behind in that season, so it shows
    // 19:05 on the evening before, and fullDate gives the previous day and weekday.
    const Date instant = at(tokyo, 2026, 12, 11, 9, 5);
    EXPECT_EQ(SorvelDateFormatting::fullDate(instant, tokyo), QStringLiteral("2026年12月11日金曜日"));
    EXPECT_EQ(SorvelDateFormatting::fullDate(instant, newYork), QStringLiteral("2026年12月10日木曜日"));
    EXPECT_EQ(SorvelDateFormatting::format(instant, u"H:mm", tokyo), QStringLiteral("9:05"));
    EXPECT_EQ(SorvelDateFormatting::format(instant, u"H:mm", newYork), QStringLiteral("19:05"));
    // ICU reads the template's letters as the skeleton "Md"; its ja_JP pattern for that is "M/d".
    EXPECT_EQ(SorvelDateFormatting::formatTemplate(at(tokyo, 2025, 6, 1), u"M月d日", tokyo), QStringLiteral("6/1"));
    // MMMd gives the month-and-day form with Japanese marks. The output follows ICU's pattern for
    // the skeleton, not the literal text of the template.
    EXPECT_EQ(SorvelDateFormatting::formatTemplate(at(tokyo, 2025, 6, 1), u"MMMd", tokyo), QStringLiteral("6月1日"));
    EXPECT_EQ(SorvelDateFormatting::japaneseLocale().name(), QStringLiteral("ja_JP"));

    // Zones that ICU knows by no name (fixed offsets) still format in their own time.
    CalendarContext plusNine = tokyo;
    plusNine.timeZone = QTimeZone(9 * 3600);
    CalendarContext minusThreeAndAHalf = tokyo;
    minusThreeAndAHalf.timeZone = QTimeZone(-(3 * 3600 + 1800));
    EXPECT_EQ(SorvelDateFormatting::format(instant, u"H:mm", plusNine), QStringLiteral("9:05"));
    EXPECT_EQ(SorvelDateFormatting::fullDate(instant, plusNine), QStringLiteral("2026年12月11日金曜日"));
    // 9:05 in Tokyo, nine hours ahead of UTC, is 0:05 UTC. Three and a half hours behind that is
    // 20:35 on the day before, hence 10日 20:35.
    EXPECT_EQ(SorvelDateFormatting::format(instant, u"d日 H:mm", minusThreeAndAHalf), QStringLiteral("10日 20:35"));
}

TEST(SorvelDateFormatting, RelativeTextsNameNearDaysAndRoundSmallUnits)
{
    for (const Zone &zone : kZones) {
        SCOPED_TRACE(zone.name);
        const auto calendar = CalendarContext::make(zone.id, QStringLiteral("en_US"));
        const Date now = at(calendar, 2025, 3, 12, 8); // a Wednesday
        struct Case {
            const char *name;
            Date date;
            QString text;
        };
        // Differences round to the nearest unit: -0.4 s is 今, 5400 s (1.5 h) rounds up to 2 hours,
        // and 4500 s (1.25 h) rounds down to 1. 23:00 on the day before is nine hours back and is
        // shown in hours. 7:00 on that day is 25 hours back and gets the day word. Further away,
        // days, weeks and years are named.
        const Case cases[] = {
            {"now", now, QStringLiteral("今")},
            {"halfSecondRoundsToNow", now.addingTimeInterval(-0.4), QStringLiteral("今")},
            {"fiveMinutesAgo", now.addingTimeInterval(-300), QStringLiteral("5 分前")},
            {"hourAndAHalfRoundsUp", now.addingTimeInterval(-5400), QStringLiteral("2 時間前")},
            {"hourAndAQuarter", now.addingTimeInterval(-4500), QStringLiteral("1 時間前")},
            {"inThreeHours", now.addingTimeInterval(3 * 3600), QStringLiteral("3 時間後")},
            {"lateYesterdayCountsHours", at(calendar, 2025, 3, 11, 23), QStringLiteral("9 時間前")},
            {"yesterdayMorning", at(calendar, 2025, 3, 11, 7), QStringLiteral("昨日")},
            {"tomorrowEvening", at(calendar, 2025, 3, 13, 20), QStringLiteral("明日")},
            {"twoDaysAgo", at(calendar, 2025, 3, 10, 9), QStringLiteral("一昨日")},
            {"lastWeek", at(calendar, 2025, 3, 4, 9), QStringLiteral("先週")},
            {"threeWeeksAgo", at(calendar, 2025, 2, 19, 9), QStringLiteral("3 週間前")},
            {"lastYear", at(calendar, 2024, 1, 5), QStringLiteral("昨年")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SorvelDateFormatting::relative(c.date, now, calendar), c.text);
        }
    }
}

} // namespace
