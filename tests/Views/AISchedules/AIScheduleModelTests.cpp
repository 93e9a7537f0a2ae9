// The pure parts of the AI schedule views: the strip's days and statuses, the detail's texts and
// the editor's conversion through the schedule's own time zone.
#include "AI/RIRavedState.h"
#include "Support/CalendarContext.h"
#include "Support/DateCodec.h"
#include "Support/UuidText.h"
#include "Views/AISchedules/AICalendarStripModel.h"
#include "Views/AISchedules/AIScheduleDetailModel.h"
#include "Views/AISchedules/AIScheduleEditorForm.h"

#include <gtest/gtest.h>

namespace {

// Parses an ISO 8601 instant. A failed parse records a non-fatal failure naming the text and
// returns a default Date, so the test runs on.
Date at(const char *iso)
{
    const auto date = DateCodec::parseISO8601(std::string_view(iso));
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

// Builds a fixed UUID whose last group is n in decimal, zero-padded to twelve digits (7 gives
// ...-000000000007). The dereference assumes the text always parses.
QUuid scheduleID(int n)
{
    return *UuidText::parse(QStringLiteral("6F1C1F0E-9B7A-4A53-8C1E-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The schedule's id and title both come from n, so run(n, ...) and the title "ニュース" followed by n
// point back to it. The zone defaults to New York.
AISchedule schedule(int n, const char *firstRun, std::optional<EventRecurrence> recurrence,
                    const char *zone = "America/New_York")
{
    AISchedule s;
    s.id = scheduleID(n);
    s.title = QStringLiteral("ニュース%1").arg(n);
    s.prompt = QStringLiteral("まとめてください");
    s.firstRun = at(firstRun);
    s.timeZoneID = QString::fromLatin1(zone);
    s.recurrence = recurrence;
    return s;
}

// The run belongs to schedule n. offset moves scheduledAt by that many seconds, which lets tests
// check how far a run may sit from an occurrence and still match it.
AIRun run(int n, const char *scheduledAt, const char *status, double offset = 0)
{
    AIRun r;
    r.id = QStringLiteral("run-%1").arg(n);
    r.scheduleID = scheduleID(n);
    r.scheduledAt = at(scheduledAt).addingTimeInterval(offset);
    r.status = QString::fromLatin1(status);
    return r;
}

// Tokyo with a Japanese locale. Every strip and detail text below is read in this context.
const CalendarContext kTokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));

// Returns the titles of the tiles the strip shows for the Tokyo day that contains the given
// instant. The default now is earlier than every first run used in this file.
QStringList titlesOn(const char *day, const RIRavedState &state, Date now = at("2026-01-01T00:00:00Z"))
{
    QStringList titles;
    for (const auto &tile : AICalendarStripModel::tiles(at(day), state, now, kTokyo))
        titles.append(tile.title);
    return titles;
}

} // namespace

// A daily 10:30 in New York is 00:30 the next day in Tokyo until New York moves its clocks
// forward on 8 March 2026, and 23:30 the same day after: 8 March holds two runs.
TEST(AICalendarStripModel, DailyNewYorkScheduleFallsOnTheLocalDaysAcrossADaylightSavingChange)
{
    RIRavedState state;
    // 15:30Z is 10:30 EST in New York, which is 00:30 on 2 March in Tokyo. After the change, 10:30
    // EDT is 14:30Z, which is 23:30 the same Tokyo day.
    state.schedules = {schedule(1, "2026-03-01T15:30:00Z", EventRecurrence::daily)};
    struct Case {
        const char *day;
        QStringList titles;
    };
    // Each day is given as 03:00Z, which is noon in Tokyo, so the instant lies well inside the
    // local day it names.
    const Case cases[] = {
        {"2026-03-06T03:00:00Z", {QStringLiteral("0:30 ニュース1")}},
        {"2026-03-07T03:00:00Z", {QStringLiteral("0:30 ニュース1")}},
        {"2026-03-08T03:00:00Z", {QStringLiteral("0:30 ニュース1"), QStringLiteral("23:30 ニュース1")}},
        {"2026-03-09T03:00:00Z", {QStringLiteral("23:30 ニュース1")}},
        {"2026-03-01T03:00:00Z", {}},  // the first run is 00:30 on 2 March in Tokyo
        {"2026-03-02T03:00:00Z", {QStringLiteral("0:30 ニュース1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(titlesOn(c.day, state), c.titles);
    }
}

TEST(AICalendarStripModel, OccurrencesSortByInstantAndKeepTheCloudsOrderAtTheSameInstant)
{
    RIRavedState state;
    state.schedules = {
        schedule(1, "2026-03-10T03:00:00Z", std::nullopt, "Asia/Tokyo"),  // 12:00
        schedule(2, "2026-03-10T00:00:00Z", std::nullopt, "Asia/Tokyo"),  // 09:00
        schedule(3, "2026-03-10T03:00:00Z", EventRecurrence::weekly, "Asia/Tokyo"),
        schedule(4, "2026-03-10T15:00:00Z", std::nullopt, "Asia/Tokyo"),  // next midnight
        schedule(5, "2026-03-10T03:00:00Z", std::nullopt, "Mars/Olympus_Mons"),
    };
    // The 14:00 Tokyo day lists 9:00 before 12:00 even though that schedule comes second. The two
    // 12:00 schedules keep the order in state. ニュース4 at 15:00Z belongs only to 11 March (0:00).
    // ニュース5, whose zone names no real zone, shows on neither day.
    EXPECT_EQ(titlesOn("2026-03-10T05:00:00Z", state),
              QStringList({QStringLiteral("9:00 ニュース2"), QStringLiteral("12:00 ニュース1"),
                           QStringLiteral("12:00 ニュース3")}));
    EXPECT_EQ(titlesOn("2026-03-11T05:00:00Z", state), QStringList({QStringLiteral("0:00 ニュース4")}));
}

TEST(AICalendarStripModel, StatusIsTheMatchedRunOrTheFallback)
{
    const Date now = at("2026-03-10T06:00:00Z");
    struct Case {
        const char *name;
        const char *occurrence;
        bool paused;
        std::optional<AIRun> run;
        const char *status;
    };
    // now is 06:00Z. Without a run, an occurrence at or before now reads 結果未取得 and a later one
    // reads 待機中. A paused schedule reads 一時停止 unless a run matches. A matching run's status wins:
    // a run 0.999 s off still matches, but one 1 s off does not. A status text that is not
    // recognised reads 失敗.
    const Case cases[] = {
        {"future_without_run", "2026-03-10T07:00:00Z", false, std::nullopt, "待機中"},
        {"past_without_run", "2026-03-10T05:00:00Z", false, std::nullopt, "結果未取得"},
        {"now_without_run", "2026-03-10T06:00:00Z", false, std::nullopt, "結果未取得"},
        {"paused_future", "2026-03-10T07:00:00Z", true, std::nullopt, "一時停止"},
        {"paused_past", "2026-03-10T05:00:00Z", true, std::nullopt, "一時停止"},
        {"paused_with_run", "2026-03-10T05:00:00Z", true, run(1, "2026-03-10T05:00:00Z", "completed"), "完了"},
        {"run_within_a_second", "2026-03-10T05:00:00Z", false, run(1, "2026-03-10T05:00:00Z", "running", 0.999),
         "実行中"},
        {"run_a_second_off", "2026-03-10T05:00:00Z", false, run(1, "2026-03-10T05:00:00Z", "completed", -1),
         "結果未取得"},
        {"unknown_status", "2026-03-10T07:00:00Z", false, run(1, "2026-03-10T07:00:00Z", "exploded"), "失敗"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses schedule 1, recurring daily. Only the occurrence's instant and its
        // paused flag differ between cases.
        AIOccurrence occurrence{schedule(1, "2026-03-01T00:00:00Z", EventRecurrence::daily), at(c.occurrence)};
        occurrence.schedule.isPaused = c.paused;
        RIRavedState state;
        if (c.run)
            state.runs = {*c.run};
        // A run of another schedule at the same instant never counts.
        AIRun other = run(2, c.occurrence, "completed");
        // Prepending puts the other schedule's run first, so a lookup that took the first run at
        // the instant would fail this test.
        state.runs.prepend(other);
        EXPECT_EQ(AICalendarStripModel::statusLine(occurrence, state, now), QString::fromUtf8(c.status));
    }
}

TEST(AICalendarStripModel, TilesCarryTheOccurrenceAndAnAccessibleName)
{
    RIRavedState state;
    state.schedules = {schedule(1, "2026-03-10T00:00:00Z", std::nullopt, "Asia/Tokyo")};
    // now is in January, before the 00:00Z occurrence, so the tile's status is 待機中. 00:00Z reads
    // 9:00 in Tokyo.
    const auto tiles = AICalendarStripModel::tiles(at("2026-03-10T05:00:00Z"), state, at("2026-01-01T00:00:00Z"), kTokyo);
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0].occurrence, (AIOccurrence{state.schedules[0], at("2026-03-10T00:00:00Z")}));
    EXPECT_EQ(tiles[0].status, QStringLiteral("待機中"));
    EXPECT_EQ(tiles[0].accessibleName, QStringLiteral("AI Schedule、ニュース1、2026/03/10 9:00"));
}

TEST(AICalendarStripModel, ColumnsGrowPerOccurrenceUpToTheirLimit)
{
    // With tilesHeight 0, each occurrence adds 50, capped at 110 in the regular layout and 58 in
    // the compact one. For example, two occurrences give 100 and 58, and three give 110 and 58.
    // Zero occurrences give 0.
    const int expected[][2] = {{0, 0}, {50, 50}, {100, 58}, {110, 58}, {110, 58}};
    for (int count = 0; count < 5; ++count) {
        SCOPED_TRACE(count);
        EXPECT_EQ(AICalendarStripModel::columnHeight(count, 0, false), expected[count][0]);
        EXPECT_EQ(AICalendarStripModel::columnHeight(count, 0, true), expected[count][1]);
    }
}

TEST(AICalendarStripModel, ColumnsTakeTheirTilesHeightWhenTheTextNeedsMoreUpToTheLimit)
{
    struct Case {
        const char *name;
        qsizetype count;
        int tilesHeight;
        bool compact;
        int expected;
    };
    // The expected values are the larger of the per-row height and the tiles' height, capped by
    // the limit. Two rows (100) beat tiles of 90, tiles of 129 are cut to 110, and with no
    // occurrence the tiles' height is ignored.
    const Case cases[] = {
        {"oneTallTile", 1, 66, false, 66},
        {"oneTallCompactTile", 1, 52, true, 52},
        {"tilesLowerThanTheirRows", 2, 90, false, 100},
        {"twoTallTilesReachTheLimit", 2, 129, false, 110},
        {"compactLimit", 2, 90, true, 58},
        {"noOccurrenceNoHeight", 0, 6, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AICalendarStripModel::columnHeight(c.count, c.tilesHeight, c.compact), c.expected);
    }
}

TEST(AIOccurrenceTest, IdentityIsTheScheduleAndTheInstant)
{
    const AISchedule s = schedule(7, "2026-03-10T00:00:00Z", std::nullopt);
    // The id is the schedule's UUID text, a dash, and the seconds since 1970. Whole seconds still
    // get ".0" and fractions are kept, so the schedule and the instant together tell occurrences
    // apart.
    EXPECT_EQ((AIOccurrence{s, Date::fromSecondsSince1970(1773100800)}).id(),
              QStringLiteral("6F1C1F0E-9B7A-4A53-8C1E-000000000007-1773100800.0"));
    EXPECT_EQ((AIOccurrence{s, Date::fromSecondsSince1970(1773100800.25)}).id(),
              QStringLiteral("6F1C1F0E-9B7A-4A53-8C1E-000000000007-1773100800.25"));
    AISchedule other = s;
    other.id = scheduleID(8);
    EXPECT_NE((AIOccurrence{other, s.firstRun}).id(), (AIOccurrence{s, s.firstRun}).id());
}

TEST(AIScheduleDetailTexts, DatesInTheComputersZoneAndTheSchedulesOwnZoneByName)
{
    AISchedule s = schedule(1, "2026-03-08T14:30:00Z", std::nullopt);
    // A schedule without recurrence is described as 繰り返しなし followed by its zone identifier, not by
    // the viewing zone.
    EXPECT_EQ(AIScheduleDetailModel::scheduleLine(s), QStringLiteral("繰り返しなし · America/New_York"));
    const std::pair<std::optional<EventRecurrence>, const char *> recurrences[] = {
        {EventRecurrence::daily, "毎日"}, {EventRecurrence::weekly, "毎週"}, {EventRecurrence::monthly, "毎月"}};
    for (const auto &[recurrence, text] : recurrences)
        EXPECT_EQ(AIScheduleDetailModel::recurrenceText(recurrence), QString::fromUtf8(text));
    // 14:30Z plus Tokyo's nine hours gives 23:30 on 8 March. runHeader joins that date with the
    // status text, and queued reads 実行待ち.
    EXPECT_EQ(AIScheduleDetailModel::dateText(s.firstRun, kTokyo), QStringLiteral("2026年3月8日 23:30"));
    AIRun r = run(1, "2026-03-08T14:30:00Z", "queued");
    EXPECT_EQ(AIScheduleDetailModel::runHeader(r, kTokyo), QStringLiteral("2026年3月8日 23:30 · 実行待ち"));
    EXPECT_EQ(AIScheduleDetailModel::title(std::nullopt), QStringLiteral("AI Schedule"));
    EXPECT_EQ(AIScheduleDetailModel::title(s), QStringLiteral("ニュース1"));
    // pauseTitle names the action the button offers: 一時停止 while the schedule runs, 再開 once it is
    // paused.
    EXPECT_EQ(AIScheduleDetailModel::pauseTitle(s), QStringLiteral("一時停止"));
    s.isPaused = true;
    EXPECT_EQ(AIScheduleDetailModel::pauseTitle(s), QStringLiteral("再開"));
}

// MARK: - Editor form

namespace {

// Parses a wall-clock text and labels it UTC. The result stands for the picker's field values, not
// for an instant in any real zone.
QDateTime reading(const char *text)
{
    QDateTime value = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    value.setTimeSpec(Qt::UTC);
    return value;
}

} // namespace

TEST(AIScheduleEditorFormTest, PickerReadsTheFirstRunOnTheSchedulesClocks)
{
    // The schedule is in New York and the form is given Tokyo as the fallback zone. On 8 March
    // 14:30:17Z is already EDT, so the picker reads 10:30:17.
    AIScheduleEditorForm form(nullptr, schedule(1, "2026-03-08T14:30:17Z", EventRecurrence::daily),
                              [](AISchedule) -> QCoro::Task<void> { co_return; }, QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(form.pickerDateTime(), reading("2026-03-08T10:30:17"));

    // Another zone keeps the instant and changes the reading.
    form.setTimeZoneID(QStringLiteral("Europe/London"));
    EXPECT_EQ(form.pickerDateTime(), reading("2026-03-08T14:30:17"));
    EXPECT_EQ(form.schedule().firstRun, at("2026-03-08T14:30:17Z"));

    // An identifier that names no zone shows the computer's clocks until it is valid again.
    form.setTimeZoneID(QStringLiteral("America/New_Yrok"));
    // The misspelt identifier falls back to Tokyo, where 14:30:17Z reads 23:30:17. The form also
    // reports a message asking for a valid zone.
    EXPECT_EQ(form.pickerDateTime(), reading("2026-03-08T23:30:17"));
    EXPECT_EQ(form.message(), QStringLiteral("有効なタイムゾーンを選択してください"));
}

TEST(AIScheduleEditorFormTest, ReadingsBecomeInstantsThroughTheSchedulesZone)
{
    struct Case {
        const char *name;
        const char *zone;
        const char *reading;
        const char *firstRun;
    };
    // Every reading ends in :00, yet each expected instant keeps :17, the seconds of the original
    // first run. 10:30 EST is 15:30Z and 10:30 EDT is 14:30Z. The skipped 02:30 moves forward to
    // 03:30 EDT, which is 07:30Z. The repeated 01:30 on 1 November takes the earlier, EDT reading,
    // which is 05:30Z. An unknown zone reads through Tokyo: 09:00 there is 00:00Z.
    const Case cases[] = {
        {"standard_time", "America/New_York", "2026-03-07T10:30:00", "2026-03-07T15:30:17Z"},
        {"daylight_time", "America/New_York", "2026-03-09T10:30:00", "2026-03-09T14:30:17Z"},
        {"skipped_time_moves_forward", "America/New_York", "2026-03-08T02:30:00", "2026-03-08T07:30:17Z"},
        {"repeated_time_is_the_first", "America/New_York", "2026-11-01T01:30:00", "2026-11-01T05:30:17Z"},
        {"unknown_zone_uses_the_computers", "Nowhere/Else", "2026-03-08T09:00:00", "2026-03-08T00:00:17Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AISchedule s = schedule(1, "2026-03-01T15:00:17Z", EventRecurrence::daily, c.zone);
        AIScheduleEditorForm form(nullptr, s, [](AISchedule) -> QCoro::Task<void> { co_return; }, QTimeZone("Asia/Tokyo"));
        form.setPickerDateTime(reading(c.reading));
        EXPECT_EQ(form.schedule().firstRun, at(c.firstRun));
    }
}

TEST(AIScheduleEditorFormTest, AnUnchangedReadingKeepsTheExactFirstRun)
{
    AISchedule s = schedule(1, "2026-03-08T14:30:17Z", EventRecurrence::daily);
    s.firstRun = s.firstRun.addingTimeInterval(0.1234);
    AIScheduleEditorForm form(nullptr, s, [](AISchedule) -> QCoro::Task<void> { co_return; }, QTimeZone("Asia/Tokyo"));
    int changes = 0;
    QObject::connect(&form, &AIScheduleEditorForm::changed, [&changes] { ++changes; });
    // The reading matches the first run to the minute. The schedule stays equal to the original,
    // fraction included, and changed is never emitted.
    form.setPickerDateTime(reading("2026-03-08T10:30:00"));
    EXPECT_EQ(form.schedule(), s);
    EXPECT_EQ(changes, 0);
}

TEST(AIScheduleEditorFormTest, WithoutASessionNothingCanBeSaved)
{
    AISchedule s = schedule(1, "2026-03-08T14:30:00Z", EventRecurrence::daily);
    // A form built with these arguments has no message, reports no session, and refuses to save.
    AIScheduleEditorForm form(nullptr, s, [](AISchedule) -> QCoro::Task<void> { co_return; }, QTimeZone("Asia/Tokyo"));
    EXPECT_FALSE(form.message());
    EXPECT_FALSE(form.hasSession());
    EXPECT_FALSE(form.canSave());
}
