/*
 * Tests the guide list's pure helpers and MeetingGuidesView over a guide store kept in a temporary
 * folder. The view tests cover listing rows, showing a load failure with a reload button, and
 * fitting row text at a small detail size. They also check that duplicating opens an editor on an
 * unsaved copy and that deletion waits for a confirmation. With no file written, the store holds
 * MeetingGuide::defaults(), whose two guides the tests expect.
 */
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"
#include "Views/Parts/TextFitting.h"

#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Support/UnicodeText.h"
#include "Views/Parts/OutsideTextLabel.h"
#include "Views/Settings/MeetingGuideEditor.h"
#include "Views/Settings/MeetingGuideEditorModel.h"
#include "Views/Settings/MeetingGuideListModel.h"
#include "Views/Settings/MeetingGuidesView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace MeetingFixtures;

// After clicking, pending events are processed so the view reacts to the box's answer before the
// test checks it.
void click(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            button->click();
    QApplication::processEvents();
}

QStringList rowNames(const MeetingGuidesView &view)
{
    // Rows replaced by a refresh go with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    // Each row is a "guideRow" widget whose "guideName" label holds the guide's name.
    for (QWidget *row : view.findChildren<QWidget *>(QStringLiteral("guideRow")))
        out.append(row->findChild<QLabel *>(QStringLiteral("guideName"))->text());
    return out;
}

class MeetingGuidesViewTest : public ::testing::Test {
protected:
    void SetUp() override { store.reload(); }

    // Truncates and rewrites the store's file; the store only sees the new contents after a
    // reload.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(store.url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    LoopbackCloud cloud;
    QTemporaryDir dir;
    MeetingGuideStore store{dir.filePath(QStringLiteral("meeting-guides.json"))};
    MeetingSupportController assistant{&cloud.client()};
};

TEST(MeetingGuideListModel, DuplicatesAndNewGuides)
{
    // The name is 95 graphemes. The copy cuts it to 90 and adds " のコピー", whose space and four kana
    // make 5, so the copy is again 95.
    const MeetingGuide original{uuid(1), text(95, u'名'), QStringLiteral("指示"), {{uuid(2), QStringLiteral("user"), QStringLiteral("相談")}}};
    const MeetingGuide copy = MeetingGuideListModel::duplicate(original);
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.name, text(90, u'名') + QStringLiteral(" のコピー"));
    EXPECT_EQ(UnicodeText::graphemeCount(copy.name), 95);
    EXPECT_EQ(copy.instructions, original.instructions);
    // A copy keeps the instructions but starts with an empty history and a new id.
    EXPECT_TRUE(copy.messages.isEmpty());

    const MeetingGuide fresh = MeetingGuideListModel::newGuide();
    EXPECT_FALSE(fresh.id.isNull());
    EXPECT_TRUE(fresh.name.isEmpty() && fresh.instructions.isEmpty() && fresh.messages.isEmpty());
    EXPECT_EQ(MeetingGuideListModel::menuName(original), text(95, u'名') + QStringLiteral("の操作"));
}

TEST_F(MeetingGuidesViewTest, ListsTheLibraryAndItsFailures)
{
    MeetingGuidesView view(store, assistant);
    view.show();
    auto *create = view.findChild<QPushButton *>(QStringLiteral("newGuide"));
    auto *error = view.findChild<QLabel *>(QStringLiteral("guideStoreError"));
    auto *reload = view.findChild<QPushButton *>(QStringLiteral("reloadGuides"));
    EXPECT_EQ(rowNames(view), (QStringList{QStringLiteral("ソーシング面談"), QStringLiteral("営業初回")}));
    EXPECT_TRUE(create->isEnabled());
    EXPECT_FALSE(error->isVisible());

    // "[{" cannot be parsed. After reload, creating is disabled and the error and reload button
    // appear.
    writeFile("[{");
    store.reload();
    QApplication::processEvents();
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), MeetingGuideStore::loadFailedText());
    EXPECT_TRUE(reload->isVisible());

    writeFile(MeetingGuideStore::encode({guide()}));
    // The view's reload button reloads the store, restoring rows and hiding the error.
    reload->click();
    QApplication::processEvents();
    EXPECT_TRUE(create->isEnabled());
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(reload->isVisible());
    EXPECT_EQ(rowNames(view), QStringList{guide().name});
}

TEST_F(MeetingGuidesViewTest, RowsShowTheNameAndAtMostTwoWholeLinesOfTheInstructions)
{
    // A long name and three lines of instructions test how a row cuts text that does not fit.
    MeetingGuide detailed = guide(2, QStringLiteral("四半期ビジネスレビュー（顧客企業の経営陣と来期の重点施策を合意するための定例会議）"));
    detailed.instructions = QStringLiteral(
        "目的：前四半期の成果と課題を顧客と共有し、来期の重点施策と成功指標について合意すること。\n"
        "確認したいこと：導入部門ごとの利用状況、未解決の問い合わせ、更新時期と予算の見通し、意思決定者の関心事。\n"
        "支援の方法：話題が逸れたら議題に戻し、合意事項と宿題を担当者と期限つきで整理してください。");
    writeFile(MeetingGuideStore::encode({guide(), detailed}));
    store.reload();
    MeetingGuidesView view(store, assistant);
    // Shows the view at TextFitting::kSmallestDetail; faults lists any text that does not fit.
    TextFitting::show(&view, TextFitting::kSmallestDetail);
    const QStringList faults = TextFitting::faults(&view);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    const auto instructions = view.findChildren<OutsideTextLabel *>(QStringLiteral("guideInstructions"));
    ASSERT_EQ(instructions.size(), 2);
    EXPECT_EQ(instructions[0]->text().split(u'\n'),
              (QStringList{QStringLiteral("目的: 事業を理解する。"), QStringLiteral("観点: 顧客、課題、予算。")}))
        << "a line break in the instructions breaks the row's lines";
    // Three instruction lines are cut to two whole lines, and the second ends with an ellipsis.
    const QStringList cut = instructions[1]->text().split(u'\n');
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[0].startsWith(QStringLiteral("目的：")));
    EXPECT_TRUE(cut[1].endsWith(u'…'));
}

TEST_F(MeetingGuidesViewTest, DuplicateOpensAnUnsavedCopy)
{
    MeetingGuidesView view(store, assistant);
    view.show();
    const MeetingGuide first = store.guides().first();
    // Duplicating opens an editor on the copy without adding it to the store.
    view.duplicate(first);
    ASSERT_TRUE(view.editor());
    ASSERT_TRUE(view.editing());
    EXPECT_EQ(view.editing()->name, first.name + QStringLiteral(" のコピー"));
    EXPECT_EQ(view.editor()->model().draft().instructions, first.instructions);

    // Closing without saving leaves the library as it was.
    view.editor()->requestClose();
    QApplication::processEvents();
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(store.guides(), MeetingGuide::defaults());

    // Saving adds the copy at the end.
    view.duplicate(first);
    // Saving appends the copy: two defaults plus one makes three.
    view.editor()->save();
    QApplication::processEvents();
    EXPECT_EQ(store.guides().size(), 3);
    EXPECT_EQ(store.guides().last().name, first.name + QStringLiteral(" のコピー"));
}

TEST_F(MeetingGuidesViewTest, DeleteAsksFirst)
{
    MeetingGuidesView view(store, assistant);
    view.show();
    const MeetingGuide first = store.guides().first();
    // askToDelete remembers the guide and opens the box; cancelling forgets it and deletes
    // nothing.
    view.askToDelete(first);
    ASSERT_TRUE(view.deleteConfirmation());
    EXPECT_EQ(view.deleteConfirmation()->text(), QStringLiteral("この会議ガイドを削除しますか？"));
    EXPECT_EQ(view.deleting(), first);
    click(view.deleteConfirmation(), QStringLiteral("キャンセル"));
    EXPECT_FALSE(view.deleting());
    EXPECT_EQ(store.guides().size(), 2);

    view.askToDelete(first);
    click(view.deleteConfirmation(), QStringLiteral("削除"));
    EXPECT_FALSE(view.deleting());
    // Deleting the first default leaves only the second, and the list shows just its row.
    EXPECT_EQ(store.guides(), QList<MeetingGuide>{MeetingGuide::defaults()[1]});
    EXPECT_EQ(rowNames(view), QStringList{QStringLiteral("営業初回")});
}

} // namespace
