/*
 * Checks the pure view models behind the calendar screens against exact values in Tokyo with a
 * Japanese locale. Covered are event chip layout and accessibility texts, account colours, the
 * week view's days, header, events and drafts, month grids and cells, the mini month, the calendar
 * picker, and search result rows. The helpers derive event ids from a number and default to
 * calendar 900, which the week fixture makes visible. Each test builds its own inputs from the
 * Fixtures namespace and shares no state with the others.
 */
#include "Stores/CalendarFixtures.h"
#include "Support/CalendarMath.h"
#include "Support/Theme.h"
#include "Views/Calendar/EventChipAccessibility.h"
#include "Views/Calendar/EventChipContentMode.h"
#include "Views/Calendar/MiniMonthModel.h"
#include "Views/Calendar/MonthViewModel.h"
#include "Views/Calendar/WeekViewModel.h"
#include "Views/EventSheets/CalendarPickerModel.h"
#include "Views/Parts/EventAccountColor.h"
#include "Views/Parts/EventTitlePresentation.h"
#include "Views/Search/SearchResultRow.h"

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

const CalendarContext kTokyo = tokyo();

// The event is shown with its own calendar as its only copy.
DisplayedEvent shown(const CalendarEvent &event)
{
    return DisplayedEvent {event, {event.calendarID}};
}

// The event gets id(n), and id(100 + n) as its second id. Its calendar defaults to id(900).
CalendarEvent timedEvent(int n, Date start, Date end, const QUuid &calendarID = id(900))
{
    return event(id(n), id(100 + n), calendarID, start, end);
}

// The end is the start of the Tokyo day that lies `days` after the first day, an exclusive end: 1
// June with 2 days ends at 3 June 00:00. The dereference assumes that day can be computed.
CalendarEvent allDayEvent(int n, Date firstDay, int days, const QUuid &calendarID = id(900))
{
    CalendarEvent e = event(id(n), id(100 + n), calendarID, firstDay, *CalendarMath::startOfDay(firstDay, days, kTokyo));
    e.isAllDay = true;
    return e;
}

TEST(EventChipTest, ContentModeByStyleAndHeight)
{
    struct Case {
        const char *name;
        EventChipStyle style;
        double height;
        EventChipContentMode mode;
    } cases[] = {
        {"short_timed", EventChipStyle::timed, 37, {2, 1, false}},
        {"tall_timed", EventChipStyle::timed, 38, {4, 2, true}},
        {"all_day", EventChipStyle::allDay, 100, {4, 1, false}},
        {"month", EventChipStyle::month, 100, {2, 1, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventChipContentMode::make(c.style, c.height), c.mode);
    }
}

TEST(EventChipTest, TitlesLabelsAndTimeValues)
{
    CalendarEvent e = timedEvent(1, at(kTokyo, 2026, 6, 1, 9, 5), at(kTokyo, 2026, 6, 2, 1, 0));
    e.title = QStringLiteral("  報告書 \n");
    EXPECT_EQ(EventTitlePresentation::title(e), QStringLiteral("報告書"));
    EXPECT_EQ(EventChipAccessibility::label(e), QStringLiteral("予定、報告書"));
    // The times are shown without dates and without a leading zero on the hour, even across
    // midnight: 9:05 to 1:00 the next day.
    EXPECT_EQ(EventChipAccessibility::value(e, kTokyo), QStringLiteral("9:05 – 1:00")) << "no dates, no leading zero";

    e.kind = EventKind::task;
    // The label's prefix depends on the kind and on completion: 予定, 未完了のタスク or 完了したタスク.
    EXPECT_EQ(EventChipAccessibility::label(e), QStringLiteral("未完了のタスク、報告書"));
    e.isCompleted = true;
    EXPECT_EQ(EventChipAccessibility::label(e), QStringLiteral("完了したタスク、報告書"));

    e.title = QStringLiteral("   ");
    // A blank title, after trimming, reads 予定あり. In the sorvel calendar it reads 無題の会議 instead,
    // and the label uses the same fallback.
    EXPECT_EQ(EventTitlePresentation::title(e), QStringLiteral("予定あり"));
    e.calendarID = CalendarSource::sorvel().id;
    EXPECT_EQ(EventTitlePresentation::title(e), QStringLiteral("無題の会議"));
    EXPECT_EQ(EventChipAccessibility::label(e), QStringLiteral("完了したタスク、無題の会議"));

    e.isAllDay = true;
    EXPECT_EQ(EventChipAccessibility::value(e, kTokyo), QStringLiteral("終日"));
}

TEST(EventAccountColorTest, ThePrimaryCopysAccountDecides)
{
    Account work = account(id(10), AccountKind::work);
    work.colorHex = QStringLiteral("#FF0000");
    CalendarSource workCalendar = calendar(id(20), id(10));
    workCalendar.colorHex = QStringLiteral("#00FF00");
    const QList<CalendarSource> calendars = {workCalendar, calendar(id(21), std::nullopt), calendar(id(22), id(99))};
    const QList<Account> accounts = {work};
    const auto colorIn = [&](const QUuid &calendarID) {
        // Each call shows a one-minute event in the given calendar. The colour comes from the
        // account that owns that calendar.
        return EventAccountColor::of(shown(timedEvent(1, Date(0), Date(60), calendarID)), calendars, accounts);
    };
    // The account's red wins over the calendar's green. Any broken link (no account, an account
    // that is missing, or a calendar that is missing) falls back to the theme accent.
    EXPECT_EQ(colorIn(id(20)), QColor(0xFF, 0, 0)) << "the account's colour, not the calendar's";
    EXPECT_EQ(colorIn(id(21)), ZodaduZodov::accent()) << "a calendar without account";
    EXPECT_EQ(colorIn(id(22)), ZodaduZodov::accent()) << "an account that is not found";
    EXPECT_EQ(colorIn(id(23)), ZodaduZodov::accent()) << "a calendar that is not found";
}

class WeekViewModelTest : public testing::Test {
protected:
    // Each test gets a fresh empty snapshot. SetUp adds calendar 900, which is visible, and 901,
    // whose last argument is false, which makes it hidden.
    AppSnapshot snapshot = AppSnapshot::empty();
    // Sunday 31 May to Saturday 6 June 2026.
    QList<Date> days = WeekViewModel::days(at(kTokyo, 2026, 6, 3, 15, 42), kTokyo);

    void SetUp() override
    {
        snapshot.calendars = {calendar(id(900), std::nullopt), calendar(id(901), std::nullopt, true, false)};
    }
};

TEST_F(WeekViewModelTest, ShowsTheSundayFirstWeekAndItsTitle)
{
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.front(), at(kTokyo, 2026, 5, 31));
    EXPECT_EQ(days.back(), at(kTokyo, 2026, 6, 6));
    EXPECT_EQ(WeekViewModel::weekTitle(days, kTokyo), QStringLiteral("5/31 – 6/6")) << "ICU's best ja_JP pattern for the template M月d日";
    // An empty list of days gives the generic title 週.
    EXPECT_EQ(WeekViewModel::weekTitle({}, kTokyo), QStringLiteral("週"));

    const QList<WeekViewModel::DayHeader> header = WeekViewModel::header(days, at(kTokyo, 2026, 6, 2, 8), kTokyo);
    ASSERT_EQ(header.size(), 7);
    EXPECT_EQ(header[0].weekday, QStringLiteral("日"));
    EXPECT_EQ(header[6].weekday, QStringLiteral("土"));
    EXPECT_EQ(header[2].help, QStringLiteral("2026年6月2日火曜日"));
    EXPECT_EQ(header[2].dayNumber, QStringLiteral("2日")) << "the day number in the user's (here Japanese) locale";
    // The same Tuesday in an en_US locale gives the bare number 2.
    EXPECT_EQ(WeekViewModel::header(days, Date(0), CalendarContext::make("Asia/Tokyo", QStringLiteral("en_US")))[2].dayNumber,
        QStringLiteral("2"));
    // Today is 2 June at 08:00, so only index 2, Tuesday, is marked as today.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(header[i].isToday, i == 2);
}

TEST_F(WeekViewModelTest, DisplaysVisibleEventsThatOverlapTheWeekStrictly)
{
    snapshot.events = {
        timedEvent(1, at(kTokyo, 2026, 6, 6, 23), at(kTokyo, 2026, 6, 7, 1)),
        timedEvent(2, at(kTokyo, 2026, 5, 30, 22), at(kTokyo, 2026, 5, 31)),
        timedEvent(3, at(kTokyo, 2026, 6, 1, 9), at(kTokyo, 2026, 6, 1, 10), id(901)),
        timedEvent(4, at(kTokyo, 2026, 6, 1, 9), at(kTokyo, 2026, 6, 1, 10)),
    };
    QList<QUuid> ids;
    for (const DisplayedEvent &e : WeekViewModel::displayedEvents(days, snapshot, kTokyo))
        ids.append(e.id());
    // Event 1 runs from Saturday 23:00 into Sunday and overlaps the week's end, so it is kept.
    // Event 2 ends exactly at the week's first midnight, so it is dropped. Event 3 is in hidden
    // calendar 901, so it is dropped. Event 4 starts on 1 June and therefore comes before event 1.
    EXPECT_EQ(ids, (QList<QUuid> {id(4), id(1)})) << "in start order; hidden and ended-at-Sunday-midnight left out";
}

TEST_F(WeekViewModelTest, AllDayItemsCoverExactlyTheirDays)
{
    const DisplayedEvent mondayToTuesday = shown(allDayEvent(1, at(kTokyo, 2026, 6, 1), 2));
    const DisplayedEvent timed = shown(timedEvent(2, at(kTokyo, 2026, 6, 1, 9), at(kTokyo, 2026, 6, 1, 10)));
    const QList<DisplayedEvent> events = {mondayToTuesday, timed};
    // A two-day item from 1 June appears on Monday and Tuesday only. The timed event on Monday is
    // never listed as all-day.
    EXPECT_EQ(WeekViewModel::allDayEvents(days[1], events, kTokyo).size(), 1);
    EXPECT_EQ(WeekViewModel::allDayEvents(days[2], events, kTokyo).size(), 1);
    EXPECT_TRUE(WeekViewModel::allDayEvents(days[3], events, kTokyo).isEmpty()) << "the exclusive end";
    EXPECT_TRUE(WeekViewModel::allDayEvents(days[0], events, kTokyo).isEmpty());
}

TEST_F(WeekViewModelTest, NewDraftsGoToTheFirstVisibleCalendar)
{
    const DateInterval interval {at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11)};
    QList<CalendarSource> calendars = {calendar(id(5), id(50), true, false), calendar(id(6), id(60)),
        calendar(id(7), std::nullopt)};
    // id(5) is hidden, so the draft goes to id(6), the first visible calendar in list order. The
    // rest of the draft takes neutral defaults.
    EventDraft draft = WeekViewModel::createDraft(interval, calendars);
    EXPECT_EQ(draft.calendarIDs, QList<QUuid> {id(6)});
    EXPECT_EQ(draft.start, interval.start);
    EXPECT_EQ(draft.end, interval.end);
    EXPECT_FALSE(draft.groupID);
    EXPECT_TRUE(draft.title.isEmpty());
    EXPECT_EQ(draft.availability, Availability::busy);
    EXPECT_EQ(draft.visibility, EventVisibility::normal);
    EXPECT_TRUE(draft.notifications.isEmpty());

    calendars[1].isVisible = false;
    calendars[2].isVisible = false;
    // With no visible calendar left, the draft gets no calendar at all.
    EXPECT_TRUE(WeekViewModel::createDraft(interval, calendars).calendarIDs.isEmpty());
}

TEST(MonthViewModelTest, GridsAreSixSundayFirstWeeks)
{
    struct Case {
        const char *name;
        Date selected;
        Date first;
        Date last;
        QString title;
    } cases[] = {
        {"february_starting_on_sunday", at(kTokyo, 2026, 2, 10), at(kTokyo, 2026, 2, 1), at(kTokyo, 2026, 3, 14),
            QStringLiteral("2026年2月")},
        {"august_starting_on_saturday", at(kTokyo, 2026, 8, 31, 23, 30), at(kTokyo, 2026, 7, 26),
            at(kTokyo, 2026, 9, 5), QStringLiteral("2026年8月")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Date> days = MonthViewModel::paddedMonthDays(c.selected, kTokyo);
        ASSERT_EQ(days.size(), 42);
        EXPECT_EQ(days.front(), c.first);
        EXPECT_EQ(days.back(), c.last);
        EXPECT_EQ(MonthViewModel::monthTitle(c.selected, kTokyo), c.title);
    }
    EXPECT_EQ(MonthViewModel::weekdaySymbols(at(kTokyo, 2026, 2, 10), kTokyo),
        (QList<QString> {u"日"_qs, u"月"_qs, u"火"_qs, u"水"_qs, u"木"_qs, u"金"_qs, u"土"_qs}));
    // These values match the larger of a sixth of the height, 160, and the content height: 1200
    // gives 200, and 600 gives 160, or 190 with content of 190.
    EXPECT_EQ(MonthViewModel::rowHeight(1200), 200);
    EXPECT_EQ(MonthViewModel::rowHeight(600), 160);
    EXPECT_EQ(MonthViewModel::rowHeight(600, 190), 190) << "the fullest cell's content";
    EXPECT_EQ(MonthViewModel::rowHeight(1200, 190), 200);
}

TEST(MonthViewModelTest, CellsListOverlappingEventsWithThreeChipsAndACount)
{
    const Date selected = at(kTokyo, 2026, 6, 15);
    const QList<Date> days = MonthViewModel::paddedMonthDays(selected, kTokyo);
    QList<DisplayedEvent> events = {
        shown(timedEvent(1, at(kTokyo, 2026, 6, 1, 22), at(kTokyo, 2026, 6, 2, 2))),
        shown(timedEvent(2, at(kTokyo, 2026, 6, 3, 10), at(kTokyo, 2026, 6, 4))),
        shown(timedEvent(3, at(kTokyo, 2026, 6, 5), at(kTokyo, 2026, 6, 5))),
        shown(timedEvent(4, at(kTokyo, 2026, 6, 6, 12), at(kTokyo, 2026, 6, 6, 12))),
    };
    for (int i = 0; i < 4; ++i)
        events.append(shown(timedEvent(10 + i, at(kTokyo, 2026, 6, 10, 9 + i), at(kTokyo, 2026, 6, 10, 10 + i))));
    for (int i = 0; i < 3; ++i)
        events.append(shown(timedEvent(20 + i, at(kTokyo, 2026, 6, 11, 9 + i), at(kTokyo, 2026, 6, 11, 10 + i))));

    const QList<MonthViewModel::DayCell> cells
        = MonthViewModel::cells(selected, days, events, at(kTokyo, 2026, 6, 2, 12), kTokyo);
    const auto cellOf = [&](int month, int day) {
        return *std::find_if(cells.cbegin(), cells.cend(),
            [&](const MonthViewModel::DayCell &c) { return c.day == at(kTokyo, 2026, month, day); });
    };
    EXPECT_EQ(cellOf(6, 1).chips.size(), 1);
    EXPECT_EQ(cellOf(6, 2).chips.size(), 1) << "22:00 to 02:00 shows on both days";
    EXPECT_EQ(cellOf(6, 3).chips.size(), 1);
    EXPECT_TRUE(cellOf(6, 4).chips.isEmpty()) << "ending at midnight is not the next day";
    EXPECT_TRUE(cellOf(6, 5).chips.isEmpty()) << "zero length at the start of a day is on no day";
    EXPECT_EQ(cellOf(6, 6).chips.size(), 1) << "zero length inside a day";
    // At most three chips are shown. Four events give three chips plus +1件, while exactly three
    // give no overflow text.
    EXPECT_EQ(cellOf(6, 10).chips.size(), 3);
    EXPECT_EQ(cellOf(6, 10).overflow, QStringLiteral("+1件"));
    EXPECT_EQ(cellOf(6, 11).chips.size(), 3);
    EXPECT_FALSE(cellOf(6, 11).overflow);

    EXPECT_EQ(cellOf(6, 2).tone, MonthViewModel::DayNumberTone::today);
    EXPECT_EQ(cellOf(6, 3).tone, MonthViewModel::DayNumberTone::primary);
    EXPECT_EQ(cellOf(5, 31).tone, MonthViewModel::DayNumberTone::outside);
    EXPECT_FALSE(cellOf(5, 31).isInDisplayedMonth);
    EXPECT_EQ(cellOf(6, 11).help, QStringLiteral("2026年6月11日木曜日"));

    // Today as a day of the next month gets no circle.
    const QList<MonthViewModel::DayCell> july = MonthViewModel::cells(at(kTokyo, 2026, 5, 15),
        MonthViewModel::paddedMonthDays(at(kTokyo, 2026, 5, 15), kTokyo), {}, at(kTokyo, 2026, 6, 2, 12), kTokyo);
    const auto todayInMay = std::find_if(july.cbegin(), july.cend(),
        [&](const MonthViewModel::DayCell &c) { return c.day == at(kTokyo, 2026, 6, 2); });
    ASSERT_NE(todayInMay, july.cend());
    EXPECT_EQ(todayInMay->tone, MonthViewModel::DayNumberTone::outside);
}

TEST(MiniMonthModelTest, MarksTheSelectedDayInItsMonth)
{
    const Date selected = at(kTokyo, 2026, 12, 11, 23, 30);
    EXPECT_EQ(MiniMonthModel::title(selected, kTokyo), QStringLiteral("2026年12月"));
    EXPECT_EQ(MiniMonthModel::weekdayInitials(selected, kTokyo),
        (QList<QString> {u"日"_qs, u"月"_qs, u"火"_qs, u"水"_qs, u"木"_qs, u"金"_qs, u"土"_qs}));
    const QList<std::optional<MiniMonthModel::Day>> cells = MiniMonthModel::cells(selected, kTokyo);
    ASSERT_EQ(cells.size(), 42);
    // December 2026 begins on a Tuesday, which leaves two empty cells. Its 31 days fill indexes 2
    // to 32, and 11 December sits at index 12.
    EXPECT_FALSE(cells[0]);
    EXPECT_FALSE(cells[1]);
    ASSERT_TRUE(cells[2]);
    EXPECT_EQ(cells[2]->day, at(kTokyo, 2026, 12, 1));
    EXPECT_EQ(cells[12]->help, QStringLiteral("2026年12月11日金曜日"));
    for (int i = 2; i < 33; ++i)
        EXPECT_EQ(cells[i]->isSelected, i == 12) << i;
    for (int i = 33; i < 42; ++i)
        EXPECT_FALSE(cells[i]) << "nine trailing empty cells";

    const QList<std::optional<MiniMonthModel::Day>> february = MiniMonthModel::cells(at(kTokyo, 2026, 2, 3), kTokyo);
    EXPECT_TRUE(february[0]) << "February 2026 starts on a Sunday";
    // February's 28 days start at index 0, which leaves 14 of the 42 cells empty.
    EXPECT_EQ(std::count_if(february.cbegin(), february.cend(), [](const auto &c) { return !c; }), 14);
}

TEST(CalendarPickerModelTest, GroupsCalendarsByAccount)
{
    const QList<Account> accounts = {account(id(10), AccountKind::work), account(id(11), AccountKind::personal)};
    const QList<CalendarSource> calendars = {calendar(id(1), id(10)), calendar(id(2), std::nullopt),
        calendar(id(3), id(99)), calendar(id(4), id(10), true, false)};
    // Calendar 2 has no account and goes to the unassigned group. Calendar 3 names the absent
    // account id(99) and appears in neither list. Accounts keep their input order.
    const CalendarPickerModel::Groups groups = CalendarPickerModel::groups(accounts, calendars);
    ASSERT_EQ(groups.unassigned.size(), 1);
    EXPECT_EQ(groups.unassigned[0].id, id(2));
    ASSERT_EQ(groups.accounts.size(), 2);
    ASSERT_EQ(groups.accounts[0].calendars.size(), 2) << "hidden calendars are offered too";
    EXPECT_EQ(groups.accounts[0].calendars[1].id, id(4));
    EXPECT_TRUE(groups.accounts[1].calendars.isEmpty()) << "an account without calendars keeps its header";
}

TEST(CalendarPickerModelTest, SelectionFollowsTheOrderOfTicking)
{
    QList<QUuid> selection;
    // Ticking appends an id that is not yet present. Unticking and ticking again moves the id to
    // the end.
    selection = CalendarPickerModel::toggled(selection, id(2), true);
    selection = CalendarPickerModel::toggled(selection, id(1), true);
    EXPECT_EQ(selection, (QList<QUuid> {id(2), id(1)}));
    selection = CalendarPickerModel::toggled(selection, id(2), true);
    EXPECT_EQ(selection, (QList<QUuid> {id(2), id(1)})) << "never twice";
    selection = CalendarPickerModel::toggled(selection, id(2), false);
    selection = CalendarPickerModel::toggled(selection, id(2), true);
    EXPECT_EQ(selection, (QList<QUuid> {id(1), id(2)}));
    EXPECT_EQ(CalendarPickerModel::toggled({id(3), id(1), id(3), id(9)}, id(3), false), (QList<QUuid> {id(1), id(9)}))
        << "every copy goes; unknown ids stay";
    EXPECT_TRUE(CalendarPickerModel::toggled({id(1)}, id(1), false).isEmpty());
}

TEST(SearchResultRowTest, TextsAndColoursOfARow)
{
    CalendarSource work = calendar(id(1), id(10));
    work.name = QStringLiteral("仕事");
    work.colorHex = QStringLiteral("#FF0000");
    CalendarSource home = calendar(id(2), std::nullopt);
    home.name = QStringLiteral("家");
    const QList<CalendarSource> calendars = {work, home};
    Tag meeting = tag(id(50), QStringLiteral("会議"), 0);
    meeting.colorHex = QStringLiteral("#00FF00");

    CalendarEvent overnight = timedEvent(1, at(kTokyo, 2026, 12, 11, 23), at(kTokyo, 2026, 12, 12, 1), id(2));
    overnight.tagID = id(50);
    // The copies are listed as home, then work. The names follow the calendars list instead, and
    // the colour comes from the event's own calendar.
    SearchResultRow row = SearchResultRow::make(DisplayedEvent {overnight, {id(2), id(1)}}, calendars, {meeting}, kTokyo);
    EXPECT_EQ(row.dateText, QStringLiteral("12月11日(金)"));
    EXPECT_EQ(row.timeText, QStringLiteral("23:00 – 1:00"));
    EXPECT_EQ(row.calendarNames, QStringLiteral("仕事、家")) << "in the store's calendar order";
    EXPECT_EQ(row.calendarColor, Color::fromHex(home.colorHex)) << "the primary copy's own calendar";
    EXPECT_EQ(row.tagName, QStringLiteral("会議"));
    EXPECT_EQ(row.tagColor, QColor(0, 0xFF, 0));
    // The replace turns the text into 予定、仕事、家、会議: the kind, the calendar names, then the tag.
    EXPECT_EQ(row.accessibilityLabel, QStringLiteral("予定、家、会議").replace(u"家、"_qs, u"仕事、家、"_qs));

    CalendarEvent task = allDayEvent(2, at(kTokyo, 2026, 12, 11), 1, id(77));
    task.kind = EventKind::task;
    task.isCompleted = true;
    task.tagID = id(51);
    // The task's calendar, id(77), is not in the list and it has no copies. Its tag, id(51), does
    // not exist.
    row = SearchResultRow::make(DisplayedEvent {task, {}}, calendars, {meeting}, kTokyo);
    EXPECT_EQ(row.timeText, QStringLiteral("終日"));
    EXPECT_EQ(row.calendarNames, QStringLiteral("不明なカレンダー"));
    EXPECT_EQ(row.calendarColor, ZodaduZodov::accent());
    EXPECT_EQ(row.tagName, QStringLiteral("タグなし")) << "a tag that no longer exists";
    EXPECT_FALSE(row.tagColor);
    EXPECT_TRUE(row.isTask);
    // The task is completed, so the row is marked as a task and struck through.
    EXPECT_TRUE(row.isStruckThrough);
}

} // namespace
