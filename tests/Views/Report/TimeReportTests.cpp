/*
 * Tests the time report from its pure functions up to the shown pane. TimeReportModel cases cover
 * report periods and their titles, moving by a period, duration and comparison texts, metric cards
 * and ranking rows with targets. ReportChartModel cases cover weekday segments, series joined by
 * name and the hour axis. ReportComputation is tested for answering only the newest request and
 * for counting only visible calendars. ReportFixture loads a store from a FakeCalendarService and
 * shows a TimeReportView on it, which the last tests drive through period, date, calendar and
 * range changes, tooltips and the export message.
 */
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Stores/SceneState.h"
#include "TestSupport.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Report/ReportChartModel.h"
#include "Views/Report/ReportChartView.h"
#include "Views/Report/ReportComputation.h"
#include "Views/Report/TimeReportModel.h"
#include "Views/Report/TimeReportView.h"

#include <QAbstractButton>
#include <QBarSet>
#include <QChart>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedBarSeries>

#include <gtest/gtest.h>

#include <atomic>

using Fixtures::id;

namespace {

// Wraps Fixtures::tag, adding a weekly target in minutes (none when nullopt) and whether going
// over that target warns.
Tag tag(int n, QString name, int sortOrder, std::optional<int> target = std::nullopt, bool warns = false)
{
    Tag t = Fixtures::tag(id(n), std::move(name), sortOrder);
    t.weeklyTargetMinutes = target;
    t.warnsWhenExceeded = warns;
    return t;
}

// totalMinutes is the sum of the given totals, so 60 and 30 give 90 and every report built here
// agrees with itself; with no change, comparisonText has nothing to compare.
TimeReport reportWith(QList<TagTotal> totals, std::optional<double> change = std::nullopt)
{
    TimeReport r;
    for (const TagTotal &t : totals)
        r.totalMinutes += t.minutes;
    r.tagTotals = std::move(totals);
    r.changePercent = change;
    return r;
}

} // namespace

TEST(TimeReportModelTest, PeriodsAndTheirTitles)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    CalendarContext mondayFirst = tokyo;
    // The Sunday case shows that Tokyo's weeks start on Sunday; with 2 they start on Monday, so
    // 2025-06-01 falls in the week from May 26.
    mondayFirst.firstWeekday = 2;
    struct Case {
        const char *name;
        CalendarContext calendar;
        Date date;
        ReportRange range;
        Date start;
        Date end;
        QString title;
    };
    // Interval ends are exclusive: the week from June 1 ends at June 8 while its title shows June
    // 7, and 23:59 on June 30 lies in the month that ends at July 1.
    const Case cases[] = {
        {"Sunday-first week", tokyo, Fixtures::at(tokyo, 2025, 6, 3, 15), ReportRange::week,
         Fixtures::at(tokyo, 2025, 6, 1), Fixtures::at(tokyo, 2025, 6, 8), QStringLiteral("6月1日 – 6月7日")},
        {"Sunday itself starts its week", tokyo, Fixtures::at(tokyo, 2025, 6, 1), ReportRange::week,
         Fixtures::at(tokyo, 2025, 6, 1), Fixtures::at(tokyo, 2025, 6, 8), QStringLiteral("6月1日 – 6月7日")},
        {"Monday-first week across a month end", mondayFirst, Fixtures::at(tokyo, 2025, 6, 1, 23), ReportRange::week,
         Fixtures::at(tokyo, 2025, 5, 26), Fixtures::at(tokyo, 2025, 6, 2), QStringLiteral("5月26日 – 6月1日")},
        {"month", tokyo, Fixtures::at(tokyo, 2025, 6, 30, 23, 59), ReportRange::month, Fixtures::at(tokyo, 2025, 6, 1),
         Fixtures::at(tokyo, 2025, 7, 1), QStringLiteral("2025年6月")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DateInterval interval = TimeReportModel::reportInterval(c.date, c.range, c.calendar);
        EXPECT_EQ(interval.start, c.start);
        EXPECT_EQ(interval.end, c.end);
        EXPECT_EQ(TimeReportModel::intervalTitle(c.date, c.range, c.calendar), c.title);
    }

    // A week in New York across the autumn change lasts 7 days and an hour.
    const CalendarContext newYork = Fixtures::newYork();
    const DateInterval fall = TimeReportModel::reportInterval(Fixtures::at(newYork, 2024, 11, 4), ReportRange::week,
                                                              newYork);
    // The week of 2024-11-04 starts on Sunday, November 3, the day New York's clocks go back, so
    // it lasts 604800 + 3600 = 608400 seconds.
    EXPECT_EQ(fall.duration(), 7 * 86400 + 3600);

    // A calendar that cannot form days falls back to fixed lengths from the date.
    CalendarContext broken = tokyo;
    // A default-constructed QTimeZone is invalid.
    broken.timeZone = QTimeZone();
    const Date date(700000000);
    // 604800 seconds is 7 × 86400, and 2592000 is 30 × 86400.
    EXPECT_EQ(TimeReportModel::reportInterval(date, ReportRange::week, broken).duration(), 604800);
    EXPECT_EQ(TimeReportModel::reportInterval(date, ReportRange::month, broken).duration(), 2592000);
}

TEST(TimeReportModelTest, MovingKeepsTheTimeOfDayAndClampsMonthEnds)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    // 2024 is a leap year, so January 31 plus a month and March 31 minus a month both clamp to
    // February 29, keeping 9:30 and 9:00.
    EXPECT_EQ(TimeReportModel::movedDate(Fixtures::at(tokyo, 2024, 1, 31, 9, 30), ReportRange::month, 1, tokyo),
              Fixtures::at(tokyo, 2024, 2, 29, 9, 30));
    EXPECT_EQ(TimeReportModel::movedDate(Fixtures::at(tokyo, 2024, 3, 31, 9), ReportRange::month, -1, tokyo),
              Fixtures::at(tokyo, 2024, 2, 29, 9));
    EXPECT_EQ(TimeReportModel::movedDate(Fixtures::at(tokyo, 2024, 5, 1, 9), ReportRange::week, -1, tokyo),
              Fixtures::at(tokyo, 2024, 4, 24, 9));
    const CalendarContext newYork = Fixtures::newYork();
    EXPECT_EQ(TimeReportModel::movedDate(Fixtures::at(newYork, 2024, 3, 5, 9), ReportRange::week, 1, newYork),
              Fixtures::at(newYork, 2024, 3, 12, 9))
        << "wall-clock time kept across the spring change";
}

TEST(TimeReportModelTest, FigureTexts)
{
    const struct {
        qint64 minutes;
        const char *text;
    } durations[] = {{0, "0分"},          {59, "59分"},     {-59, "-59分"},         {60, "1時間"},
                     {120, "2時間"},      {135, "2時間 15分"}, {1200, "20時間"}, {100000, "1666時間 40分"}};
    // Durations under an hour read in minutes, whole hours read in hours alone, and the rest read
    // in both; for example, 135 is 2 h 15 min and 100000 is 1666 × 60 + 40.
    for (const auto &d : durations) {
        SCOPED_TRACE(d.minutes);
        EXPECT_EQ(TimeReportModel::durationText(d.minutes), QString::fromUtf8(d.text));
    }

    const QLocale japanese(QStringLiteral("ja_JP"));
    const struct {
        std::optional<double> change;
        const char *text;
    } comparisons[] = {{std::nullopt, "比較データなし"}, {25, "+25%"}, {-10, "-10%"}, {0, "0%"},
                       {0.4, "+0%"},                     {-100, "-100%"}, {1234.6, "+1,235%"}};
    // A positive change gets "+" even when it rounds to 0, as 0.4 does, while zero gets no sign,
    // and 1234.6 rounds to 1,235 with the Japanese locale's group separator.
    for (const auto &c : comparisons) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeReportModel::comparisonText(reportWith({}, c.change), japanese), QString::fromUtf8(c.text));
    }

    // An empty report has no top tag and shows a dash. With untagged time of 90 minutes listed
    // before tag A's 30, the untagged label becomes the name.
    EXPECT_EQ(TimeReportModel::topTagName(TimeReport{}), QStringLiteral("—"));
    EXPECT_EQ(TimeReportModel::topTagName(reportWith({{std::nullopt, 90}, {tag(1, "A", 0), 30}})),
              QStringLiteral("タグなし"));
    // Even an empty report gives the same four cards in this order, each with a title, a value and
    // an icon name.
    const auto cards = TimeReportModel::metricCards(TimeReport{}, japanese);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0], (TimeReportModel::MetricCard{"合計時間", "0分", "clock.fill"}));
    EXPECT_EQ(cards[1], (TimeReportModel::MetricCard{"トップタグ", "—", "tag.fill"}));
    EXPECT_EQ(cards[2], (TimeReportModel::MetricCard{"集中時間", "0分", "scope"}));
    EXPECT_EQ(cards[3], (TimeReportModel::MetricCard{"前期間との比較", "比較データなし", "arrow.left.arrow.right"}));
}

TEST(TimeReportModelTest, RankingRowsWithTargets)
{
    struct Case {
        const char *name;
        TagTotal total;
        ReportRange range;
        std::optional<double> progress;
        QString targetText;
        bool over;
    };
    // A week target applies as set, 300 minutes being 5 hours. Progress stops at 1.0, so 301 of
    // 300 still reads 1.0, and only a tag that warns counts as over. A month's target is four
    // weeks, 1200 minutes, giving 301 / 1200, and a zero target shows a full bar.
    const Case cases[] = {
        {"at the weekly target", {tag(1, "A", 0, 300, true), 300}, ReportRange::week, 1.0, "目標 5時間", false},
        {"a minute over, warns", {tag(1, "A", 0, 300, true), 301}, ReportRange::week, 1.0, "目標 5時間", true},
        {"a minute over, quiet", {tag(1, "A", 0, 300, false), 301}, ReportRange::week, 1.0, "目標 5時間", false},
        {"month target is four weeks", {tag(1, "A", 0, 300, true), 301}, ReportRange::month, 301.0 / 1200,
         "目標 20時間", false},
        {"zero target is a full bar", {tag(1, "A", 0, 0, true), 5}, ReportRange::week, 1.0, "目標 0分", true},
        {"no target", {tag(1, "A", 0), 301}, ReportRange::week, std::nullopt, "", false},
        {"untagged", {std::nullopt, 301}, ReportRange::week, std::nullopt, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = TimeReportModel::ranking(reportWith({c.total}), c.range);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].rank, 1);
        EXPECT_EQ(rows[0].progress.has_value(), c.progress.has_value());
        if (c.progress) {
            EXPECT_DOUBLE_EQ(*rows[0].progress, *c.progress);
        }
        EXPECT_EQ(rows[0].targetText, c.targetText);
        EXPECT_EQ(rows[0].isOverTarget, c.over);
    }
    // Rows are ranked in order. The untagged row has the fixed id "untagged", its own name and no
    // colour, and 60 minutes reads as one hour.
    const auto rows = TimeReportModel::ranking(reportWith({{tag(1, "A", 0), 60}, {std::nullopt, 30}}), ReportRange::week);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(rows[1].name, QStringLiteral("タグなし"));
    EXPECT_EQ(rows[1].id, QStringLiteral("untagged"));
    EXPECT_FALSE(rows[1].colorHex);
    EXPECT_EQ(rows[0].duration, QStringLiteral("1時間"));

    Tag huge = tag(1, "A", 0);
    huge.weeklyTargetMinutes = std::numeric_limits<int>::max();
    // Four times the largest int is computed in 64 bits, giving 8589934588 without overflow.
    EXPECT_EQ(TimeReportModel::targetMinutes(huge, ReportRange::month), 4ll * std::numeric_limits<int>::max());

    // The count stays at least 1 at a width of 100 and at most 4 at 5000.
    EXPECT_EQ(TimeReportModel::adaptiveColumnCount(732, 170, 12, 4), 4);
    EXPECT_EQ(TimeReportModel::adaptiveColumnCount(540, 170, 12, 4), 3);
    EXPECT_EQ(TimeReportModel::adaptiveColumnCount(100, 170, 12, 4), 1);
    EXPECT_EQ(TimeReportModel::adaptiveColumnCount(5000, 170, 12, 4), 4);
}

TEST(ReportChartModelTest, WeekdaysAddUpAndSortByTagOrder)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    const Tag first = tag(1, "設計", 0);
    const Tag second = tag(2, "会議", 2);
    const Tag unknownTwin = tag(3, "会議", 1);
    // 2024-05-06, 13 and 20 are Mondays, 2024-05-08 a Wednesday.
    const QList<DailyTagTotal> totals = {
        {Fixtures::at(tokyo, 2024, 5, 6), second, 60},     {Fixtures::at(tokyo, 2024, 5, 13), second, 30},
        {Fixtures::at(tokyo, 2024, 5, 20), second, 45},    {Fixtures::at(tokyo, 2024, 5, 6), std::nullopt, 10},
        {Fixtures::at(tokyo, 2024, 5, 6), first, 20},      {Fixtures::at(tokyo, 2024, 5, 8), std::nullopt, 15},
        {Fixtures::at(tokyo, 2024, 5, 8), std::nullopt, 5}, {Fixtures::at(tokyo, 2024, 5, 8), unknownTwin, 7},
    };
    // Segment ids join a weekday number (2 for Monday, 4 for Wednesday) with the tag's upper-case
    // UUID or "untagged". Within a day, tags follow their sort order and untagged comes last.
    // Monday's 会議 sums three Mondays, 60 + 30 + 45 = 135, and Wednesday's two untagged totals give
    // 20.
    const auto data = ReportChartModel::chartData(totals, tokyo);
    QStringList ids;
    QList<qint64> minutes;
    for (const auto &segment : data) {
        ids << segment.id();
        minutes << segment.minutes;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("2-") + UuidText::upper(id(1)), QStringLiteral("2-") + UuidText::upper(id(2)),
                                "2-untagged", QStringLiteral("4-") + UuidText::upper(id(3)), "4-untagged"}));
    EXPECT_EQ(minutes, (QList<qint64>{20, 135, 10, 7, 20}));

    // Equal names share one series, and so does a tag named like the untagged series.
    Tag named = tag(4, "タグなし", 5);
    // Series are joined by name: the twin 会議 tag adds its 7 Wednesday minutes to the 会議 series,
    // and the tag named like the untagged series adds its 9 Saturday minutes to that series. Each
    // series holds seven days from Sunday, in the order weekdayNames lists them.
    const auto series = ReportChartModel::series(
        ReportChartModel::chartData(totals + QList<DailyTagTotal>{{Fixtures::at(tokyo, 2024, 5, 11), named, 9}}, tokyo));
    QStringList names;
    for (const auto &s : series)
        names << s.name;
    EXPECT_EQ(names, (QStringList{"設計", "会議", "タグなし"}));
    EXPECT_EQ(series[1].minutes, (QList<qint64>{0, 135, 0, 7, 0, 0, 0}));
    // Sunday's untagged time does not put the untagged series first.
    const auto sundayFirst = ReportChartModel::series(ReportChartModel::chartData(
        {{Fixtures::at(tokyo, 2024, 5, 5), std::nullopt, 5}, {Fixtures::at(tokyo, 2024, 5, 6), second, 5},
         {Fixtures::at(tokyo, 2024, 5, 6), first, 5}},
        tokyo));
    // The untagged series stays last even when it has the earliest day.
    ASSERT_EQ(sundayFirst.size(), 3);
    EXPECT_EQ(sundayFirst[0].name, QStringLiteral("設計"));
    EXPECT_EQ(sundayFirst[2].name, QStringLiteral("タグなし"));
    EXPECT_EQ(series[2].minutes, (QList<qint64>{0, 10, 0, 20, 0, 0, 9}));

    // No totals give no segments at all.
    EXPECT_TRUE(ReportChartModel::chartData({}, tokyo).isEmpty());
    EXPECT_EQ(ReportChartModel::weekdayNames(), (QStringList{"日", "月", "火", "水", "木", "金", "土"}));
}

TEST(ReportChartModelTest, AxisTicksAreWholeHoursWithTruncatedLabels)
{
    const struct {
        qint64 minutes;
        const char *label;
    } labels[] = {{0, "0h"}, {59, "0h"}, {60, "1h"}, {119, "1h"}, {150, "2h"}};
    // Labels are cut down to whole hours, so 119 minutes shows as 1h.
    for (const auto &l : labels)
        EXPECT_EQ(ReportChartModel::yAxisLabel(l.minutes), QString::fromUtf8(l.label));
    // Ticks start at 0 and the last one reaches at least the largest value, one hour at the least.
    // So 241 minutes get steps of 120 up to 360, and 22 hours get steps of 600 up to 1800.
    EXPECT_EQ(ReportChartModel::yAxisTicks(0), (QList<qint64>{0, 60}));
    EXPECT_EQ(ReportChartModel::yAxisTicks(45), (QList<qint64>{0, 60}));
    EXPECT_EQ(ReportChartModel::yAxisTicks(241), (QList<qint64>{0, 120, 240, 360}));
    EXPECT_EQ(ReportChartModel::yAxisTicks(22 * 60), (QList<qint64>{0, 600, 1200, 1800}));
}

TEST(ReportComputationTest, OnlyTheNewestRequestIsAnswered)
{
    QSemaphore firstMayFinish;
    std::atomic<int> calls = 0;
    QList<quint64> computed;
    QMutex mutex;
    // The function runs off the test's thread, since its first call waits on a semaphore that the
    // test releases only after all three requests.
    ReportComputation computation(nullptr, [&](const ReportComputation::Request &request) {
        // fetch_add returns the count before adding, so only the very first call blocks.
        if (calls.fetch_add(1) == 0)
            firstMayFinish.acquire();
        // Calls can come from another thread, so the list is guarded.
        QMutexLocker lock(&mutex);
        computed.append(request.tag);
        TimeReport r;
        r.totalMinutes = static_cast<qint64>(request.tag);
        return r;
    });
    QSignalSpy ready(&computation, &ReportComputation::reportReady);
    const auto request = [](quint64 tag) {
        return ReportComputation::Request{AppSnapshot::empty(), DateInterval{}, Fixtures::tokyo(), tag};
    };
    computation.request(request(1));
    computation.request(request(2));
    computation.request(request(3));
    // Request 1 is still blocked while requests 2 and 3 arrive, and 3 overtakes 2 before 2 starts.
    EXPECT_TRUE(computation.isComputing());
    firstMayFinish.release();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !ready.isEmpty(); }));
    // The predicate is never true, so this keeps events running for the full 50 ms to catch any
    // late second signal.
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    ASSERT_EQ(ready.size(), 1);
    // The signal carries the report first and the request's tag second. Request 1 was computed,
    // but its result is never delivered.
    EXPECT_EQ(ready[0][1].value<quint64>(), 3u);
    EXPECT_EQ(ready[0][0].value<TimeReport>().totalMinutes, 3);
    EXPECT_EQ(computed, (QList<quint64>{1, 3})) << "the request overtaken while waiting is never computed";
    EXPECT_FALSE(computation.isComputing());
}

TEST(ReportComputationTest, CountsOnlyVisibleCalendars)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    AppSnapshot s = AppSnapshot::empty();
    // Only the event in calendar 10 counts: 9:00 to 10:30 gives 90 minutes, and the hour in
    // calendar 11 is left out.
    s.calendars = {Fixtures::calendar(id(10), std::nullopt), Fixtures::calendar(id(11), std::nullopt, true, false)};
    s.tags = {tag(1, "A", 0)};
    CalendarEvent shown = Fixtures::event(id(20), id(30), id(10), Fixtures::at(tokyo, 2024, 5, 7, 9),
                                          Fixtures::at(tokyo, 2024, 5, 7, 10, 30));
    shown.tagID = id(1);
    CalendarEvent hidden = Fixtures::event(id(21), id(31), id(11), Fixtures::at(tokyo, 2024, 5, 7, 11),
                                           Fixtures::at(tokyo, 2024, 5, 7, 12));
    s.events = {shown, hidden};
    const TimeReport r = ReportComputation::compute(
        {s, TimeReportModel::reportInterval(Fixtures::at(tokyo, 2024, 5, 7), ReportRange::week, tokyo), tokyo, 0});
    EXPECT_EQ(r.totalMinutes, 90);
    EXPECT_EQ(r.focusMinutes, 90);
    ASSERT_EQ(r.tagTotals.size(), 1);
    EXPECT_EQ(r.tagTotals[0].tag, s.tags[0]);
}

namespace {

// A loaded store with two calendars and three tags, and a report pane on the week of 2024-05-07.
struct ReportFixture {
    // Members are built in declaration order, so tokyo exists before sceneState and the store use
    // it. They are destroyed in reverse order, so the view goes before the store and scene state
    // it was given.
    CalendarContext tokyo = Fixtures::tokyo();
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    SceneState sceneState{Fixtures::at(tokyo, 2024, 5, 7, 12)};
    std::unique_ptr<TimeReportView> view;

    explicit ReportFixture(const QString &firstTag = QStringLiteral("開発"))
    {
        AppSnapshot s = AppSnapshot::empty();
        s.calendars = {Fixtures::calendar(id(10), std::nullopt), Fixtures::calendar(id(11), std::nullopt)};
        s.tags = {tag(1, firstTag, 0, 120, true), tag(2, "会議", 1), tag(3, "学習", 2)};
        // Each event gets ids 100 + n and 200 + n, starts on the hour of the given May day and
        // lasts the given minutes.
        const auto add = [&](int n, int calendar, int day, int hour, int minutes, std::optional<int> tagNumber) {
            CalendarEvent e = Fixtures::event(id(100 + n), id(200 + n), id(calendar), Fixtures::at(tokyo, 2024, 5, day, hour),
                                              Fixtures::at(tokyo, 2024, 5, day, hour).addingTimeInterval(minutes * 60));
            if (tagNumber)
                e.tagID = id(*tagNumber);
            s.events.append(e);
        };
        // The week of May 5 to 11 holds 150 + 60 + 45 = 255 minutes.
        add(1, 10, 6, 9, 150, 1);  // Monday: 2.5 h of 開発
        add(2, 10, 8, 10, 60, 2);  // Wednesday: 1 h of 会議
        add(3, 11, 9, 13, 45, 3);  // Thursday: 45 min of 学習, in the second calendar
        add(4, 10, 20, 9, 30, std::nullopt); // another week: 30 min untagged
        service->stored = s;
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/tmp/google-oauth.json"), tokyo);
        TestSupport::run(store->load());
        view = std::make_unique<TimeReportView>(*store, sceneState, nullptr, tokyo);
        view->resize(1000, 900);
        view->show();
    }

    bool waitForTotal(qint64 minutes)
    {
        // Waits until the view shows a report with this total, and returns false when the spin
        // gives up.
        return TestSupport::spinUntil([&] { return view->shownReport() && view->shownReport()->totalMinutes == minutes; });
    }

    QStringList metricTexts() const
    {
        QStringList texts;
        for (QLabel *label : view->metricValueLabels())
            texts << label->text();
        return texts;
    }

    QStringList rankingNames() const
    {
        QStringList names;
        // Collects only labels named rankingName, in the order findChildren returns them.
        for (QLabel *label : view->rankingList()->findChildren<QLabel *>(QStringLiteral("rankingName")))
            names << label->text();
        return names;
    }
};

} // namespace

TEST(TimeReportViewTest, ShowsTheWeekAndFollowsPeriodDateAndStoreChanges)
{
    ReportFixture f;
    ASSERT_TRUE(f.waitForTotal(255));
    EXPECT_EQ(f.view->windowTitle(), QStringLiteral("時間レポート"));
    EXPECT_EQ(f.view->intervalTitleLabel()->text(), QStringLiteral("5月5日 – 5月11日"));
    EXPECT_EQ(f.metricTexts(), (QStringList{"4時間 15分", "開発", "2時間 30分", "比較データなし"}));
    EXPECT_EQ(f.rankingNames(), (QStringList{"開発", "会議", "学習"}));
    EXPECT_TRUE(f.view->rankingList()->findChild<QWidget *>(QStringLiteral("rankingOverTarget")))
        << "150 minutes of 開発 exceed its 120-minute target";
    ASSERT_NE(f.view->chartView()->chart()->series().size(), 0);
    auto *series = static_cast<QStackedBarSeries *>(f.view->chartView()->chart()->series().front());
    ASSERT_EQ(series->count(), 3);
    EXPECT_EQ(TestSupport::shownToolTip(series->barSets()[0]->label()), QStringLiteral("開発"));
    // Bar index 1 is Monday, since index 0 is Sunday as in weekdayNames.
    EXPECT_DOUBLE_EQ(series->barSets()[0]->at(1), 150) << "Monday's bar";

    // Hiding the second calendar drops its minutes.
    ASSERT_TRUE(TestSupport::run(f.store->toggleCalendarVisibility(id(11))));
    // Taking away the 45 minutes of 学習 in calendar 11 leaves 255 - 45 = 210.
    ASSERT_TRUE(f.waitForTotal(210));
    EXPECT_EQ(f.rankingNames(), (QStringList{"開発", "会議"}));

    // The next week has only the untagged half hour; the previous week had none.
    f.view->nextButton()->click();
    // One week on from May 7 at noon keeps noon; the second click reaches the week holding May 20.
    EXPECT_EQ(f.sceneState.selectedDate(), Fixtures::at(f.tokyo, 2024, 5, 14, 12));
    f.view->nextButton()->click();
    ASSERT_TRUE(f.waitForTotal(30));
    EXPECT_EQ(f.view->intervalTitleLabel()->text(), QStringLiteral("5月19日 – 5月25日"));
    EXPECT_EQ(f.metricTexts(), (QStringList{"30分", "タグなし", "0分", "比較データなし"}));
    f.view->previousButton()->click();
    ASSERT_TRUE(f.waitForTotal(0));
    // The week of May 12 to 18 holds nothing, so against the week before it, with 210 minutes, the
    // change is -100%.
    EXPECT_EQ(f.metricTexts(), (QStringList{"0分", "—", "0分", "-100%"}));
    EXPECT_TRUE(f.view->chartView()->showsPlaceholder());
    EXPECT_TRUE(f.rankingNames().isEmpty());
    EXPECT_TRUE(f.view->rankingList()->findChild<QWidget *>(QStringLiteral("contentUnavailable")));

    // The month keeps the selected date and counts every visible event of May.
    f.view->rangeButton(ReportRange::month)->click();
    EXPECT_EQ(f.view->range(), ReportRange::month);
    EXPECT_EQ(f.sceneState.selectedDate(), Fixtures::at(f.tokyo, 2024, 5, 14, 12));
    // Calendar 11 stays hidden, so May counts 150 + 60 + 30 = 240 minutes.
    ASSERT_TRUE(f.waitForTotal(240));
    EXPECT_EQ(f.view->intervalTitleLabel()->text(), QStringLiteral("2024年5月"));
    EXPECT_EQ(f.rankingNames(), (QStringList{"開発", "会議", "タグなし"}));
    EXPECT_FALSE(f.view->rankingList()->findChild<QWidget *>(QStringLiteral("rankingOverTarget")))
        << "the month's target is four weeks";
    auto *bar = f.view->rankingList()->findChild<QProgressBar *>(QStringLiteral("rankingProgress"));
    ASSERT_TRUE(bar);
    // The monthly target is 4 × 120 = 480 minutes, and 150 / 480 = 0.3125.
    EXPECT_EQ(bar->value(), 312) << "150 of 480 minutes";
    EXPECT_EQ(f.view->rankingList()->findChild<QLabel *>(QStringLiteral("rankingTarget"))->text(),
              QStringLiteral("目標 8時間"));
}

TEST(TimeReportViewTest, TagNamesReadAsTypedInTooltips)
{
    const QString name = QStringLiteral("R&D > \"本番\" の定例と振り返りと来期の計画の打ち合わせ");
    ReportFixture f(name);
    ASSERT_TRUE(f.waitForTotal(255));
    // The second metric label is the top tag, which here carries the name passed to the fixture.
    auto *topTag = qobject_cast<OutsideTextLabel *>(f.view->metricValueLabels()[1]);
    ASSERT_TRUE(topTag);
    EXPECT_EQ(topTag->fullText(), name);
    EXPECT_EQ(TestSupport::shownToolTip(topTag->toolTip()), name) << "the top tag";

    // A chart too narrow for the name: the legend cuts it and shows it whole as a tooltip.
    ReportChartView chart(nullptr, f.tokyo);
    // At 260 pixels wide, the legend cannot show the long name whole.
    chart.setFixedSize(260, 300);
    chart.setTotals(f.view->shownReport()->dailyTotals);
    chart.show();
    QStringList legendTips;
    // Legend items gain tooltips only once they are laid out, so this is retried until at least
    // one item has one.
    const auto collectLegendTips = [&] {
        legendTips.clear();
        for (const QGraphicsItem *item : chart.chart()->scene()->items())
            if (!item->toolTip().isEmpty())
                legendTips << TestSupport::shownToolTip(item->toolTip());
        return !legendTips.isEmpty();
    };
    ASSERT_TRUE(TestSupport::spinUntil(collectLegendTips)) << "the legend cuts the name once it is laid out";
    for (const QString &tip : legendTips)
        EXPECT_EQ(tip, name) << "the legend";
}

TEST(TimeReportViewTest, ExportOnlyExplains)
{
    ReportFixture f;
    ASSERT_TRUE(f.waitForTotal(255));
    // Saves are counted before the click, so the check covers only what the export button does.
    const qsizetype saves = f.service->saves.size();
    f.view->exportButton()->click();
    QMessageBox *box = f.view->exportMessage();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Google連携版で利用できます"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("レポートのエクスポートは、Google カレンダー連携後に利用できます。"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    box->buttons().front()->click();
    // Clicking OK must close the message, so that exportMessage() no longer returns it.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->exportMessage(); }));
    EXPECT_EQ(f.service->saves.size(), saves);
}
