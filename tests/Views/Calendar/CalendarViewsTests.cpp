/*
 * Tests the calendar's Qt widgets (week grid, month grid, mini month, search page, calendar
 * picker, sidebar and content shell) against an AppStore loaded from an in-memory
 * FakeCalendarService. Workspace fills the fake service with one work account and two calendars,
 * builds the store over it and loads it before any view exists. Each test then drives a view with
 * synthetic mouse, key, help and accessibility events. It checks the outcome in SceneState
 * (selected date, event, anchor, pending draft, editor presentation), in the store's events, and
 * in what the fake service recorded or stored. Views get a context pinned to Tokyo and a fixed
 * clock, so "today" and the shown week never depend on when the tests run.
 */
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Stores/SceneState.h"
#include "TestSupport.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Calendar/MiniMonthView.h"
#include "Views/Calendar/MonthCalendarView.h"
#include "Views/Calendar/MonthDayCell.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekAllDayRow.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "Views/Calendar/WeekHeaderRow.h"
#include "Views/EventSheets/CalendarPickerView.h"
#include "Views/Parts/TextFitting.h"
#include "Views/Search/SearchView.h"
#include "Views/Shell/ContentView.h"
#include "Views/Shell/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

// Calendar context shared by every view and date in this file, except the mini month test, which
// builds its dates from CalendarContext::current().
const CalendarContext kTokyo = tokyo();

// Both lambdas ignore the real clock: the calendar is always kTokyo and "now" is the value
// captured by copy, so today's marker and the default week stay fixed for the test.
CalendarViewContext pinned(Date now)
{
    return CalendarViewContext {[] { return kTokyo; }, [now] { return now; }};
}

// Both ids passed to event() come from n: id(n) for the event and id(100 + n) for the second one,
// so distinct n never share either id.
CalendarEvent timedEvent(int n, Date start, Date end, const QUuid &calendarID, const QString &title = u"予定"_qs)
{
    return event(id(n), id(100 + n), calendarID, start, end, title);
}

// A loaded store over an in-memory back end with the built-in calendar and one account's calendar.
struct Workspace {
    // Shared with the store so tests can later read service->script (the calls the store made) and
    // service->stored (what was saved).
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    // Built only after the snapshot is filled, because load() reads the service's stored data.
    std::unique_ptr<AppStore> store;
    // Starts with the given selected date, which decides the week or month the views open on.
    SceneState sceneState;

    // By default selects 3 June 2026 09:00 in Tokyo; the name given to the account's calendar can
    // be overridden for tests that need tricky text.
    explicit Workspace(QList<CalendarEvent> events, Date selected = at(kTokyo, 2026, 6, 3, 9),
        const QString &calendarName = u"会議室"_qs)
        : sceneState(selected)
    {
        // Starts from an empty snapshot and replaces its accounts, calendars and events. Calendar
        // id(20) belongs to account id(10), whose colour is pure red, while the built-in calendar
        // belongs to no account.
        service->stored = AppSnapshot::empty();
        Account work = account(id(10), AccountKind::work);
        work.name = u"仕事"_qs;
        work.colorHex = u"#FF0000"_qs;
        CalendarSource local = CalendarSource::sorvel();
        CalendarSource workCalendar = calendar(id(20), id(10));
        workCalendar.name = calendarName;
        service->stored.accounts = {work};
        service->stored.calendars = {local, workCalendar};
        service->stored.events = std::move(events);
        // The store gets the same service and kTokyo; load() is run to completion here, so every
        // test starts with the events already in store->events().
        store = std::make_unique<AppStore>(service, nullptr, u"/tmp/google-oauth.json"_qs, kTokyo);
        TestSupport::run(store->load());
    }

    // Linear search of the store's current events by id(n); returns nullptr when none matches.
    const CalendarEvent *stored(int n) const
    {
        for (const CalendarEvent &e : store->events())
            if (e.id == id(n))
                return &e;
        return nullptr;
    }

    // Lets queued refreshes and saves finish.
    static void settle() { TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(30)); }
};

// Fixture with one week view over a single event on Monday 1 June 2026, 10:00 to 11:00, in the
// built-in calendar.
class WeekViewTest : public testing::Test {
protected:
    // Monday 1 June 2026, 10:00 to 11:00, in the built-in calendar.
    Workspace workspace {{timedEvent(1, at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), CalendarSource::sorvel().id)}};
    std::unique_ptr<WeekCalendarView> view;

    // The view's "now" is Tuesday 2 June 08:00, so Tuesday is today and the shown week is the one
    // holding 3 June, the selected date.
    void SetUp() override
    {
        view = std::make_unique<WeekCalendarView>(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
        view->resize(900, 700);
        view->show();
        // Waits until the scroll bar reaches 420, which is 7 × 60: the grid is one point per
        // minute, the same scale point() relies on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The grid opens scrolled to 07:00.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return view->gridScrollArea()->verticalScrollBar()->value() == 420; }));
    }

    TimeGrid *grid() const { return view->timeGrid(); }

    // A point of the grid at a day column (0 = Sunday) and minutes after midnight.
    QPoint point(int column, double minutes, double intoColumn = 20) const
    {
        // x skips the first 60 points of the grid, then whole day columns, then intoColumn points
        // into the wanted column; y is the minute count itself. Example: column 2 at 605 minutes
        // gives (60 + 2 × dayWidth + 20, 605), Tuesday 10:05.
        return QPointF(60 + grid()->dayWidth() * column + intoColumn, minutes).toPoint();
    }

    const TimeGridBlock &block(int n) const
    {
        const auto &blocks = grid()->blocks();
        // Blocks are matched by their layout id, not by position, because their order in blocks()
        // is not what the tests care about.
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(), [n](const TimeGridBlock &b) { return b.layout.id() == id(n); });
        EXPECT_NE(found, blocks.cend());
        return *found;
    }

    // Press, move, release in grid coordinates, which is how the grid tells a drag from a click.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, from);
        // Integer division can drop a remainder: for a drag of 75 points down each step is 18, so
        // four steps reach only 72.
        const QPoint step = (to - from) / 4;
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(grid(), from + step * i);
        // The last move lands exactly on the target so the drop point is not short by that
        // remainder.
        QTest::mouseMove(grid(), to);
        QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, to);
    }
};

// Checks the scroll position at the time of the first paint in two orders: the view added before
// its window is shown, and the view added to a window already on screen.
TEST(WeekViewScrollTest, TheFirstPaintAlreadyShowsSevenOClockAtTheTop)
{
    struct Case {
        const char *name;
        bool addedToAShownWindow;
    };
    for (const Case &c : {Case {"shown_with_its_window", false}, Case {"added_to_a_shown_window", true}}) {
        SCOPED_TRACE(c.name);
        // A new workspace per case keeps the two runs from sharing store or scene state.
        Workspace workspace {{timedEvent(1, at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), CalendarSource::sorvel().id)}};
        QWidget window;
        // The layout and the view both end up owned by the stack window, so they are destroyed
        // with it at the end of each iteration.
        auto *layout = new QVBoxLayout(&window);
        window.resize(900, 700);
        if (c.addedToAShownWindow) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        auto *view = new WeekCalendarView(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
        std::optional<int> atFirstPaint;
        // Records only the first paint; later paints after a scroll would hide a first frame drawn
        // at the wrong offset.
        QObject::connect(view->timeGrid(), &TimeGrid::painted, view, [&] {
            if (!atFirstPaint)
                atFirstPaint = view->gridScrollArea()->verticalScrollBar()->value();
        });
        layout->addWidget(view);
        if (!c.addedToAShownWindow)
            window.show();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return atFirstPaint.has_value(); }));
        // 420 is 07:00 at one point per minute.
        EXPECT_EQ(*atFirstPaint, 420);
    }
}

TEST_F(WeekViewTest, ShowsTheWeekOfTheSelectedDate)
{
    // Weeks start on Sunday: the week holding 3 June 2026 runs from Sunday 31 May to Saturday 6
    // June.
    EXPECT_EQ(view->days().front(), Fixtures::at(kTokyo, 2026, 5, 31));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("5/31 – 6/6"));
    ASSERT_EQ(grid()->blocks().size(), 1);
    // Column index 1 is Monday, the day of the fixture's event.
    EXPECT_EQ(block(1).dayIndex, 1);
    const auto buttons = view->headerRow()->buttons();
    // Button 2 is Tuesday 2 June, the pinned today.
    EXPECT_TRUE(buttons[2]->header().isToday);
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("2026年6月2日火曜日"));

    buttons[3]->click();
    EXPECT_EQ(workspace.sceneState.selectedDate(), Fixtures::at(kTokyo, 2026, 6, 3)) << "the start of the clicked day";
    EXPECT_TRUE(view->scheduleStripSlot()->isHidden()) << "the strip slot stays empty until a strip is put in";

    // Moving the selection to 10 June swaps the view to the week from Sunday 7 June, which holds
    // no event.
    workspace.sceneState.setSelectedDate(Fixtures::at(kTokyo, 2026, 6, 10));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return view->days().front() == Fixtures::at(kTokyo, 2026, 6, 7); }));
    EXPECT_TRUE(grid()->blocks().isEmpty());
}

TEST_F(WeekViewTest, DragOnEmptyGridOpensTheEditorWithThePendingDraft)
{
    // Drags on Tuesday from 10:05 (605 minutes) to 11:20 (680 minutes) across empty grid.
    drag(point(2, 605), point(2, 680));
    const auto draft = workspace.sceneState.pendingEventDraft();
    ASSERT_TRUE(draft);
    // The start moves back to 10:00 and the end forward to 11:30, so the draft covers the dragged
    // span on whole steps.
    EXPECT_EQ(draft->start, Fixtures::at(kTokyo, 2026, 6, 2, 10));
    EXPECT_EQ(draft->end, Fixtures::at(kTokyo, 2026, 6, 2, 11, 30));
    EXPECT_EQ(draft->calendarIDs, QList<QUuid> {CalendarSource::sorvel().id}) << "the first visible calendar";
    EXPECT_EQ(workspace.sceneState.editorPresentation(), EditorPresentation::create());
    EXPECT_FALSE(grid()->drag()) << "the preview is gone";

    // Clears the editor so the following click's draft is checked on its own.
    workspace.sceneState.setEditorPresentation(std::nullopt);
    // A click on Thursday at 14:05 (845 minutes) proposes 14:00 to 15:00.
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, point(4, 845));
    ASSERT_TRUE(workspace.sceneState.pendingEventDraft());
    EXPECT_EQ(workspace.sceneState.pendingEventDraft()->start, Fixtures::at(kTokyo, 2026, 6, 4, 14));
    EXPECT_EQ(workspace.sceneState.pendingEventDraft()->end, Fixtures::at(kTokyo, 2026, 6, 4, 15)) << "a click proposes one hour";
}

TEST_F(WeekViewTest, MovingABlockSavesTheNewTimesThroughTheStore)
{
    const QRectF frame = block(1).frame;
    const QPoint from = frame.center().toPoint();
    // One day to the right and 30 minutes down.
    drag(from, from + QPointF(grid()->dayWidth(), 30).toPoint());
    // The save is asynchronous: waits for exactly one updateEvents call on the service and for the
    // store's persistence transaction to end.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return workspace.service->script.count(u"updateEvents"_qs) == 1 && !workspace.store->isPersistenceTransactionActive();
    }));
    EXPECT_EQ(workspace.stored(1)->start, Fixtures::at(kTokyo, 2026, 6, 2, 10, 30));
    EXPECT_EQ(workspace.stored(1)->end, Fixtures::at(kTokyo, 2026, 6, 2, 11, 30));
    // Checks the fake service's own copy, which proves the new times were written and not only
    // held by the store.
    EXPECT_EQ(workspace.service->stored.events.front().start, Fixtures::at(kTokyo, 2026, 6, 2, 10, 30)) << "and saved";
    // The drag preview is cleared only after the store has handled the move, and the block is
    // drawn from the store's event, hence the wait for day index 2.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !grid()->drag() && block(1).dayIndex == 2; }))
        << "the preview goes once the move is handled and the block follows the store";
}

TEST_F(WeekViewTest, DraggingTheLowerEdgeResizes)
{
    const QRectF frame = block(1).frame;
    // Grabs 2 points above the block's bottom edge, inside the block, where the press resizes
    // instead of moving.
    const QPoint from(static_cast<int>(frame.center().x()), static_cast<int>(frame.bottom() - 2));
    // 60 points down adds 60 minutes to the end only.
    drag(from, from + QPoint(0, 60));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return workspace.stored(1)->end != Fixtures::at(kTokyo, 2026, 6, 1, 11); }));
    EXPECT_EQ(workspace.stored(1)->start, Fixtures::at(kTokyo, 2026, 6, 1, 10));
    EXPECT_EQ(workspace.stored(1)->end, Fixtures::at(kTokyo, 2026, 6, 1, 12));
}

TEST_F(WeekViewTest, AShortPressIsAClickThatSelectsTheBlock)
{
    const QPoint centre = block(1).frame.center().toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, centre);
    // A 3-point move stays under the drag threshold, so the release counts as a click.
    QTest::mouseMove(grid(), centre + QPoint(3, 0));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(3, 0));
    EXPECT_EQ(workspace.sceneState.selectedEventID(), id(1));
    EXPECT_EQ(workspace.sceneState.selectedEventAnchor(),
        (EventPopoverAnchor {id(1), EventPopoverAnchor::Surface::weekTimed(Fixtures::at(kTokyo, 2026, 6, 1), 0)}));
    EXPECT_EQ(workspace.service->script.count(u"updateEvents"_qs), 0) << "nothing was moved";
    // anchorRect must find a rectangle for that anchor, or no popover could be placed.
    EXPECT_TRUE(view->anchorRect(*workspace.sceneState.selectedEventAnchor()));
}

TEST_F(WeekViewTest, PaintedBlocksAreButtonsForAssistiveTechnology)
{
    QAccessibleInterface *gridInterface = QAccessible::queryAccessibleInterface(grid());
    ASSERT_TRUE(gridInterface);
    // The painted grid exposes one accessible child per block; the fixture has one event.
    ASSERT_EQ(gridInterface->childCount(), 1);
    QAccessibleInterface *block = gridInterface->child(0);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->role(), QAccessible::Button);
    EXPECT_EQ(block->text(QAccessible::Name), QStringLiteral("予定、予定"));
    EXPECT_EQ(block->text(QAccessible::Value), QStringLiteral("10:00 – 11:00"));
    EXPECT_EQ(block->text(QAccessible::Help), QStringLiteral("予定の詳細を表示"));
    ASSERT_TRUE(block->actionInterface());
    // Pressing through the accessibility action does what a mouse click does and selects the
    // event.
    block->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(workspace.sceneState.selectedEventID(), id(1));
}

TEST_F(WeekViewTest, AllDayChipsSelectTheirOwnDay)
{
    // An all-day event from 2 June to 5 June in the work account's calendar; the end is exclusive,
    // so it covers 2, 3 and 4 June.
    CalendarEvent trip = timedEvent(2, Fixtures::at(kTokyo, 2026, 6, 2), Fixtures::at(kTokyo, 2026, 6, 5), id(20), u"出張"_qs);
    trip.isAllDay = true;
    EventDraft draft(trip, {id(20)}, kTokyo);
    // The group id is cleared before saving; saveEvent is then run to completion.
    draft.groupID.reset();
    ASSERT_TRUE(TestSupport::run(workspace.store->saveEvent(draft, std::nullopt)));
    // The chip appears only after the store's update reaches the view, hence the wait.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return view->allDayRow()->chips(3).size() == 1; }));
    EXPECT_EQ(view->allDayRow()->chips(2).size(), 1);
    EXPECT_EQ(view->allDayRow()->chips(4).size(), 1);
    // Column 5 is Friday 5 June, the exclusive end, so it shows no chip.
    EXPECT_TRUE(view->allDayRow()->chips(5).isEmpty());
    EventChipView *middle = view->allDayRow()->chips(3).front();
    // Calendar id(20) belongs to account id(10), whose colour is #FF0000.
    EXPECT_EQ(middle->accountColor(), QColor(0xFF, 0, 0)) << "the account's colour";
    middle->click();
    // The chip reports the day it sits on, 3 June, not the event's start, so the popover opens
    // over the clicked chip.
    EXPECT_EQ(workspace.sceneState.selectedEventAnchor()->surface,
        EventPopoverAnchor::Surface::weekAllDay(Fixtures::at(kTokyo, 2026, 6, 3)));
    EXPECT_TRUE(view->anchorRect(*workspace.sceneState.selectedEventAnchor()));
}

// Titles and calendar names come from outside: every tooltip shows them as they were written,
// never as markup and never with entities.
TEST(ToolTipTest, TitlesAndNamesReadAsTyped)
{
    // Without a "<", an escaped text is not taken for markup and would show its entities.
    const QString title = u"R&D review: a > b \"quoted\""_qs;
    const QString calendarName = u"R&D \"会議室\""_qs;
    // A timed event on Monday and a one-day all-day event on Tuesday, both titled with characters
    // that markup treats specially.
    CalendarEvent timed = timedEvent(1, at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), id(20), title);
    CalendarEvent allDay = timedEvent(2, at(kTokyo, 2026, 6, 2), at(kTokyo, 2026, 6, 3), id(20), title);
    allDay.isAllDay = true;
    // The calendar name with "&" and quotes goes to the work calendar, so the sidebar row must
    // show it too.
    Workspace workspace({timed, allDay}, at(kTokyo, 2026, 6, 3, 9), calendarName);

    WeekCalendarView week(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    week.resize(900, 700);
    week.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&week));
    TimeGrid *grid = week.timeGrid();
    ASSERT_EQ(grid->blocks().size(), 1);
    const QPoint centre = grid->blocks().front().frame.center().toPoint();
    // A tooltip request at the block's centre, in grid coordinates with the matching global
    // position, as the platform would send it.
    QHelpEvent help(QEvent::ToolTip, centre, grid->mapToGlobal(centre));
    QApplication::sendEvent(grid, &help);
    // shownToolTip turns the tooltip text into what the user would read, so the comparison covers
    // the markup handling.
    EXPECT_EQ(TestSupport::shownToolTip(QToolTip::text()), title) << "a block of the time grid";
    QToolTip::hideText();
    // The all-day chip is waited for because it may be laid out after the window is exposed.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return week.allDayRow()->chips(2).size() == 1; }));
    EXPECT_EQ(TestSupport::shownToolTip(week.allDayRow()->chips(2).front()->toolTip()), title) << "an all-day chip";

    MonthCalendarView month(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    month.resize(1000, 900);
    month.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&month));
    // The month grid starts on Sunday 31 May, so index 1 is Monday 1 June, the day of the timed
    // event.
    MonthDayCell *first = month.cells()[1];
    ASSERT_EQ(first->cell().day, at(kTokyo, 2026, 6, 1));
    ASSERT_EQ(first->chips().size(), 1);
    EXPECT_EQ(TestSupport::shownToolTip(first->chips().front()->toolTip()), title) << "a chip of the month";

    SidebarView sidebar(*workspace.store, workspace.sceneState);
    sidebar.resize(224, 800);
    sidebar.show();
    // Sidebar calendar rows are found by an object name built from "calendar-" and the calendar id
    // without braces.
    auto *row = sidebar.findChild<QWidget *>(u"calendar-"_qs + id(20).toString(QUuid::WithoutBraces));
    ASSERT_TRUE(row);
    EXPECT_EQ(TestSupport::shownToolTip(row->toolTip()), calendarName) << "a calendar of the sidebar";
}

TEST(MonthViewTest, DayNumbersChipsAndDoubleClicks)
{
    QList<CalendarEvent> events;
    // Five one-hour events on 10 June, from 09:00 to 14:00, more than a month cell shows.
    for (int i = 0; i < 5; ++i)
        events.append(timedEvent(1 + i, at(kTokyo, 2026, 6, 10, 9 + i), at(kTokyo, 2026, 6, 10, 10 + i), id(20)));
    Workspace workspace(events, at(kTokyo, 2026, 6, 15));
    MonthCalendarView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    // The height leaves 1,200 points for the six week rows, 200 each, as the height check below
    // expects.
    view.resize(1000, 1200 + 29);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("2026年6月"));
    // Six weeks of seven days, 42 cells, whatever the month.
    ASSERT_EQ(view.cells().size(), 42);
    // With the grid starting on 31 May, index n is June n for n from 1 to 30.
    MonthDayCell *tenth = view.cells()[10];
    ASSERT_EQ(tenth->cell().day, at(kTokyo, 2026, 6, 10));
    // Three chips fit; the other two are counted in the overflow label.
    EXPECT_EQ(tenth->chips().size(), 3);
    EXPECT_EQ(tenth->overflowLabel()->text(), QStringLiteral("+2件"));
    EXPECT_TRUE(tenth->overflowLabel()->isVisibleTo(tenth));
    EXPECT_EQ(tenth->height(), 200) << "six rows fill a grid area of 1,200 points";

    // The second chip is id(2), the 10:00 event, and the anchor records the month surface for 10
    // June.
    tenth->chips()[1]->click();
    EXPECT_EQ(workspace.sceneState.selectedEventAnchor(),
        (EventPopoverAnchor {id(2), EventPopoverAnchor::Surface::month(at(kTokyo, 2026, 6, 10))}));
    EXPECT_TRUE(view.anchorRect(*workspace.sceneState.selectedEventAnchor()));

    // A day of the next month: the month follows the selected date.
    MonthDayCell *julyFirst = view.cells()[31];
    ASSERT_EQ(julyFirst->cell().day, at(kTokyo, 2026, 7, 1));
    julyFirst->numberButton()->click();
    EXPECT_EQ(workspace.sceneState.selectedDate(), at(kTokyo, 2026, 7, 1));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return view.windowTitle() == QStringLiteral("2026年7月"); }));

    // A double-click on the cell asks for the editor with the default draft of that day.
    workspace.sceneState.setPendingEventDraft(EventDraft());
    // After the switch the July grid starts on Sunday 28 June, so index 20 is 18 July; the test
    // reads the day from the cell.
    MonthDayCell *cell = view.cells()[20];
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(cell->width() - 10, cell->height() - 10));
    EXPECT_EQ(workspace.sceneState.selectedDate(), cell->cell().day);
    EXPECT_FALSE(workspace.sceneState.pendingEventDraft());
    EXPECT_EQ(workspace.sceneState.editorPresentation(), EditorPresentation::create());
}

TEST(MiniMonthTest, LivesThroughNavigationAccountAndCalendarChanges)
{
    // The sidebar's mini month reads the user's own calendar.
    const CalendarContext local = CalendarContext::current();
    // Selected date 11 December 2026 at 23:30 in the local calendar.
    Workspace workspace({}, at(local, 2026, 12, 11, 23, 30));
    SidebarView sidebar(*workspace.store, workspace.sceneState);
    sidebar.resize(224, 800);
    sidebar.show();
    MiniMonthView *mini = sidebar.miniMonth();
    // QPointer turns null if the widget is destroyed, which tells a rebuilt mini month from the
    // same one.
    const QPointer<MiniMonthView> guard(mini);
    EXPECT_TRUE(mini->isVisibleTo(&sidebar));

    for (NavigationItem item : {NavigationItem::month, NavigationItem::search, NavigationItem::report,
             NavigationItem::settings, NavigationItem::meetings, NavigationItem::week}) {
        workspace.sceneState.selectNavigation(item);
        QApplication::processEvents();
        // The mini month is shown in every section except settings and meetings.
        const bool calendarSection = item != NavigationItem::settings && item != NavigationItem::meetings;
        EXPECT_EQ(mini->isVisibleTo(&sidebar), calendarSection) << enumText(item);
    }
    // Hiding a calendar makes the store refresh; settle() lets that work finish before the checks.
    TestSupport::run(workspace.store->toggleCalendarVisibility(id(20)));
    Workspace::settle();
    EXPECT_TRUE(guard) << "the same view, never rebuilt";
    EXPECT_EQ(sidebar.miniMonth(), mini);
    EXPECT_TRUE(mini->isVisibleTo(&sidebar));

    EXPECT_EQ(mini->titleLabel()->text(), QStringLiteral("2026年12月"));
    // December 2026 begins on a Tuesday: the 3rd is the fifth cell.
    MiniMonthDayButton *third = mini->dayButtons()[4];
    ASSERT_TRUE(third->day());
    third->click();
    EXPECT_EQ(workspace.sceneState.selectedDate(), at(local, 2026, 12, 3));
    EXPECT_TRUE(mini->dayButtons()[4]->day()->isSelected);
    // Index 12 is the 11th, the date selected before the click, which must lose its marker.
    EXPECT_FALSE(mini->dayButtons()[12]->day()->isSelected);
    EXPECT_FALSE(mini->dayButtons()[0]->isEnabled()) << "a day of another month is an empty box";
}

class SearchViewTest : public testing::Test {
protected:
    static QList<CalendarEvent> events()
    {
        // Relative to the pinned now of 2 June: two upcoming events in different calendars and one
        // past event in the work calendar.
        CalendarEvent abc = timedEvent(1, at(kTokyo, 2026, 6, 5, 10), at(kTokyo, 2026, 6, 5, 11), id(20), u"abc 定例"_qs);
        CalendarEvent cafe = timedEvent(2, at(kTokyo, 2026, 6, 6, 10), at(kTokyo, 2026, 6, 6, 11), CalendarSource::sorvel().id, u"Café"_qs);
        CalendarEvent past = timedEvent(3, at(kTokyo, 2026, 5, 1, 10), at(kTokyo, 2026, 5, 1, 11), id(20), u"abc 昔"_qs);
        return {abc, cafe, past};
    }
};

TEST_F(SearchViewTest, QueryAccountAndPastFilters)
{
    Workspace workspace(events());
    SearchView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    view.resize(900, 600);
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("検索"));
    EXPECT_TRUE(view.query().isEmpty());
    EXPECT_EQ(view.results().size(), 2) << "an empty query lists every upcoming event";
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("2件"));
    EXPECT_EQ(view.searchField()->placeholderText(), QStringLiteral("予定やタスクを検索"));

    // Full-width letters match the lower-case "abc" title, so matching folds character width and
    // case.
    view.searchField()->setText(u"ＡＢＣ"_qs);
    ASSERT_EQ(view.results().size(), 1);
    EXPECT_EQ(view.results().front().id(), id(1));
    // "cafe" matches "Café", so accents are folded too.
    view.searchField()->setText(u"cafe"_qs);
    ASSERT_EQ(view.results().size(), 1);
    EXPECT_EQ(view.results().front().id(), id(2));

    view.searchField()->setText(u"zzz"_qs);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0件"));
    // With no match the page swaps its content for the empty-state widget.
    EXPECT_EQ(view.currentContent()->objectName(), QStringLiteral("searchEmptyState"));
    EXPECT_EQ(view.currentContent()->findChild<QLabel *>(u"emptyTitle"_qs)->text(), QStringLiteral("予定が見つかりません"));

    view.searchField()->clear();
    // Two account pills; the first starts selected and the second is account id(10).
    ASSERT_EQ(view.pills().size(), 2);
    EXPECT_TRUE(view.pills()[0]->isSelected());
    view.pills()[1]->click();
    EXPECT_EQ(view.selectedAccountID(), id(10));
    EXPECT_FALSE(view.pills()[0]->isSelected());
    // Only the work account's upcoming event remains, since the built-in "Café" event belongs to
    // no account.
    ASSERT_EQ(view.results().size(), 1) << "the built-in calendar belongs to no account";
    EXPECT_EQ(view.results().front().id(), id(1));

    // Adding past events also stores the choice in the preferences, so the results come back after
    // the change settles, hence the wait.
    view.pastEventsToggle()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return view.results().size() == 2; })) << "past events of the account";
    EXPECT_TRUE(workspace.store->preferences().includePastSearchResults);
    EXPECT_TRUE(view.pastEventsToggle()->isChecked());

    view.resultList()->setFocus();
    const QModelIndex first = view.resultList()->model()->index(0, 0);
    QTest::mouseClick(view.resultList()->viewport(), Qt::LeftButton, Qt::NoModifier,
        view.resultList()->visualRect(first).center());
    // A click on a result row anchors the popover on the search surface.
    EXPECT_EQ(workspace.sceneState.selectedEventAnchor()->surface, EventPopoverAnchor::Surface::search());
    EXPECT_TRUE(view.anchorRect(*workspace.sceneState.selectedEventAnchor()));
    // Lets the preference save finish before the workspace is destroyed.
    Workspace::settle();
}

TEST_F(SearchViewTest, TheNewestQueryWinsAndTheEventLoopKeepsTicking)
{
    QList<CalendarEvent> many;
    // 20,000 events spread over 1 to 28 July, alternating between two titles, so each of the first
    // two queries matches about 10,000 events.
    for (int i = 0; i < 20'000; ++i)
        many.append(timedEvent(1000 + i, at(kTokyo, 2026, 7, 1 + i % 28, 9), at(kTokyo, 2026, 7, 1 + i % 28, 10), id(20),
            i % 2 ? u"週次 レビュー"_qs : u"採用面接"_qs));
    // The only event matching the last query, on 5 June.
    many.append(timedEvent(1, at(kTokyo, 2026, 6, 5, 10), at(kTokyo, 2026, 6, 5, 11), id(20), u"ただ一つの予定"_qs));
    Workspace workspace(many);
    // Every search off the UI thread, whatever the size.
    SearchView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)), 0);
    // The view searches once on creation; the test starts only after that first search is done.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isSearching(); }));

    QList<qsizetype> shown;
    // Records the result count each time results reach the screen, to catch an older query's
    // results shown late.
    QObject::connect(&view, &SearchView::resultsShown, [&] { shown.append(view.results().size()); });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer counts event-loop turns while the searches run.
    ticker.start(1);

    // Three queries in a row without returning to the event loop; only the last one should ever
    // show.
    view.searchField()->setText(u"週"_qs);
    view.searchField()->setText(u"採用"_qs);
    view.searchField()->setText(u"ただ一つ"_qs);
    EXPECT_TRUE(view.isSearching());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view.isSearching(); }));
    EXPECT_GT(ticks, 0) << "the event loop ran while the searches did";
    ASSERT_FALSE(shown.isEmpty());
    // One showing with one result proves the two earlier, larger searches were never shown.
    EXPECT_EQ(shown, QList<qsizetype> {1}) << "only the newest query's results were ever shown";
    EXPECT_EQ(view.results().front().id(), id(1));
}

TEST(CalendarPickerViewTest, CheckboxesEditTheCreatorsListInTickingOrder)
{
    Account work = account(id(10), AccountKind::work);
    work.name = u"仕事"_qs;
    CalendarSource local = CalendarSource::sorvel();
    // The extra boolean arguments make this calendar hidden, which the picker must still offer.
    CalendarSource rnd = calendar(id(20), id(10), true, false);
    rnd.name = u"R&D"_qs;
    // Owned by account id(99), which is not in the accounts passed to the picker.
    CalendarSource stray = calendar(id(30), id(99));
    // id(77) matches no calendar shown and must survive every edit.
    QList<QUuid> selection {id(77)};
    // The picker reads and writes the selection only through these two callbacks.
    CalendarPickerView picker({[&] { return selection; }, [&](QList<QUuid> ids) { selection = std::move(ids); }});
    picker.setContent({work}, {local, rnd, stray});
    picker.show();

    ASSERT_TRUE(picker.checkBox(local.id));
    ASSERT_TRUE(picker.checkBox(rnd.id)) << "a hidden calendar is offered";
    EXPECT_FALSE(picker.checkBox(stray.id)) << "a calendar of an unknown account is not";
    // The ampersand is doubled so the check box does not turn it into a shortcut marker.
    EXPECT_EQ(picker.checkBox(rnd.id)->text(), QStringLiteral("R&&D")) << "shown as R&D, not as a shortcut";

    picker.checkBox(rnd.id)->click();
    picker.checkBox(local.id)->click();
    // Ticks append in click order after the ids already there.
    EXPECT_EQ(selection, (QList<QUuid> {id(77), id(20), local.id})) << "unknown ids stay, new ones go last";
    // Unticking removes only that id and keeps the order of the rest.
    picker.checkBox(rnd.id)->click();
    EXPECT_EQ(selection, (QList<QUuid> {id(77), local.id}));

    selection = {id(20)};
    // The picker pulls the selection from the getter again and updates its boxes to match.
    picker.refreshSelection();
    EXPECT_TRUE(picker.checkBox(rnd.id)->isChecked());
    EXPECT_FALSE(picker.checkBox(local.id)->isChecked());
}

TEST(ContentViewSectionsTest, SectionsShowTheCalendarViewsAndSearchTakesTheToolbar)
{
    Workspace workspace({timedEvent(1, at(kTokyo, 2026, 6, 1, 10), at(kTokyo, 2026, 6, 1, 11), id(20))});
    ContentView content(*workspace.store, workspace.sceneState);
    content.resize(1280, 800);
    content.show();
    // The week view is the section shown before any navigation.
    EXPECT_TRUE(qobject_cast<WeekCalendarView *>(content.detailView()));
    workspace.sceneState.selectNavigation(NavigationItem::month);
    EXPECT_TRUE(qobject_cast<MonthCalendarView *>(content.detailView()));
    EXPECT_EQ(content.windowTitle(), content.detailView()->windowTitle()) << "the window is titled after the month";

    workspace.sceneState.selectNavigation(NavigationItem::search);
    auto *search = qobject_cast<SearchView *>(content.detailView());
    ASSERT_TRUE(search);
    // The search page puts its field into the shared toolbar, so it is looked up there and not in
    // the page.
    QLineEdit *field = content.toolbar()->findChild<QLineEdit *>(u"searchField"_qs);
    ASSERT_TRUE(field) << "the search field sits in the toolbar";
    EXPECT_TRUE(field->isVisibleTo(content.toolbar()));
    // Typing into the toolbar field reaches the page's query.
    QTest::keyClicks(field, u"abc"_qs);
    EXPECT_EQ(search->query(), QStringLiteral("abc"));

    workspace.sceneState.selectNavigation(NavigationItem::week);
    // Lets the section switch finish before the toolbar is checked.
    QApplication::processEvents();
    EXPECT_FALSE(content.toolbar()->findChild<QLineEdit *>(u"searchField"_qs)) << "and leaves with its page";
    workspace.sceneState.selectNavigation(NavigationItem::search);
    search = qobject_cast<SearchView *>(content.detailView());
    ASSERT_TRUE(search);
    // Coming back to search builds a new page, so the earlier "abc" is gone.
    EXPECT_TRUE(search->query().isEmpty()) << "a new page starts with an empty query";
}

} // namespace

// The calendar of the smallest window in Japanese, where a day number reads "13日": today's number
// in the week header and in the month view, and the selected day in the mini month, stand whole on
// their markers, and nothing else of the window is cut or covered.
TEST(CalendarScreensTest, DayMarkersHoldTheirNumbersWholeInTheSmallestWindow)
{
    // One event on 13 June with a long title, and 13 June selected, so both the week and the month
    // show that day with the event.
    Workspace workspace({timedEvent(1, at(kTokyo, 2026, 6, 13, 10), at(kTokyo, 2026, 6, 13, 11), CalendarSource::sorvel().id,
                                    u"四半期ビジネスレビューと来期の重点施策の合意"_qs)},
                        at(kTokyo, 2026, 6, 13, 9));
    // Now is pinned to 13 June 08:00, which makes the 13th today in the week header and in the
    // month grid.
    ContentView content(*workspace.store, workspace.sceneState, nullptr, pinned(at(kTokyo, 2026, 6, 13, 8)));
    // Shows the whole content at 1000 × 640.
    TextFitting::show(&content, QSize(1000, 640));
    for (NavigationItem section : {NavigationItem::week, NavigationItem::month}) {
        // Marks failures with the section number, since the same checks run for both sections.
        SCOPED_TRACE(int(section));
        workspace.sceneState.selectNavigation(section);
        TextFitting::settle();
        // Each entry pairs a text with the widget, font and rectangle it is painted in, for
        // TextFitting to check for cut or covered text.
        QList<TextFitting::PaintedText> painted;
        bool today = false;
        if (auto *week = qobject_cast<WeekCalendarView *>(content.detailView())) {
            for (WeekDayButton *day : week->headerRow()->buttons()) {
                painted.append({u"weekday"_qs, day, day->header().weekday, day->weekdayFont(), day->weekdayRect()});
                painted.append({u"week day number"_qs, day, day->header().dayNumber, day->numberFont(), day->numberMarker()});
                // Confirms the check covers the case named in the title: today's number drawn as
                // "13日".
                today = today || (day->header().isToday && day->header().dayNumber == u"13日"_qs);
            }
        } else if (auto *month = qobject_cast<MonthCalendarView *>(content.detailView())) {
            for (MonthDayCell *cell : month->cells()) {
                MonthDayNumberButton *number = cell->numberButton();
                painted.append({u"month day number"_qs, number, number->text(), number->numberFont(), QRectF(number->rect())});
                today = today || (number->tone() == MonthViewModel::DayNumberTone::today && number->text() == u"13日"_qs);
            }
        }
        EXPECT_TRUE(today) << "today is the 13th";
        bool selected = false;
        // The sidebar's mini month is checked in both sections, since it stays on screen with
        // either.
        for (MiniMonthDayButton *day : content.sidebar()->miniMonth()->dayButtons()) {
            // Boxes of other months have no day and draw no number.
            if (!day->day())
                continue;
            painted.append({u"mini month day"_qs, day, day->day()->number, day->numberFont(), day->numberMarker()});
            selected = selected || (day->day()->isSelected && day->day()->number == u"13日"_qs);
        }
        EXPECT_TRUE(selected) << "the 13th is selected";
        // faults() returns one line per problem found, so an empty list means nothing was cut or
        // covered.
        const QStringList faults = TextFitting::faults(&content, painted);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}
