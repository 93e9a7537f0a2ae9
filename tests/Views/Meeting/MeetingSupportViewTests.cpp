/*
 * Tests the meeting support panel at two levels: the pure MeetingSupportPanelModel, driven by
 * tables of records, update states, error maps and availability; and the MeetingSupportView
 * widget, built over a loopback cloud, a guide store in a temporary directory and a SceneState.
 * The view's actions are replaced by lambdas that only record chosen guides and update requests,
 * so tests check those lists instead of a meeting controller. report() and withReport() build one
 * report with two questions and two checks, whose evidence cites segment 101 and the unknown id
 * 999.
 */
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Views/Meeting/MeetingEvidenceDisclosure.h"
#include "Views/Meeting/MeetingSupportPanelModel.h"
#include "Views/Meeting/MeetingSupportView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace MeetingFixtures;
using Model = MeetingSupportPanelModel;
using Status = MeetingSupportReport::Check::Status;

// A fixed Tokyo calendar context makes the expected times such as "5:26:45" independent of the
// host's zone and locale.
const CalendarContext kTokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));

MeetingSupportReport report()
{
    // The first question cites 101, which resolves to segment 1, and 999, which matches no
    // segment. The second question cites nothing. Only the first check has evidence, so exactly
    // two items can open a disclosure.
    MeetingSupportReport r;
    r.summary = QStringLiteral("顧客は製造業。予算は未定。");
    r.questions = {{QStringLiteral("決裁者は誰ですか？"), QStringLiteral("まだ出ていません。"), {uuid(101), uuid(999)}},
                   {QStringLiteral("時期は？"), QStringLiteral("確認のため。"), {}}};
    r.checklist = {{QStringLiteral("顧客"), Status::confirmed, QStringLiteral("製造業"), {uuid(101)}},
                   {QStringLiteral("予算"), Status::unconfirmed, QStringLiteral("未定"), {}}};
    return r;
}

// Segment 1 at 2023-03-08 5:26:41 in Tokyo (700000001 s after 2001).
MeetingRecord withReport()
{
    MeetingRecord r = record();
    // The second segment is passed false, making it not final. The evidence test shows it is still
    // listed.
    r.segments = {segment(1, QStringLiteral("製造業です")), segment(2, QStringLiteral("途中"), false)};
    r.support->report = report();
    // updatedAt is 4 seconds after segment 1 (700000001), which the table expects as "更新 5:26:45".
    r.support->updatedAt = Date(700000005);
    // The correction of 101 adds a final "。". The evidence checks expect the stored "製造業です"
    // without it, which proves that corrections are not shown there.
    r.support->corrections.insert(uuid(101), QStringLiteral("製造業です。"));
    return r;
}

TEST(MeetingSupportPanelModel, WhatThePanelShows)
{
    const QHash<QUuid, QString> noErrors;
    const QHash<QUuid, QString> error{{uuid(1), QStringLiteral("失敗しました。")}};
    // Each row pairs a record with the meeting being updated, the per-meeting errors and cloud
    // availability, and gives the expected menu label, status, refresh state, paused notice and
    // placeholder. The record id is uuid(1), so updating uuid(1) means this meeting and uuid(2)
    // means another one.
    const struct {
        const char *name;
        MeetingRecord record;
        std::optional<QUuid> updating;
        QHash<QUuid, QString> errors;
        bool available;
        QString menu;
        QString status;
        bool refresh;
        std::optional<QString> paused;
        QString placeholder;
    } cases[] = {
        {"no guide", record(false), {}, noErrors, true, QStringLiteral("会議ガイドを選択"), {}, true, {},
         QStringLiteral("会議ガイドを選択してください。")},
        {"guide, no report", record(), {}, noErrors, true, QStringLiteral("面談ガイド"), {}, true, {},
         QStringLiteral("会話に合わせてサポートを表示します。")},
        {"guide and report", withReport(), {}, noErrors, true, QStringLiteral("面談ガイド"), QStringLiteral("更新 5:26:45"), true, {}, {}},
        {"this meeting updating", withReport(), uuid(1), noErrors, true, QStringLiteral("面談ガイド"),
         QStringLiteral("会話を整理しています…"), false, {}, {}},
        {"another meeting updating", withReport(), uuid(2), noErrors, true, QStringLiteral("面談ガイド"),
         QStringLiteral("更新 5:26:45"), false, {}, {}},
        {"paused", withReport(), {}, error, true, QStringLiteral("面談ガイド"), QStringLiteral("更新 5:26:45"), true,
         QStringLiteral("失敗しました。 自動更新は一時停止しています。「今すぐ更新」で再開できます。"), {}},
        {"unavailable", withReport(), {}, noErrors, false, QStringLiteral("面談ガイド"), QStringLiteral("更新 5:26:45"), false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Model m = Model::make(c.record, c.updating, c.errors, c.available, kTokyo);
        EXPECT_EQ(m.menuLabel, c.menu);
        EXPECT_EQ(m.hasGuide, bool(c.record.support));
        EXPECT_EQ(m.statusText, c.status);
        EXPECT_EQ(m.refreshEnabled, c.refresh);
        EXPECT_EQ(m.pausedNotice, c.paused);
        EXPECT_EQ(m.showsUnavailable, !c.available);
        EXPECT_EQ(m.placeholder, c.placeholder);
        // A report model is present exactly when no placeholder is shown, so the three rows with
        // placeholders must have no report.
        EXPECT_EQ(bool(m.report), c.placeholder.isEmpty());
    }
}

TEST(MeetingSupportPanelModel, EvidenceShowsTheStoredTextOfKnownSegments)
{
    const MeetingRecord r = withReport();
    // Ids are resolved in the given order. 999 is dropped, and 101 and 102 become segments 1 and 2
    // with their stored text, both in the same minute.
    const QList<Model::EvidenceLine> lines = Model::evidence({uuid(101), uuid(999), uuid(102)}, r, kTokyo);
    EXPECT_EQ(lines, (QList<Model::EvidenceLine>{{QStringLiteral("5:26"), QStringLiteral("製造業です")},
                                                  {QStringLiteral("5:26"), QStringLiteral("途中")}}));
    // A list citing only unknown segments yields nothing, so no empty evidence line can appear.
    EXPECT_TRUE(Model::evidence({uuid(999)}, r, kTokyo).isEmpty());
}

TEST(MeetingSupportPanelModel, ChoosingAGuide)
{
    MeetingGuide sameWithHistory = guide();
    sameWithHistory.messages = {{uuid(3), QStringLiteral("user"), QStringLiteral("相談")}};
    MeetingGuide renamed = guide();
    renamed.name = QStringLiteral("改名");
    const struct {
        const char *name;
        MeetingRecord record;
        std::optional<MeetingGuide> chosen;
        Model::Choice choice;
    } cases[] = {
        {"none while none", record(false), std::nullopt, Model::Choice::nothing},
        {"a guide while none", record(false), guide(), Model::Choice::apply},
        {"the same guide with another history", withReport(), sameWithHistory, Model::Choice::nothing},
        {"the same guide renamed in the library", withReport(), renamed, Model::Choice::confirm},
        {"none while a report exists", withReport(), std::nullopt, Model::Choice::confirm},
        {"another guide before any report", record(), guide(2), Model::Choice::apply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Model::choose(c.record, c.chosen), c.choice);
    }
}

// Widget fixture. Each test builds the panel through view(), whose actions append to chosen and
// updates instead of reaching a meeting controller.
class MeetingSupportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client is signed in before the support controller is built over it. reload() fills
        // the store, so the guide menu lists the default guides.
        cloud.signInAsOwner();
        assistant = std::make_unique<MeetingSupportController>(&cloud.client());
        store.reload();
        // Counts requests to reveal the main window, so the "ガイドを管理" item can be checked.
        sceneState.setRevealMainWindow([this] { ++reveals; });
    }

    std::unique_ptr<MeetingSupportView> view()
    {
        MeetingSupportView::Actions actions;
        actions.selectGuide = [this](const std::optional<MeetingGuide> &guide, const QUuid &id) {
            chosen.append({guide, id});
        };
        actions.updateNow = [this](QUuid id) -> QCoro::Task<void> {
            updates.append(id);
            co_return;
        };
        auto out = std::make_unique<MeetingSupportView>(*assistant, store, sceneState, actions);
        // Showing the widget at a real size lets isVisibleTo and the collapsed or expanded
        // disclosures reflect an actual layout.
        out->resize(600, 700);
        out->show();
        return out;
    }

    LoopbackCloud cloud;
    QTemporaryDir dir;
    // Members are built in declaration order, so dir exists before the store takes a path inside
    // it.
    MeetingGuideStore store{dir.filePath(QStringLiteral("meeting-guides.json"))};
    std::unique_ptr<MeetingSupportController> assistant;
    SceneState sceneState{Date(700000000)};
    QList<QPair<std::optional<MeetingGuide>, QUuid>> chosen;
    QList<QUuid> updates;
    int reveals = 0;
};

TEST_F(MeetingSupportViewTest, ShowsTheReportWithItsEvidence)
{
    auto panel = view();
    panel->setRecord(withReport());
    auto *status = panel->findChild<QLabel *>(QStringLiteral("supportStatus"));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("更新 ")));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("supportSummary"))->text(), report().summary);
    // One card per question and one row per check: two of each for report().
    EXPECT_EQ(panel->findChildren<QWidget *>(QStringLiteral("questionCard")).size(), 2);
    EXPECT_EQ(panel->findChildren<QWidget *>(QStringLiteral("checkRow")).size(), 2);
    QStringList statuses;
    for (QLabel *label : panel->findChildren<QLabel *>(QStringLiteral("checkStatus")))
        statuses.append(label->text());
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("確認済み"), QStringLiteral("未確認")}));

    // Evidence only where the item names some; the stored text, not the accepted correction.
    const QList<MeetingEvidenceDisclosure *> disclosures = panel->findChildren<MeetingEvidenceDisclosure *>();
    // Only the first question and the first check cite segments, hence two disclosures. The first
    // one starts collapsed.
    ASSERT_EQ(disclosures.size(), 2);
    QLabel *line = disclosures.first()->findChild<QLabel *>(QStringLiteral("evidenceLine"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisibleTo(panel.get()));
    disclosures.first()->toggle()->click();
    EXPECT_TRUE(line->isVisibleTo(panel.get()));
    // The line is the time, two spaces, then the stored segment text.
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("  製造業です")));

    // A fresh record with the same report keeps the open evidence.
    panel->setRecord(withReport());
    EXPECT_TRUE(disclosures.first()->isExpanded());

    // Only the understanding section for an empty report.
    MeetingRecord bare = withReport();
    bare.support->report->questions.clear();
    bare.support->report->checklist.clear();
    panel->setRecord(bare);
    // Replaced widgets are removed with deferred deletion. Flushing DeferredDelete makes sure
    // findChildren no longer counts the old cards and rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel->findChildren<QWidget *>(QStringLiteral("questionCard")).isEmpty());
    EXPECT_TRUE(panel->findChildren<QWidget *>(QStringLiteral("checkRow")).isEmpty());
}

TEST_F(MeetingSupportViewTest, GuideMenuAndConfirmation)
{
    auto panel = view();
    panel->setRecord(record(false));
    QStringList items;
    // Separators are skipped, so the items are "no guide", the two default guides, and the manage
    // entry.
    for (QAction *action : panel->guideMenu()->actions())
        if (!action->isSeparator())
            items.append(action->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("ガイドなし"), QStringLiteral("ソーシング面談"), QStringLiteral("営業初回"),
                                  QStringLiteral("ガイドを管理")}));
    // Without a guide the refresh button is hidden and the placeholder asks for a guide.
    EXPECT_FALSE(panel->findChild<QWidget *>(QStringLiteral("updateSupportNow"))->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("supportPlaceholder"))->text(),
              QStringLiteral("会議ガイドを選択してください。"));

    // Item 1 is the first default guide. With no guide and no report the choice applies at once,
    // with no confirmation dialog.
    panel->guideMenu()->actions()[1]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].first, MeetingGuide::defaults()[0]);
    EXPECT_FALSE(panel->guideChangeConfirmation());

    // With a report: "ガイドなし" asks first, and cancelling changes nothing.
    panel->setRecord(withReport());
    // Item 0 is "ガイドなし". With a report present, choosing it opens the confirmation instead of
    // calling selectGuide.
    panel->guideMenu()->actions()[0]->trigger();
    ASSERT_TRUE(panel->guideChangeConfirmation());
    EXPECT_EQ(panel->guideChangeConfirmation()->text(), MeetingSupportPanelModel::changeGuideText());
    for (QAbstractButton *button : panel->guideChangeConfirmation()->buttons())
        if (button->text() == QStringLiteral("キャンセル"))
            button->click();
    // Lets the dialog's result be handled before counting. Cancelling must leave chosen at one
    // entry.
    QApplication::processEvents();
    EXPECT_EQ(chosen.size(), 1);
    panel->guideMenu()->actions()[0]->trigger();
    for (QAbstractButton *button : panel->guideChangeConfirmation()->buttons())
        if (button->text() == QStringLiteral("ガイドを変更"))
            button->click();
    QApplication::processEvents();
    // Confirming forwards the empty guide together with the shown record's id, uuid(1).
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen[1].first);
    EXPECT_EQ(chosen[1].second, uuid(1));

    // "ガイドを管理" opens the guides section of the settings.
    panel->guideMenu()->actions().last()->trigger();
    EXPECT_EQ(sceneState.settingsSection(), SettingsSection::meetingGuides);
    EXPECT_EQ(sceneState.navigation(), NavigationItem::settings);
    EXPECT_EQ(reveals, 1);
}

TEST_F(MeetingSupportViewTest, RefreshFollowsTheController)
{
    auto panel = view();
    MeetingRecord r = withReport();
    panel->setRecord(r);
    auto *refresh = panel->findChild<QPushButton *>(QStringLiteral("updateSupportNow"));
    auto *paused = panel->findChild<QLabel *>(QStringLiteral("supportPaused"));
    ASSERT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(paused->isVisibleTo(panel.get()));
    // The click goes through the panel's updateNow action, so updates records the record id and no
    // request is sent.
    refresh->click();
    QApplication::processEvents();
    EXPECT_EQ(updates, QList<QUuid>{uuid(1)});

    // A failing update pauses the meeting; the notice follows the controller's error entry.
    cloud.server().http().enqueue("POST", QStringLiteral("/v1/meeting-ai/support"),
                                  FakeHttpServer::Reply::json(500, R"({"error":"失敗しました。"})"));
    r.notes = QStringLiteral("新しいメモ");
    // The queued 500 reply makes this update fail. The panel follows the support controller's
    // error for the meeting and shows it with the paused suffix, while refresh stays enabled so
    // the user can resume.
    TestSupport::run(assistant->update(r, true, [](const auto &, const auto &) {}));
    EXPECT_TRUE(paused->isVisibleTo(panel.get()));
    EXPECT_EQ(paused->text(), QStringLiteral("失敗しました。") + MeetingSupportPanelModel::pausedSuffix());
    EXPECT_TRUE(refresh->isEnabled());

    // Signed out: the unavailable notice, and no refresh.
    cloud.signOut();
    // Signing out reaches the panel through the event loop. The panel then disables refresh, and
    // its settings button opens the meetings section.
    QApplication::processEvents();
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(panel->findChild<QPushButton *>(QStringLiteral("openMeetingSettings"))->isVisibleTo(panel.get()));
    panel->findChild<QPushButton *>(QStringLiteral("openMeetingSettings"))->click();
    EXPECT_EQ(sceneState.settingsSection(), SettingsSection::meetings);
}

} // namespace
