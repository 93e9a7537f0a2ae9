/*
 * Drives the event detail UI through real widgets. It covers the popover that week, month and
 * search views open from a chip or result row, and EventDetailView alone with openers the test
 * controls. Each test builds a Workspace: an AppStore loaded from FakeCalendarService with one
 * addressed account and its calendar beside the built-in one. It then clicks or types, and waits
 * with spinUntil for the store and SceneState to settle. Selection lives in SceneState, and its
 * anchor decides which chip the popover sits beside. Calls held or failed through the service's
 * script expose in-flight and failed replies and deletions.
 */
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Stores/SceneState.h"
#include "TestSupport.h"
#include "Views/Calendar/EventChipView.h"
#include "Views/Calendar/MonthCalendarView.h"
#include "Views/Calendar/MonthDayCell.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekAllDayRow.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/EventSheets/EventDetailView.h"
#include "Views/Parts/LongOutsideText.h"
#include "Views/Search/SearchView.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Fixtures;
using TestSupport::spinUntil;

namespace {

// Read by every fixture time here and returned by pinned, so layouts and texts do not depend on
// the machine's zone.
const CalendarContext kTokyo = tokyo();

// Gives views a fixed calendar and a fixed current moment, so the visible week or month does not
// depend on when the test runs.
CalendarViewContext pinned(Date now)
{
    return CalendarViewContext {[] { return kTokyo; }, [now] { return now; }};
}

// The one ordinary calendar; meeting places events here unless given another.
const QUuid kWork = id(20);

// A loaded store over the in-memory back end: one account (whose address is the user's) with one
// calendar, and the built-in calendar.
struct Workspace {
    // Shared with the store, so tests can hold or fail its calls after the store exists and read
    // what it stored.
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    SceneState sceneState {at(kTokyo, 2026, 6, 3, 9)};

    explicit Workspace(QList<CalendarEvent> events)
    {
        // Starting from the empty snapshot means the store holds only what the constructor adds.
        service->stored = AppSnapshot::empty();
        Account work = account(id(10), AccountKind::work);
        work.email = u"me@example.com"_qs;
        CalendarSource calendar = Fixtures::calendar(kWork, id(10));
        calendar.name = u"会議室"_qs;
        service->stored.accounts = {work};
        service->stored.calendars = {CalendarSource::sorvel(), calendar};
        service->stored.events = std::move(events);
        store = std::make_unique<AppStore>(service, nullptr, QString(), kTokyo);
        // load runs to completion before any view is built, so views see the events at once.
        TestSupport::run(store->load());
    }

    // Searches the store's current events each call. A missing id yields a shared
    // default-constructed event instead of failing, so callers can still read fields like guests.
    const CalendarEvent &stored(int n) const
    {
        for (const CalendarEvent &e : store->events())
            if (e.id == id(n))
                return e;
        static const CalendarEvent none;
        return none;
    }
};

// Each meeting gets its own group, 100 + n, and lasts one hour. The title 会議n lets a search match
// exactly one.
CalendarEvent meeting(int n, int day, int hour, const QUuid &calendarID = kWork)
{
    return event(id(n), id(100 + n), calendarID, at(kTokyo, 2026, 6, day, hour), at(kTokyo, 2026, 6, day, hour + 1),
        u"会議"_qs + QString::number(n));
}

class EventDetailPopoverTest : public testing::Test {
protected:
    // Monday 10:00 and Tuesday 11:00, and an all-day event from Monday to Wednesday.
    Workspace workspace {{meeting(1, 1, 10), meeting(2, 2, 11), [] {
                              // Ends at the start of the fourth day, which makes it span the three
                              // days named above.
                              CalendarEvent e = event(id(3), id(103), kWork, at(kTokyo, 2026, 6, 1),
                                  at(kTokyo, 2026, 6, 4), u"出張"_qs);
                              e.isAllDay = true;
                              return e;
                          }()}};
    std::unique_ptr<WeekCalendarView> view;

    void SetUp() override
    {
        // The current moment is pinned inside the week of the three events, so each of them has a
        // chip.
        view = std::make_unique<WeekCalendarView>(
            *workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
        // Wide and tall enough for the grid and a popover beside a chip.
        view->resize(1100, 760);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    EventDetailPopover *popover() const { return view->popover(); }

    // Finds the laid-out block by event id and presses and releases at its centre, the way a mouse
    // click lands on the grid.
    void clickChip(int n)
    {
        for (const TimeGridBlock &block : view->timeGrid()->blocks()) {
            if (block.layout.id() != id(n))
                continue;
            const QPoint centre = block.frame.center().toPoint();
            QTest::mousePress(view->timeGrid(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseRelease(view->timeGrid(), Qt::LeftButton, Qt::NoModifier, centre);
            return;
        }
        // An id without a block fails the test rather than passing silently.
        ADD_FAILURE() << "no chip " << n;
    }

    bool showsEvent(int n) const
    {
        // The open state is checked before detailView is dereferenced, because the view may be
        // absent while the popover is closed.
        return popover()->isOpen() && popover()->detailView() && popover()->detailView()->event().id == id(n);
    }
};

TEST_F(EventDetailPopoverTest, OpensBesideTheClickedChipAndFollowsTheSelection)
{
    clickChip(1);
    ASSERT_TRUE(spinUntil([&] { return showsEvent(1); }));
    // The anchor rect comes from the selection that the click stored in SceneState.
    const QRect chip = *view->anchorRect(*workspace.sceneState.selectedEventAnchor());
    const QRect window = popover()->window()->geometry();
    EXPECT_GE(window.left(), view->mapToGlobal(chip.topRight()).x()) << "on the chip's trailing side";
    // The window width is the view's fixed width plus two, while the height only has to fall
    // within bounds, leaving room for content-dependent sizing.
    EXPECT_EQ(window.width(), EventDetailView::fixedWidth + 2);
    EXPECT_GE(window.height(), 400);
    EXPECT_LE(window.height(), 642);
    EXPECT_EQ(popover()->detailView()->titleLabel()->text(), u"会議1"_qs);

    // Another chip: its popover replaces the first, and the first's dismissal keeps the new selection.
    clickChip(2);
    ASSERT_TRUE(spinUntil([&] { return showsEvent(2); }));
    // Selection is now on event 2, even though the first popover was dismissed after the new
    // selection was made.
    EXPECT_EQ(workspace.sceneState.selectedEventID(), id(2));

    // Escape dismisses it and clears the selection.
    QTest::keyClick(popover()->detailView(), Qt::Key_Escape);
    EXPECT_FALSE(workspace.sceneState.selectedEventID());
    EXPECT_FALSE(workspace.sceneState.selectedEventAnchor());
    EXPECT_FALSE(popover()->isOpen());

    // The event deleted elsewhere while its popover is open: the popover goes, nothing empty stays.
    clickChip(1);
    ASSERT_TRUE(spinUntil([&] { return showsEvent(1); }));
    // Deleting through the store, not the view, checks that the popover follows the store's events
    // list.
    ASSERT_TRUE(TestSupport::run(workspace.store->deleteEvent(id(1))));
    EXPECT_TRUE(spinUntil([&] { return !popover()->isOpen(); }));
}

TEST_F(EventDetailPopoverTest, AnAllDayEventOpensOnlyOnTheClickedDay)
{
    // The all-day chip of the second day of a three-day event.
    const EventPopoverAnchor tuesday {id(3), EventPopoverAnchor::Surface::weekAllDay(at(kTokyo, 2026, 6, 2))};
    // The view must draw a chip for this day first; otherwise the checks below would test nothing.
    ASSERT_TRUE(view->anchorRect(tuesday));
    workspace.sceneState.selectEvent(tuesday, workspace.store->events());
    ASSERT_TRUE(spinUntil([&] { return showsEvent(3); }));
    // The popover keeps the clicked day's anchor, not the event's first day.
    EXPECT_EQ(popover()->anchor(), tuesday);
    const QRect tuesdayChip = *view->anchorRect(tuesday);
    const QRect window = popover()->window()->geometry();
    EXPECT_TRUE(window.top() <= view->mapToGlobal(tuesdayChip.center()).y()
        && window.bottom() >= view->mapToGlobal(tuesdayChip.center()).y())
        << "beside that day's chip";

    // An anchor the view does not draw shows nothing.
    workspace.sceneState.selectEvent(
        {id(3), EventPopoverAnchor::Surface::month(at(kTokyo, 2026, 6, 2))}, workspace.store->events());
    // The month surface is not drawn by a week view, so the popover closes.
    EXPECT_TRUE(spinUntil([&] { return !popover()->isOpen(); }));
}

TEST(EventDetailPopoverPlacement, StaysInsideASmallScreenBesideAChipNearItsBottom)
{
    QScreen *small = TestSupport::testScreen("small");
    // Skips rather than fails where the platform offers no named test screens.
    if (!small)
        GTEST_SKIP() << "needs the test screens of the offscreen platform";
    // Late in the evening: at the foot of the grid scrolled down, near the screen's bottom edge.
    Workspace workspace({meeting(1, 3, 22)});
    WeekCalendarView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    view.setScreen(small);
    const QRect area = small->availableGeometry();
    // Nearly fills the small screen's available area, leaving the popover no room beyond it.
    view.setGeometry(area.marginsRemoved(QMargins(2, 2, 2, 2)));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.gridScrollArea()->verticalScrollBar();
    // Scrolling to the foot puts the 22:00 chip near the screen's bottom edge.
    bar->setValue(bar->maximum());
    const QList<TimeGridBlock> blocks = view.timeGrid()->blocks();
    ASSERT_EQ(blocks.size(), 1);
    const QPoint centre = blocks[0].frame.center().toPoint();
    QTest::mouseClick(view.timeGrid(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(spinUntil([&] { return view.popover()->isOpen(); }));
    // frameGeometry includes the window frame, so the whole window must fit inside the area.
    const QRect popover = view.popover()->window()->frameGeometry();
    EXPECT_GT(view.timeGrid()->mapToGlobal(centre).y(), area.center().y()) << "the chip lies low on the screen";
    EXPECT_TRUE(area.contains(popover));
}

TEST(EventDetailMonthTest, AMonthChipOpensItsPopover)
{
    Workspace workspace({meeting(1, 10, 9)});
    MonthCalendarView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    view.resize(1000, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    MonthDayCell *tenth = view.cells()[10];
    // Guards the cell index: exactly meeting 1's chip must be there.
    ASSERT_EQ(tenth->chips().size(), 1);
    tenth->chips()[0]->click();
    ASSERT_TRUE(spinUntil([&] { return view.popover()->isOpen(); }));
    EXPECT_EQ(view.popover()->detailView()->event().id, id(1));
}

TEST(EventDetailSearchTest, AResultRowOpensItsPopover)
{
    Workspace workspace({meeting(1, 10, 9), meeting(2, 11, 9)});
    SearchView view(*workspace.store, workspace.sceneState, pinned(at(kTokyo, 2026, 6, 2, 8)));
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Only meeting 2's title contains this text, so one row remains.
    view.searchField()->setText(u"会議2"_qs);
    QListView *list = view.findChild<QListView *>();
    ASSERT_TRUE(list);
    // Waits for the filtered list, since its rows follow the text change rather than arriving with
    // it.
    ASSERT_TRUE(spinUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }));
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    // Clicks in the viewport, which is where a list view receives mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    ASSERT_TRUE(spinUntil([&] { return view.popover()->isOpen(); }));
    EXPECT_EQ(view.popover()->detailView()->event().id, id(2));
}

// The detail view alone, with openers the test controls.
class EventDetailViewTest : public testing::Test {
protected:
    // Replaced by each show, so the store holds only the shown event.
    std::unique_ptr<Workspace> loaded;
    // Each URL given to either opener, in click order.
    QList<QUrl> opened;
    // What the openers return; false makes the view report that nothing opened.
    bool openersSucceed = true;
    // Counts calls of the meeting-note action.
    int meetingNotes = 0;

    std::unique_ptr<EventDetailView> show(CalendarEvent event)
    {
        loaded = std::make_unique<Workspace>(QList<CalendarEvent> {event});
        EventDetailActions actions;
        actions.openJoinLink = [this](const QUrl &url) {
            opened.append(url);
            return openersSucceed;
        };
        // Mail goes through the same recorder, so opened holds join and mail URLs together.
        actions.openMail = actions.openJoinLink;
        actions.openMeetingNote = [this](const CalendarEvent &) { ++meetingNotes; };
        auto view = std::make_unique<EventDetailView>(
            *loaded->store, loaded->sceneState, event, actions, [] { return kTokyo; });
        view->show();
        return view;
    }
};

TEST_F(EventDetailViewTest, JoinAndMailSayWhenNothingOpenedThem)
{
    CalendarEvent e = meeting(1, 3, 10);
    e.meetURL = QUrl(u"https://meet.example.com/abc"_qs);
    e.guests = {Guest {id(60), u"山田"_qs, u"yamada@example.com"_qs, GuestStatus::accepted}};
    std::unique_ptr<EventDetailView> view = show(e);
    ASSERT_TRUE(view->joinButton()->isVisibleTo(view.get()));
    ASSERT_TRUE(view->mailButton()->isVisibleTo(view.get()));

    view->joinButton()->click();
    view->mailButton()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], *e.meetURL);
    EXPECT_EQ(opened[1].scheme(), u"mailto"_qs);
    // Openers that succeed raise no alert.
    EXPECT_FALSE(view->feedbackAlert());

    // From here the openers fail, and each failure shows its own sentence in the feedback alert.
    openersSucceed = false;
    view->joinButton()->click();
    ASSERT_TRUE(view->feedbackAlert());
    EXPECT_EQ(view->feedbackAlert()->informativeText(), u"標準ブラウザで会議を開けませんでした。"_qs);
    view->mailButton()->click();
    ASSERT_TRUE(view->feedbackAlert());
    EXPECT_EQ(view->feedbackAlert()->informativeText(), u"メールアプリを開けませんでした。"_qs);

    // The meeting note opens and the popover closes.
    loaded->sceneState.selectEvent(
        {id(1), EventPopoverAnchor::Surface::search()}, loaded->store->events());
    // The note action runs and the selection that keeps the popover open is cleared.
    view->meetingNoteButton()->click();
    EXPECT_EQ(meetingNotes, 1);
    EXPECT_FALSE(loaded->sceneState.selectedEventID());
    EXPECT_FALSE(loaded->sceneState.selectedEventAnchor());
}

TEST_F(EventDetailViewTest, TheUsersReplyIsSavedForTheGroup)
{
    CalendarEvent e = meeting(1, 3, 10);
    e.guests = {Guest {id(60), u"主催"_qs, u"host@example.com"_qs, GuestStatus::accepted},
        Guest {id(61), u"自分"_qs, u"ME@example.com"_qs, GuestStatus::pending}};
    std::unique_ptr<EventDetailView> view = show(e);
    // Index 1 saves tentative and index 2 is used for the failing reply below; all three stay
    // unchecked for a pending guest.
    const QList<QAbstractButton *> replies = view->replyButtons();
    ASSERT_EQ(replies.size(), 3);
    ASSERT_TRUE(replies[1]->isVisibleTo(view.get()));
    for (QAbstractButton *reply : replies)
        EXPECT_FALSE(reply->isChecked()) << "pending selects no reply";

    replies[1]->click();
    EXPECT_FALSE(replies[1]->isChecked()) << "the picker shows the stored reply until it is saved";
    // Only the user's guest (index 1, matched regardless of letter case) changes in the stored
    // copy.
    ASSERT_TRUE(spinUntil([&] { return loaded->stored(1).guests.value(1).status == GuestStatus::tentative; }));
    EXPECT_EQ(loaded->stored(1).guests[0].status, GuestStatus::accepted);
    // The view shows the saved reply only once it is handed the stored event.
    view->setEvent(loaded->stored(1));
    EXPECT_TRUE(replies[1]->isChecked());

    // The reply it already has saves nothing.
    const int updates = loaded->service->script.count(u"updateEvents"_qs);
    replies[1]->click();
    // Spins for a fixed 30 ms with a condition that is never true, giving any stray save time to
    // reach the service.
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(loaded->service->script.count(u"updateEvents"_qs), updates);

    // A failed reply shows the store's sentence.
    loaded->service->script.fail(u"updateEvents"_qs, CalendarServiceError());
    replies[2]->click();
    ASSERT_TRUE(spinUntil([&] { return view->feedbackAlert() != nullptr; }));
    EXPECT_EQ(view->feedbackAlert()->informativeText(), *loaded->store->lastError());
}

TEST_F(EventDetailViewTest, AFailedDeletionKeepsTheViewAndSaysWhy)
{
    std::unique_ptr<EventDetailView> view = show(meeting(1, 3, 10));
    const EventPopoverAnchor anchor {id(1), EventPopoverAnchor::Surface::search()};
    loaded->sceneState.selectEvent(anchor, loaded->store->events());

    // Holding the call keeps the deletion in flight, so the test can look at the view meanwhile.
    std::shared_ptr<FakeLatch> latch = loaded->service->script.hold(u"deleteEvents"_qs);
    view->deleteButton()->click();
    ASSERT_TRUE(view->deleteConfirmation());
    // The confirmation's accept button is found by its object name.
    view->deleteConfirmation()->findChild<QPushButton *>(u"confirmDelete"_qs)->click();
    ASSERT_TRUE(spinUntil([&] { return latch->isWaiting(); }));
    EXPECT_TRUE(view->isDeleting());
    EXPECT_FALSE(view->deleteButton()->isEnabled()) << "no second deletion while one runs";
    // Cancelling the held call ends the deletion without removing the event. The test accepts
    // either outcome for whether the store records a sentence.
    latch->cancel();
    ASSERT_TRUE(spinUntil([&] { return !view->isDeleting(); }));
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    EXPECT_EQ(loaded->sceneState.selectedEventAnchor(), anchor) << "the popover stays open";
    EXPECT_EQ(loaded->stored(1).id, id(1));
    if (loaded->store->lastError()) {
        ASSERT_TRUE(view->feedbackAlert());
        EXPECT_EQ(view->feedbackAlert()->informativeText(), *loaded->store->lastError());
    } else {
        EXPECT_FALSE(view->feedbackAlert()) << "no sentence, no alert";
    }

    // A scripted failure must leave a store sentence, and the alert repeats it.
    loaded->service->script.fail(u"deleteEvents"_qs, CalendarServiceError());
    view->deleteButton()->click();
    view->deleteConfirmation()->findChild<QPushButton *>(u"confirmDelete"_qs)->click();
    ASSERT_TRUE(spinUntil([&] { return view->feedbackAlert() != nullptr && !view->isDeleting(); }));
    ASSERT_TRUE(loaded->store->lastError());
    EXPECT_EQ(view->feedbackAlert()->informativeText(), *loaded->store->lastError());
}

TEST_F(EventDetailViewTest, AnOrphanedBusyBlockOffersNothingToChange)
{
    CalendarEvent source = meeting(1, 3, 10);
    source.guests = {Guest {id(60), u"自分"_qs, u"me@example.com"_qs, GuestStatus::pending}};
    // No source is stored, so the block is orphaned and offers no edit, delete, guests or replies.
    CalendarEvent block = busyBlockOf(source, id(2), kWork);
    block.guests = source.guests;
    std::unique_ptr<EventDetailView> view = show(block);
    EXPECT_EQ(view->kindLabel()->text(), u"自動管理ブロック"_qs);
    EXPECT_FALSE(view->editButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->deleteButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->busyBlockNote()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->guestsSection()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->replyButtons()[0]->isVisibleTo(view.get()));
}


TEST_F(EventDetailViewTest, OutsideTextOfAnyLengthShowsOnlyItsFirstLines)
{
    // A realistic long title (shown whole as a place or notes), and texts of any length.
    const QString longTitle = u"第三四半期の事業計画に関する全社合同会議と各部門の進捗報告およびリリース判定"_qs.repeated(2);
    QList<LongOutsideText::Input> inputs = LongOutsideText::inputs();
    // Puts a realistic long title ahead of the shared pathological inputs; the view has to show it
    // whole wherever it fits.
    inputs.prepend({"long japanese title", longTitle});
    for (const auto &input : std::as_const(inputs)) {
        SCOPED_TRACE(input.name);
        CalendarEvent e = meeting(1, 3, 10);
        e.title = input.text;
        e.location = input.text;
        e.notes = input.text;
        std::unique_ptr<EventDetailView> view = show(e);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Lets layout finish so that label widths and texts are final before measuring.
        QCoreApplication::processEvents();

        // The title: two lines at most, the second cut with "…", each within the label.
        QLabel *title = view->titleLabel();
        const QStringList lines = title->text().split(u'\n');
        EXPECT_LE(lines.size(), 2);
        EXPECT_TRUE(lines.last().endsWith(u'…')) << lines.last().left(60).toStdString();
        // Each line's width in the label's own font fits its contents rect, so no line is clipped.
        for (const QString &line : lines)
            EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->contentsRect().width());

        // The place and the notes: their first lines, cut with "…" when the text goes on.
        const QList<QLabel *> rows = view->rowLabels();
        // Rows 4 and 5 are the place and notes rows of this event.
        ASSERT_EQ(rows.size(), 8);
        for (QLabel *row : {rows[4], rows[5]}) {
            // The realistic text only gains line breaks; with them removed, it matches whole.
            if (input.text == longTitle) {
                EXPECT_EQ(row->text().remove(u'\n'), longTitle);
            } else {
                EXPECT_TRUE(row->text().endsWith(u'…'));
                // Any longer input ends with … and stays under 20,000 characters, however long the
                // source.
                EXPECT_LT(row->text().size(), 20'000);
            }
        }
        // The view shows a part; the event it acts on stays whole.
        EXPECT_EQ(view->event().title, input.text);
    }
}

} // namespace
