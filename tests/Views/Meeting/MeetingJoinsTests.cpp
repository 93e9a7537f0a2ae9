#include "Stores/MeetingControllerFixture.h"

#include "Services/MeetingCloudSync.h"
#include "Views/Shell/ContentView.h"
#include "Views/Settings/MeetingCloudSyncSettingsModel.h"
#include "Views/Settings/MeetingCloudSyncSettingsView.h"
#include "Views/Parts/ViewEnvironment.h"
#include "Views/Settings/WorkspaceSettingsView.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/EventSheets/EventDetailView.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekCalendarView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

// The meeting views joined to the calendar views and the settings of a workspace.
class MeetingJoinsTest : public MeetingControllerFixture {
protected:
    // The week view of the main window's content, on the week of the clock's day.
    WeekCalendarView *showWeek(ContentView &content)
    {
        sceneState.setSelectedDate(clock.now());
        sceneState.selectNavigation(NavigationItem::week);
        content.resize(1200, 800);
        content.show();
        return content.findChild<WeekCalendarView *>();
    }

    // Presses the first block of the week's grid, as a click or the screen reader does.
    static void pressFirstBlock(WeekCalendarView &week)
    {
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(week.timeGrid());
        ASSERT_TRUE(grid);
        ASSERT_GE(grid->childCount(), 1);
        QAccessibleInterface *block = grid->child(0);
        ASSERT_TRUE(block && block->actionInterface());
        block->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
};

TEST_F(MeetingJoinsTest, TheDetailPopoversMeetingNoteButtonOpensTheEventsNoteInTheMeetingsPage)
{
    // Mid-morning of the day after the clock's evening: inside the hours the week shows first (it
    // opens at 07:00).
    const CalendarEvent event = meeting(1, 14 * 3600);
    addEvents({event});
    MeetingController &meetings = make();
    ContentView content(*store, sceneState, &meetings);
    WeekCalendarView *week = showWeek(content);
    ASSERT_TRUE(week);

    pressFirstBlock(*week);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return week->popover()->isOpen(); }));
    EventDetailView *detail = week->popover()->detailView();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->meetingNoteButton()->isVisibleTo(detail));
    detail->meetingNoteButton()->click();

    // A note made for the occurrence, selected, shown in the meetings page and written soon.
    EXPECT_EQ(sceneState.navigation(), NavigationItem::meetings);
    EXPECT_FALSE(sceneState.selectedEventID());
    EXPECT_FALSE(sceneState.selectedEventAnchor());
    ASSERT_TRUE(meetings.selectedRecord());
    EXPECT_EQ(meetings.selectedRecord()->eventID, event.id);
    const QUuid noteID = meetings.selectedRecord()->id;
    EXPECT_TRUE(settleUntil([&] { return stored().size() == 1; }));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().id, noteID);

    // A second time, the same note is opened again rather than a new one.
    sceneState.selectNavigation(NavigationItem::week);
    week = content.findChild<WeekCalendarView *>();
    ASSERT_TRUE(week);
    pressFirstBlock(*week);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return week->popover()->isOpen(); }));
    week->popover()->detailView()->meetingNoteButton()->click();
    ASSERT_TRUE(meetings.selectedRecord());
    EXPECT_EQ(meetings.selectedRecord()->id, noteID);
    EXPECT_EQ(meetings.records().size(), 1);
}

// The cloud pane carries the meeting data bar of the controller's document sync, and the bar
// offers no pass while a meeting is captured.
TEST_F(MeetingJoinsTest, TheCloudPanesMeetingDataBarFollowsTheControllersSyncAndItsCapture)
{
    signIn({QStringLiteral("managed-openai"), QStringLiteral("managed-deepgram"), QStringLiteral("documents")});
    MeetingController &meetings = make();
    QWidget window;
    ViewEnvironment environment;
    environment.cloud = cloud.get();
    ViewEnvironment::install(&window, environment);
    sceneState.setSettingsSection(SettingsSection::riRaved);
    auto *settings = new WorkspaceSettingsView(*store, sceneState, &window);
    settings->setMeetings(&meetings);
    const auto bar = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return settings->findChild<MeetingCloudSyncSettingsView *>();
    };
    EXPECT_FALSE(bar()) << "no bar while the controller has no document sync";

    auto sync = std::make_unique<MeetingCloudSync>(temp.filePath(QStringLiteral("users/ws")), *cloud);
    QSignalSpy syncChanges(&meetings, &MeetingController::documentSyncChanged);
    meetings.setDocumentSync(sync.get());
    meetings.setDocumentSync(sync.get());
    EXPECT_EQ(syncChanges.size(), 1);
    EXPECT_EQ(meetings.documentSync(), sync.get());
    ASSERT_TRUE(bar());
    EXPECT_FALSE(bar()->model()->busy());
    EXPECT_TRUE(bar()->model()->canSync());

    meetings.open(createLocalEvent(QString()));
    TestSupport::run(meetings.start());
    ASSERT_EQ(meetings.captureState(), MeetingCaptureState::recording);
    EXPECT_TRUE(bar()->model()->busy());
    EXPECT_FALSE(bar()->model()->canSync());

    // A bar built while the capture runs starts busy.
    sceneState.setSettingsSection(SettingsSection::accounts);
    sceneState.setSettingsSection(SettingsSection::riRaved);
    ASSERT_TRUE(bar());
    EXPECT_TRUE(bar()->model()->busy());

    TestSupport::run(meetings.stop());
    ASSERT_EQ(meetings.captureState(), MeetingCaptureState::idle);
    EXPECT_FALSE(bar()->model()->busy());
    EXPECT_TRUE(bar()->model()->canSync());

    // The sync goes before the controller when the workspace is dropped; the controller then has none.
    sync.reset();
    EXPECT_FALSE(meetings.documentSync());
}
