// The side panels of a meeting wired to the meeting controller, against the loopback fake cloud.
#include "Stores/MeetingControllerFixture.h"

#include "Models/MeetingGuide.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Support/JsonWriter.h"
#include "Views/Meeting/MeetingPanelActions.h"

// Builds on MeetingControllerFixture, which supplies controller, cloud, cloudServer, temp,
// sceneState and recordOf, so each test drives the real panel actions against a real controller.
class MeetingPanelActionsTest : public MeetingControllerFixture {
protected:
    // A meeting of the built-in calendar, open, with notes to ask about.
    QUuid meetingWithNotes()
    {
        // signIn() runs before make(), so the controller is built over a signed-in cloud. open()
        // selects the new local event, which is why selectedID() can be dereferenced right after
        // it.
        signIn();
        make();
        controller->open(createLocalEvent(QStringLiteral("定例")));
        const QUuid id = *controller->selectedID();
        controller->updateNotes(QStringLiteral("予算は300万円で合意"), id);
        return id;
    }
};

TEST_F(MeetingPanelActionsTest, AQuestionFromTheChatPanelIsAnsweredIntoTheRecord)
{
    const QUuid id = meetingWithNotes();
    QString status = QStringLiteral("running");
    // The closure holds status by reference. Changing the local string later alters every
    // following run reply without installing a new handler. The output field is itself a JSON
    // string carrying text and sources.
    cloudServer->setMeetingNoteRun([&status](const QString &runID) {
        JsonWriter w;
        w.beginObject();
        w.field("id", runID);
        w.field("status", status);
        w.field("output", QStringLiteral(R"({"text":"300万円です","sources":["notes"]})"));
        w.endObject();
        return w.take();
    });
    MeetingChatView chat(MeetingPanelActions::chat(*controller));
    chat.setRecord(recordOf(id));
    chat.setQuestion(QStringLiteral("予算はいくら？"));
    ASSERT_TRUE(chat.canSend());
    chat.send();
    // The question reaches the record before any answer. The run still reports "running", so the
    // controller stays pending.
    ASSERT_TRUE(settleUntil([&] { return recordOf(id).chat && !recordOf(id).chat->isEmpty(); }));
    EXPECT_EQ(recordOf(id).chat->first().request.question, QStringLiteral("予算はいくら？"));
    EXPECT_TRUE(controller->isChatPending());
    // The field is cleared once the controller took the question.
    ASSERT_TRUE(settleUntil([&] { return chat.question().isEmpty(); }));

    // With status now "completed", one pollSummaries pass reads the finished run, clears pending
    // and fills the answer from the output's text.
    status = QStringLiteral("completed");
    TestSupport::run(controller->pollSummaries());
    EXPECT_FALSE(controller->isChatPending());
    ASSERT_TRUE(recordOf(id).chat->first().answer);
    EXPECT_EQ(recordOf(id).chat->first().answer->text, QStringLiteral("300万円です"));
}

TEST_F(MeetingPanelActionsTest, TheSupportPanelChoosesTheGuideOfTheRecord)
{
    const QUuid id = meetingWithNotes();
    MeetingSupportController runner(cloud.get());
    MeetingGuideStore guides(temp.filePath(QStringLiteral("meeting-guides.json")));
    // The panel's actions come from MeetingPanelActions::support, so choosing a guide writes it
    // into the record through the controller and leaves the controller with unsaved changes.
    MeetingSupportView panel(runner, guides, sceneState, MeetingPanelActions::support(*controller));
    panel.setRecord(recordOf(id));
    const MeetingGuide guide = MeetingGuide::defaults().first();
    panel.selectGuide(guide);
    ASSERT_TRUE(recordOf(id).support);
    EXPECT_EQ(recordOf(id).support->guide.id, guide.id);
    EXPECT_TRUE(controller->hasUnsavedChanges());
}

TEST_F(MeetingPanelActionsTest, ActionsOfAGoneControllerDoNothing)
{
    const QUuid id = meetingWithNotes();
    // Both action sets are taken while the controller lives, then the controller is destroyed.
    // Every call after that must report nothing pending, return false or do nothing, and must not
    // touch the destroyed object.
    const MeetingChatView::Actions chat = MeetingPanelActions::chat(*controller);
    const MeetingSupportView::Actions support = MeetingPanelActions::support(*controller);
    controller.reset();
    EXPECT_FALSE(chat.isChatPending());
    EXPECT_FALSE(TestSupport::run(chat.ask(QStringLiteral("予算は？"), id)));
    TestSupport::run(chat.retry(Fixtures::id(9), id));
    support.selectGuide(MeetingGuide::defaults().first(), id);
    TestSupport::run(support.updateNow(id));
}
