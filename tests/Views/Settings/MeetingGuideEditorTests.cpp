// The guide editor against the loopback fake cloud and a guide store in a temporary folder.
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingAIError.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Support/JsonWriter.h"
#include "Views/Settings/MeetingGuideEditor.h"
#include "Views/Settings/MeetingGuideEditorModel.h"
#include "Views/Settings/MeetingGuideProposalReview.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace MeetingFixtures;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
using Model = MeetingGuideEditorModel;

// Endpoint path on which queued fake replies answer the editor's consultations.
const QString kGuidePath = QStringLiteral("/v1/meeting-ai/guide");

// Fixture with an owner session and a guide store in a fresh temporary folder. SetUp requires the
// store to load before any test runs.
class MeetingGuideEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.signInAsOwner();
        store.reload();
        ASSERT_TRUE(store.isLoaded());
    }

    // Builds an editor model over the shared store and an AI client on the loopback session,
    // starting from original.
    std::unique_ptr<Model> model(const MeetingGuide &original)
    {
        return std::make_unique<Model>(store, MeetingAIClient(&cloud.client()), original);
    }

    // Queues one 200 reply holding a proposal (reply text, name, instructions) for the next POST
    // to the guide path. A delay keeps the request running so a test can act in the middle of it.
    void answer(const QString &reply, const QString &name, const QString &instructions, std::chrono::milliseconds delay = 0ms)
    {
        Reply r = Reply::json(200, encodeJson(MeetingGuideProposal{reply, name, instructions}));
        r.delay = delay;
        cloud.server().http().enqueue("POST", kGuidePath, r);
    }

    static void waitForAnswer(const Model &m)
    {
        ASSERT_TRUE(TestSupport::spinUntil([&] { return !m.isRequesting(); }));
    }

    LoopbackCloud cloud;
    QTemporaryDir dir;
    MeetingGuideStore store{dir.filePath(QStringLiteral("meeting-guides.json"))};
};

TEST_F(MeetingGuideEditorTest, ANewGuideWrittenWithTheAI)
{
    // A guide with only an id and empty name, instructions and history has nothing to save, and
    // with an empty message nothing to send.
    const MeetingGuide fresh{uuid(7), {}, {}, {}};
    auto m = model(fresh);
    EXPECT_FALSE(m->canSave());
    EXPECT_FALSE(m->canSend());
    // Leading blanks and the trailing line break are trimmed when sent, as the stored history text
    // below shows.
    m->setMessage(QStringLiteral("  起業家との初回面談で、事業の理解を助けてほしい \n"));
    EXPECT_TRUE(m->canSend());
    m->send();
    // send moves the trimmed text into the history and empties the message box synchronously,
    // before any reply.
    EXPECT_TRUE(m->isRequesting());
    EXPECT_FALSE(m->canSave());
    EXPECT_TRUE(m->message().isEmpty());
    ASSERT_EQ(m->draft().messages.size(), 1);
    EXPECT_EQ(m->draft().messages[0].text, QStringLiteral("起業家との初回面談で、事業の理解を助けてほしい"));
    waitForAnswer(*m);

    ASSERT_EQ(m->draft().messages.size(), 2);
    EXPECT_EQ(m->draft().messages[1].role, QStringLiteral("assistant"));
    ASSERT_TRUE(m->proposal());
    EXPECT_TRUE(m->proposalIsCurrent());
    EXPECT_FALSE(m->canSave());  // the draft itself is still empty
    // Applying copies the proposed name into the draft and clears the proposal; only now does the
    // draft have something to save.
    m->applyProposal();
    EXPECT_FALSE(m->proposal());
    EXPECT_EQ(m->draft().name, QStringLiteral("新しい会議ガイド"));
    EXPECT_TRUE(m->canSave());
    ASSERT_TRUE(m->save());
    // The saved guide keeps both the user's line and the assistant's reply.
    EXPECT_EQ(store.guides().last().messages.size(), 2);
    EXPECT_EQ(store.guides().last().name, QStringLiteral("新しい会議ガイド"));
}

TEST_F(MeetingGuideEditorTest, WhatMaySend)
{
    auto m = model(guide());
    // The length limit applies to the message as typed. 4000 characters pass, but 4000 plus one
    // trailing blank is 4001 and fails, even though trimming would leave 4000.
    const struct {
        const char *name;
        QString message;
        bool sendable;
    } cases[] = {
        {"4,000 characters", text(4000, u'相'), true},
        {"4,001 with a trailing blank", text(4000) + QStringLiteral(" "), false},
        {"blanks and line breaks", QStringLiteral(" \n\t "), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m->setMessage(c.message);
        EXPECT_EQ(m->canSend(), c.sendable);
    }
    // Without a session the model is unavailable, so even a short valid message cannot be sent.
    cloud.signOut();
    m->setMessage(QStringLiteral("相談"));
    EXPECT_FALSE(m->isAvailable());
    EXPECT_FALSE(m->canSend());
}

TEST_F(MeetingGuideEditorTest, AFailedConsultationKeepsTheLineAndGivesTheTextBack)
{
    MeetingGuide tooLong = guide();
    // Instructions of 12001 characters fail before any request is made. The server records no
    // guide request, the message box gets "短くして" back, and the history keeps only the user's line.
    tooLong.instructions = text(12001);
    auto m = model(tooLong);
    m->setMessage(QStringLiteral("短くして"));
    m->send();
    waitForAnswer(*m);
    EXPECT_EQ(m->error(), MeetingAIError::guideTooLongText());
    EXPECT_EQ(m->message(), QStringLiteral("短くして"));
    EXPECT_EQ(m->draft().messages.size(), 1);
    EXPECT_TRUE(cloud.server().meetingAIRequests(QStringLiteral("guide")).isEmpty());

    // A failure while the user typed something new leaves the new text alone; the next send
    // clears the error line.
    auto other = model(guide());
    // A 500 reply's error field becomes the model's error line as it stands.
    cloud.server().http().enqueue("POST", kGuidePath, Reply::json(500, R"({"error":"混雑しています。"})"));
    other->setMessage(QStringLiteral("一つ目"));
    other->send();
    // The user types a new message while the first request runs; the failure must not overwrite it
    // with the sent text.
    other->setMessage(QStringLiteral("二つ目"));
    waitForAnswer(*other);
    EXPECT_EQ(other->error(), QStringLiteral("混雑しています。"));
    EXPECT_EQ(other->message(), QStringLiteral("二つ目"));
    other->send();
    // The new send clears the error synchronously, before its own request finishes.
    EXPECT_FALSE(other->error());
    waitForAnswer(*other);
}

TEST_F(MeetingGuideEditorTest, AReplyThatChangesNothingAddsOnlyTheLine)
{
    const MeetingGuide g = guide();
    auto m = model(g);
    // The reply repeats the guide's own name and instructions, so nothing is proposed and only the
    // assistant line is added.
    answer(QStringLiteral("その通りです。"), g.name, g.instructions);
    m->setMessage(QStringLiteral("これで良い？"));
    m->send();
    waitForAnswer(*m);
    EXPECT_EQ(m->draft().messages.size(), 2);
    EXPECT_FALSE(m->proposal());

    // An earlier proposal survives a later chat-only reply.
    answer(QStringLiteral("案です"), QStringLiteral("新名"), g.instructions);
    m->setMessage(QStringLiteral("名前を変えて"));
    m->send();
    waitForAnswer(*m);
    ASSERT_TRUE(m->proposal());
    // This chat-only reply adds a line but keeps the earlier proposal named "新名".
    answer(QStringLiteral("はい"), g.name, g.instructions);
    m->setMessage(QStringLiteral("ありがとう"));
    m->send();
    waitForAnswer(*m);
    ASSERT_TRUE(m->proposal());
    EXPECT_EQ(m->proposal()->name, QStringLiteral("新名"));
}

TEST_F(MeetingGuideEditorTest, EditsDuringTheRequestMakeTheProposalStale)
{
    const MeetingGuide g = guide();
    auto m = model(g);
    // The 150 ms delay leaves time to edit the instructions and type the next message while the
    // request runs.
    answer(QStringLiteral("案"), g.name, QStringLiteral("新しい指示"), 150ms);
    m->setMessage(QStringLiteral("直して"));
    m->send();
    // The draft's instructions now differ from the ones sent, so the reply's proposal arrives
    // marked not current.
    m->setInstructions(g.instructions + QStringLiteral("追記"));
    m->setMessage(QStringLiteral("次の相談"));
    waitForAnswer(*m);
    ASSERT_TRUE(m->proposal());
    EXPECT_FALSE(m->proposalIsCurrent());
    EXPECT_EQ(m->message(), QStringLiteral("次の相談"));
    // Applying a stale proposal leaves the edited instructions in place.
    m->applyProposal();
    EXPECT_EQ(m->draft().instructions, g.instructions + QStringLiteral("追記"));
    // Undoing the edit makes it current again.
    m->setInstructions(g.instructions);
    EXPECT_TRUE(m->proposalIsCurrent());
    // The reply joined the current draft, after the user's line.
    EXPECT_EQ(m->draft().messages.last().role, QStringLiteral("assistant"));

    // Entering the review and going back keeps the proposal; only discardProposal drops it.
    m->setReviewsProposal(true);
    m->setReviewsProposal(false);  // "戻る"
    EXPECT_TRUE(m->proposal());
    m->discardProposal();
    EXPECT_FALSE(m->proposal());
}

TEST_F(MeetingGuideEditorTest, ClosingAsksOnlyWhenSomethingWouldBeLost)
{
    MeetingSupportController assistant(&cloud.client());
    {
        // An untouched editor closes without asking. The scope destroys it before the next editor
        // is built, so findChild cannot see its dialog.
        MeetingGuideEditor untouched(store, assistant, guide());
        untouched.show();
        untouched.requestClose();
        EXPECT_FALSE(untouched.isVisible());
        EXPECT_FALSE(untouched.findChild<QMessageBox *>());
    }
    MeetingGuideEditor editor(store, assistant, guide());
    editor.show();
    // A single blank in the message box already counts as unsaved work, so closing asks first.
    editor.model().setMessage(QStringLiteral(" "));
    editor.requestClose();
    auto *confirm = editor.findChild<QMessageBox *>(QStringLiteral("discardGuideConfirmation"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("未保存の編集を破棄しますか？"));
    // Clicks every button in the box whose text matches exactly.
    const auto click = [](QMessageBox *box, const QString &text) {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == text)
                button->click();
    };
    click(confirm, QStringLiteral("キャンセル"));
    // Processing events lets the cancelled box finish before visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(editor.isVisible());

    // A running consultation: discarding cancels it, and its late answer changes nothing.
    answer(QStringLiteral("遅い答え"), QStringLiteral("遅い名前"), QStringLiteral("遅い指示"), 150ms);
    editor.model().setMessage(QStringLiteral("相談"));
    editor.model().send();
    editor.requestClose();
    confirm = editor.findChild<QMessageBox *>(QStringLiteral("discardGuideConfirmation"));
    ASSERT_TRUE(confirm);
    click(confirm, QStringLiteral("破棄して閉じる"));
    QApplication::processEvents();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(editor.model().isRequesting());
    // Spins for 300 ms, longer than the reply's 150 ms delay, so a late answer would have arrived.
    // The history still holds only the user's line.
    TestSupport::spinUntil([] { return false; }, 300ms);
    EXPECT_FALSE(editor.model().proposal());
    EXPECT_EQ(editor.model().draft().messages.size(), 1);
}

TEST_F(MeetingGuideEditorTest, SavingIntoAnUnloadedLibraryShowsTheLoadFailure)
{
    QFile file(store.url());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The store treats "{}" as a load failure, so after reload the library is unloaded while the
    // editor still offers to save.
    file.write("{}");
    file.close();
    store.reload();
    MeetingSupportController assistant(&cloud.client());
    MeetingGuideEditor editor(store, assistant, guide());
    editor.show();
    auto *save = editor.findChild<QPushButton *>(QStringLiteral("saveGuide"));
    ASSERT_TRUE(save && save->isEnabled());
    // Saving keeps the editor open and shows the store's load-failure sentence both in the label
    // and as the model's error.
    save->click();
    EXPECT_TRUE(editor.isVisible());
    auto *error = editor.findChild<QLabel *>(QStringLiteral("guideEditorError"));
    EXPECT_EQ(error->text(), MeetingGuideStore::loadFailedText());
    EXPECT_EQ(editor.model().error(), MeetingGuideStore::loadFailedText());
}

TEST_F(MeetingGuideEditorTest, TheReviewAppliesOnlyACurrentProposal)
{
    MeetingSupportController assistant(&cloud.client());
    const MeetingGuide g = guide();
    MeetingGuideEditor editor(store, assistant, g);
    editor.show();
    answer(QStringLiteral("案"), QStringLiteral("提案名"), QStringLiteral("提案の指示"));
    editor.model().setMessage(QStringLiteral("直して"));
    editor.model().send();
    waitForAnswer(editor.model());
    auto *reviewButton = editor.findChild<QPushButton *>(QStringLiteral("reviewProposal"));
    ASSERT_TRUE(reviewButton && reviewButton->isVisibleTo(&editor));

    // Changing the name by hand makes the proposal stale. The review disables applying and shows
    // the stale notice, and going back keeps the proposal.
    editor.model().setName(QStringLiteral("手で変えた"));
    editor.showReview();
    auto *review = editor.findChild<MeetingGuideProposalReview *>();
    ASSERT_TRUE(review);
    auto *apply = review->findChild<QPushButton *>(QStringLiteral("applyProposal"));
    auto *stale = review->findChild<QLabel *>(QStringLiteral("proposalStale"));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(stale->isVisibleTo(review));
    review->findChild<QPushButton *>(QStringLiteral("backFromProposal"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(editor.model().proposal());

    // Restoring the original name makes the proposal current again, so applying is allowed.
    editor.model().setName(g.name);
    editor.showReview();
    review = editor.findChild<MeetingGuideProposalReview *>();
    apply = review->findChild<QPushButton *>(QStringLiteral("applyProposal"));
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();
    EXPECT_EQ(editor.model().draft().name, QStringLiteral("提案名"));
    // With the proposal applied, no proposal remains and the review button hides.
    EXPECT_FALSE(reviewButton->isVisibleTo(&editor));

    // Saved with its history; reopened, the history shows with its labels.
    editor.save();
    // A successful save closes the editor.
    EXPECT_FALSE(editor.isVisible());
    MeetingGuideEditor reopened(store, assistant, store.guides().last());
    QStringList roles;
    for (QLabel *label : reopened.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("あなた") || label->text() == QStringLiteral("AI"))
            roles.append(label->text());
    // The reopened history labels the user's line "あなた" and the reply "AI", in that order.
    EXPECT_EQ(roles, (QStringList{QStringLiteral("あなた"), QStringLiteral("AI")}));
}

} // namespace
