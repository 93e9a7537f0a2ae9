// The meeting data bar and its sheet, driven through their buttons.
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/UuidText.h"
#include "Views/Settings/MeetingCloudSyncSettingsView.h"
#include "Views/Settings/MeetingCloudSyncSheet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using MeetingFixtures::uuid;

namespace {

// Fixture with an owner session set before each test so the workspace path resolves. build places
// the bar at the bottom of a 1000×640 window: y 560 plus height 80 reaches 640.
class SyncPaneViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.signInAsOwner();
        workspace = QDir(cloud.folder()).filePath(QStringLiteral("app/users/") + *cloud.client().workspaceID());
    }

    void build()
    {
        sync = std::make_unique<MeetingCloudSync>(workspace, cloud.client());
        window.resize(1000, 640);
        // The view is a child of window, so Qt deletes it with the window. The folder callback
        // ignores its URL.
        view = new MeetingCloudSyncSettingsView(*sync, &cloud.client(), &window, [](const QUrl &) { });
        view->setGeometry(0, 560, 1000, 80);
        window.show();
    }

    // Two computers edited note 1: the cloud holds "クラウド版", this computer "このMac版". The
    // next pass finds the conflict.
    void editOnBothSides()
    {
        const MeetingRepository notes(QDir(workspace).filePath(QStringLiteral("meetings")));
        MeetingRecord record = MeetingFixtures::record(false);
        record.title = QStringLiteral("このMac版");
        notes.save(record);
        MeetingRecord theirs = record;
        theirs.title = QStringLiteral("クラウド版");
        FakeCloudServer::Document document;
        // The server copy uses the record's UUID as upper-case text, so it names the same meeting
        // as the local note. Its revision 3 and different title make the next pass report a
        // conflict.
        document.id = UuidText::upper(record.id);
        document.revision = 3;
        document.body = MeetingRepository::encode(theirs);
        cloud.server().putDocument(QStringLiteral("meetings"), document);
    }

    void makeConflict()
    {
        // Both sides are edited before build, so the engine starts with the local note already in
        // place. One full sync pass then runs to completion before the single conflict is checked.
        editOnBothSides();
        build();
        TestSupport::run(sync->sync());
        ASSERT_EQ(sync->conflicts().size(), 1);
    }

    template <typename T>
    T *find(QWidget *root, const char *name) const
    {
        // Looks up a descendant by object name; the result is null when no such child exists.
        return root->findChild<T *>(QLatin1String(name));
    }

    LoopbackCloud cloud{QStringList{QStringLiteral("managed-openai")}};
    QString workspace;
    std::unique_ptr<MeetingCloudSync> sync;
    // Members are destroyed in reverse order, so window, and with it the view, goes before sync
    // and cloud, which the view refers to.
    QWidget window;
    MeetingCloudSyncSettingsView *view = nullptr;
};

} // namespace

TEST_F(SyncPaneViewTest, TheSheetListsConflictsAndKeepsTheChosenSide)
{
    makeConflict();
    // The local edit stays pending while it conflicts, so the bar reads one pending and one
    // conflict.
    EXPECT_EQ(find<QLabel>(view, "syncSummaryLabel")->text(), QStringLiteral("送信待ち 1件・競合 1件"));
    find<QPushButton>(view, "syncDetailsButton")->click();
    MeetingCloudSyncSheet *sheet = view->sheet();
    ASSERT_TRUE(sheet);
    // The sheet may only become visible after an event-loop turn, hence the wait.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->width(), MeetingCloudSyncSheet::kWidth);
    EXPECT_EQ(find<QLabel>(sheet, "accountLabel")->text(), QStringLiteral("保存先: owner"));
    EXPECT_FALSE(find<QLabel>(sheet, "failureLabel")->isVisible());
    EXPECT_TRUE(find<QWidget>(sheet, "conflictSection")->isVisible());
    EXPECT_EQ(find<QLabel>(sheet, "conflictTitle")->text(), QStringLiteral("会議 ") + UuidText::upper(uuid(1)));

    // While a meeting is recorded nothing here may run but the folder and the close button.
    view->model()->setCaptureIdle(false);
    EXPECT_FALSE(find<QPushButton>(sheet, "syncNowButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(sheet, "keepCloudButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(sheet, "countButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(sheet, "folderButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(sheet, "closeButton")->isEnabled());
    view->model()->setCaptureIdle(true);

    // Keeping the cloud side overwrites the local note with the server's title and empties the
    // queue.
    find<QPushButton>(sheet, "keepCloudButton")->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return sync->conflicts().isEmpty(); }));
    EXPECT_FALSE(find<QWidget>(sheet, "conflictSection")->isVisible());
    EXPECT_EQ(MeetingRepository(QDir(workspace).filePath(QStringLiteral("meetings"))).load().first().title,
              QStringLiteral("クラウド版"));
    EXPECT_EQ(find<QLabel>(view, "syncSummaryLabel")->text(), QStringLiteral("送信待ち 0件・競合 0件"));

    // The choice is done once its state is written: until then the button waits.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return find<QPushButton>(sheet, "syncNowButton")->isEnabled(); }));
    find<QPushButton>(sheet, "syncNowButton")->click();
    // The title switches to "同期中…" at once on click, before the pass finishes.
    EXPECT_EQ(find<QPushButton>(sheet, "syncNowButton")->text(), QStringLiteral("同期中…"));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !sync->isSyncing(); }));
    EXPECT_EQ(find<QPushButton>(sheet, "syncNowButton")->text(), QStringLiteral("今すぐ同期"));

    find<QPushButton>(sheet, "closeButton")->click();
    // The close button hides the sheet rather than deleting it, since the pointer is still used
    // here.
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SyncPaneViewTest, AConflictArisingWhileTheSheetShowsGetsItsRowAndRoom)
{
    build();
    // showDetails opens the sheet directly, without clicking the bar's details button.
    view->showDetails();
    MeetingCloudSyncSheet *sheet = view->sheet();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return sheet->isVisible(); }));
    EXPECT_FALSE(find<QWidget>(sheet, "conflictSection")->isVisible());

    // The conflict is made only after the sheet is showing, so the sheet must add a row and grow
    // its list while open.
    editOnBothSides();
    find<QPushButton>(sheet, "syncNowButton")->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !sync->isSyncing() && sync->conflicts().size() == 1; }));

    QWidget *row = find<QWidget>(sheet, "conflictRow");
    ASSERT_TRUE(row);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return row->isVisible(); }));
    // The list must be at least as tall as the new row's size hint, so the row is not clipped.
    EXPECT_GE(find<QWidget>(sheet, "conflictList")->height(), row->sizeHint().height());
}

TEST_F(SyncPaneViewTest, TheImportIsConfirmedWithTheCountsFirst)
{
    build();
    // The application folder is "app" under the cloud folder, the parent of the users/ workspaces.
    const QString application = QDir(cloud.folder()).filePath(QStringLiteral("app"));
    MeetingRepository(QDir(application).filePath(QStringLiteral("meetings"))).save(MeetingFixtures::record(false));
    QFile guides(QDir(application).filePath(QStringLiteral("meeting-guides.json")));
    ASSERT_TRUE(guides.open(QIODevice::WriteOnly));
    guides.write(MeetingGuideLibrary::encode({MeetingFixtures::guide(1), MeetingFixtures::guide(2)}));
    guides.close();

    view->showDetails();
    MeetingCloudSyncSheet *sheet = view->sheet();
    EXPECT_FALSE(find<QWidget>(sheet, "conflictSection")->isVisible());
    find<QPushButton>(sheet, "countButton")->click();
    // The confirmation box appears only after the asynchronous count finishes.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return sheet->confirmation() != nullptr; }));
    QMessageBox *box = sheet->confirmation();
    EXPECT_EQ(box->text(), QStringLiteral("owner に会議 1件・ガイド 2件を取り込みますか？"));
    find<QPushButton>(box, "importButton")->click();
    // Three pending items are the one imported meeting plus the two imported guides.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return sync->pendingCount() == 3; }));
    EXPECT_EQ(MeetingRepository(QDir(workspace).filePath(QStringLiteral("meetings"))).load().size(), 1);
    EXPECT_FALSE(find<QLabel>(sheet, "failureLabel")->isVisible());
}
