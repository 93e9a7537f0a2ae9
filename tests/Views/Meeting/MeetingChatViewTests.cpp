/*
 * Tests for the meeting chat: MeetingChatModel's rules for sending a question, its evidence list
 * and footer, and the MeetingChatView widget. The fixture builds a view whose Actions callbacks
 * are lambdas over fixture fields. These let a test choose whether a question is pending, accepted
 * or refused, and record each ask and retry call. Widgets are found by object name. Rebuilt turn
 * widgets are removed by deferred deletion, so tests flush DeferredDelete before looking for them.
 */
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "Models/MeetingChatTurn.h"
#include "Support/CalendarContext.h"
#include "Support/UuidText.h"
#include "Views/Meeting/MeetingChatModel.h"
#include "Views/Meeting/MeetingChatView.h"
#include "Views/Meeting/MeetingMarkdownView.h"
#include "Views/Meeting/MeetingThinkingOrb.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace MeetingFixtures;

const CalendarContext kTokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));

// Builds a turn whose request snapshot has its own notes and one segment, which differ from the
// live record. Evidence can then be shown to come from the snapshot. IDs are offset (300 + n, 400
// + n) so turn and request IDs never clash.
MeetingChatTurn turn(int n, std::optional<QString> answer, std::optional<QString> error = {}, QStringList sources = {})
{
    MeetingChatTurn t;
    t.id = uuid(300 + n);
    t.request.id = uuid(400 + n);
    t.request.question = QStringLiteral("質問%1").arg(n);
    t.request.notes = QStringLiteral("送ったメモ");
    t.request.segments = {segment(1, QStringLiteral("送った発言"))};
    if (answer)
        t.answer = MeetingSummary::Item{*answer, sources};
    t.error = error;
    t.createdAt = Date(700000000);
    return t;
}

MeetingRecord chatRecord()
{
    MeetingRecord r = record(false);
    r.notes = QStringLiteral("メモ");
    return r;
}

TEST(MeetingChatModel, WhenAQuestionMayBeSent)
{
    MeetingRecord blank = record(false);
    blank.notes = QStringLiteral(" \n ");
    MeetingRecord transcriptOnly = record(false);
    transcriptOnly.segments = {segment(1, QStringLiteral("発言"))};
    // The 4,000 limit is counted in Unicode scalars on the draft as typed. A trailing blank pushes
    // it to 4,001 and blocks sending even though trimming would remove it. 3,999 plus an emoji
    // (two UTF-16 units) is still 4,000.
    const QString limit = QString(4000, u'a');
    const struct {
        const char *name;
        MeetingRecord record;
        QString draft;
        bool submitting;
        bool pending;
        bool sendable;
    } cases[] = {
        {"notes and a question", chatRecord(), QStringLiteral("決定事項は？"), false, false, true},
        {"a transcript only", transcriptOnly, QStringLiteral("要点は？"), false, false, true},
        {"blank notes, no transcript", blank, QStringLiteral("要点は？"), false, false, false},
        {"blank draft", chatRecord(), QStringLiteral(" \n "), false, false, false},
        {"4,000 scalars", chatRecord(), limit, false, false, true},
        {"4,001 scalars with a trailing blank", chatRecord(), limit + QStringLiteral(" "), false, false, false},
        {"an emoji is one scalar", chatRecord(), QString(3999, u'a') + QStringLiteral("👍"), false, false, true},
        {"while submitting", chatRecord(), QStringLiteral("質問"), true, false, false},
        {"while any turn waits", chatRecord(), QStringLiteral("質問"), false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sending needs non-blank notes or a transcript, plus a non-blank draft within the limit,
        // with no send in progress and no turn waiting.
        EXPECT_EQ(MeetingChatModel::canSend(c.record, c.draft, c.submitting, c.pending), c.sendable);
    }
    EXPECT_EQ(MeetingChatModel::placeholder(blank), QStringLiteral("メモや文字起こしを追加すると質問できます"));
    EXPECT_EQ(MeetingChatModel::placeholder(chatRecord()), QStringLiteral("この会議について聞く…"));
}

TEST(MeetingChatModel, EvidenceComesFromTheSnapshot)
{
    const QUuid id(QStringLiteral("ABCDEF00-0000-4000-8000-000000000101"));
    const QString segmentID = UuidText::lower(id);
    // The sources hold the segment ID in lower and upper case, a repeat, the notes key and an ID
    // with no segment. The unknown ID is dropped, and each distinct string is listed once, sorted
    // by code point.
    MeetingChatTurn t = turn(1, QStringLiteral("答え"), {},
                             {segmentID, QStringLiteral("NOTES"), segmentID.toUpper(), segmentID, UuidText::lower(uuid(999))});
    t.request.segments.first().id = id;
    // Both case forms resolve to the same snapshot segment. Notes evidence shows the request's
    // notes, not the record's.
    const QList<MeetingChatModel::Evidence> evidence = MeetingChatModel::evidence(t, kTokyo);
    // Unique, in code-point order: "ABCDEF00…", "NOTES", "abcdef00…" (its repeat listed once).
    EXPECT_EQ(evidence, (QList<MeetingChatModel::Evidence>{{QStringLiteral("5:26"), QStringLiteral("送った発言")},
                                                            {QStringLiteral("メモ"), QStringLiteral("送ったメモ")},
                                                            {QStringLiteral("5:26"), QStringLiteral("送った発言")}}));
    EXPECT_EQ(MeetingChatModel::footer(t, kTokyo), QStringLiteral("5:26 時点の記録"));
}

class MeetingChatViewTest : public ::testing::Test {
protected:
    // The lambdas capture this, so the view must not outlive the fixture. Both are torn down
    // within one test.
    std::unique_ptr<MeetingChatView> view()
    {
        MeetingChatView::Actions actions;
        actions.isChatPending = [this] { return pending; };
        // Records each question with its request ID, runs onAsk in the middle of the hand-over to
        // imitate typing, then reports whether it was accepted.
        actions.ask = [this](QString question, QUuid id) -> QCoro::Task<bool> {
            asked.append({question, id});
            if (onAsk)
                onAsk();
            co_return accept;
        };
        actions.retry = [this](QUuid turnID, QUuid id) -> QCoro::Task<void> {
            retried.append({turnID, id});
            co_return;
        };
        auto out = std::make_unique<MeetingChatView>(actions);
        out->resize(420, 600);
        out->show();
        return out;
    }

    bool pending = false;
    bool accept = true;
    // Optional hook run inside ask, used to change the draft while a send is in flight.
    std::function<void()> onAsk;
    QList<QPair<QString, QUuid>> asked;
    QList<QPair<QUuid, QUuid>> retried;
};

TEST_F(MeetingChatViewTest, SendsTheDraftAndClearsItOnlyWhenUnchanged)
{
    auto chat = view();
    chat->setRecord(chatRecord());
    auto *input = chat->findChild<QLineEdit *>(QStringLiteral("chatQuestion"));
    auto *limit = chat->findChild<QLabel *>(QStringLiteral("chatLimit"));
    EXPECT_FALSE(chat->findChild<QWidget *>(QStringLiteral("chatConversation"))->isVisibleTo(chat.get()));
    EXPECT_EQ(input->placeholderText(), QStringLiteral("この会議について聞く…"));

    QTest::keyClicks(input, QStringLiteral("What was decided?"));
    EXPECT_EQ(chat->question(), QStringLiteral("What was decided?"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !chat->isSubmitting(); }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].first, QStringLiteral("What was decided?"));
    EXPECT_TRUE(chat->question().isEmpty());

    // Typing while the question is handed over keeps the new draft.
    onAsk = [&] { chat->setQuestion(QStringLiteral("次の質問")); };
    // The hook replaces the draft during the ask, so the view must not clear it after acceptance:
    // clearing happens only if the draft is unchanged.
    chat->setQuestion(QStringLiteral("二つ目"));
    chat->send();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !chat->isSubmitting(); }));
    EXPECT_EQ(chat->question(), QStringLiteral("次の質問"));

    // A refused question stays too.
    onAsk = nullptr;
    // A refused ask leaves the draft in place. It still counts as a call, so asked grows to 3.
    accept = false;
    chat->send();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !chat->isSubmitting(); }));
    EXPECT_EQ(chat->question(), QStringLiteral("次の質問"));

    // 4,001 characters show the limit label and disable the send button. send() then makes no
    // call, so asked stays at 3.
    chat->setQuestion(QString(4001, u'a'));
    EXPECT_TRUE(limit->isVisibleTo(chat.get()));
    EXPECT_EQ(limit->text(), QStringLiteral("質問は4,000文字以内にしてください。"));
    EXPECT_FALSE(chat->findChild<QToolButton *>(QStringLiteral("sendQuestion"))->isEnabled());
    chat->send();
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(MeetingChatViewTest, TurnsShowThinkingAnswersAndErrors)
{
    auto chat = view();
    MeetingRecord r = chatRecord();
    r.chat = QList<MeetingChatTurn>{
        turn(1, QStringLiteral("**決定**: 来週リリース"), {}, {QStringLiteral("notes")}),
        turn(2, {}, QStringLiteral("回答を取得できませんでした。再試行してください。")),
        turn(3, {}),
    };
    // Turn 3 has neither an answer nor an error and a turn is pending, so it shows the active
    // thinking orb. Retry on the error turn is disabled while anything waits.
    pending = true;
    chat->setRecord(r);
    EXPECT_TRUE(chat->findChild<QWidget *>(QStringLiteral("chatConversation"))->isVisibleTo(chat.get()));
    EXPECT_EQ(chat->findChildren<QWidget *>(QStringLiteral("chatTurn")).size(), 3);
    auto *markdown = chat->findChild<MeetingMarkdownView *>();
    ASSERT_TRUE(markdown);
    EXPECT_EQ(markdown->toPlainText(), QStringLiteral("決定: 来週リリース"));
    auto *orb = chat->findChild<MeetingThinkingOrb *>();
    ASSERT_TRUE(orb);
    EXPECT_TRUE(orb->isActive());
    auto *retry = chat->findChild<QPushButton *>(QStringLiteral("retryChat"));
    EXPECT_FALSE(retry->isEnabled());

    // The waiting turn answered: no orb, and "再試行" works again.
    pending = false;
    r.chat->last().answer = MeetingSummary::Item{QStringLiteral("はい"), {}};
    chat->setRecord(r);
    // setRecord rebuilds turn widgets and old ones are deleted later, so pending deletions are
    // flushed before findChild could see a stale orb.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chat->findChild<MeetingThinkingOrb *>());
    retry = chat->findChild<QPushButton *>(QStringLiteral("retryChat"));
    ASSERT_TRUE(retry->isEnabled());
    retry->click();
    QApplication::processEvents();
    // Retry passes turn 2's ID and a second ID, here the expected pair, through the retry action.
    EXPECT_EQ(retried, (QList<QPair<QUuid, QUuid>>{{uuid(302), uuid(1)}}));

    // Evidence: one panel open at a time, only for answers with sources.
    EXPECT_EQ(chat->findChildren<QToolButton *>(QStringLiteral("chatEvidence")).size(), 1);
    // Only turn 1 has sources, so it has the only evidence button. Opening it sets evidenceID to
    // that turn.
    chat->findChild<QToolButton *>(QStringLiteral("chatEvidence"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chat->evidenceID(), uuid(301));
    ASSERT_TRUE(chat->findChild<QWidget *>(QStringLiteral("chatEvidencePanel")));
    // Toggling the open turn's ID again closes the panel and clears evidenceID, so at most one
    // panel is open.
    chat->toggleEvidence(uuid(301));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chat->evidenceID());
    EXPECT_FALSE(chat->findChild<QWidget *>(QStringLiteral("chatEvidencePanel")));

    // Copy puts the Markdown source on the clipboard.
    chat->findChildren<QToolButton *>(QStringLiteral("copyAnswer")).first()->click();
    // The clipboard gets the raw Markdown, while the view above showed the rendered text without
    // the asterisks.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**決定**: 来週リリース"));
}

TEST_F(MeetingChatViewTest, FocusFollowsThePanel)
{
    auto chat = view();
    chat->activateWindow();
    chat->setRecord(chatRecord());
    auto *input = chat->findChild<QLineEdit *>(QStringLiteral("chatQuestion"));
    // The first appearance moves no focus.
    chat->setPanelVisible(false);
    // Showing the panel again after hiding it moves focus into the question field, and hiding it
    // takes focus away again.
    chat->setPanelVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(input->hasFocus());
    chat->setPanelVisible(false);
    EXPECT_FALSE(input->hasFocus());
}

} // namespace
