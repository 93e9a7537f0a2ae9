// The meetings page over a real meeting controller: empty state and banners, notes typed through
// a save and a reload, the live transcript while capture runs, minutes with their evidence, the
// title and times of a meeting started on the spot, the capture bar and the meeting settings.
#include "ScriptedAudioCaptureBackend.h"
#include "Stores/MeetingControllerFixture.h"
#include "Views/Parts/TextFitting.h"

#include "MeetingFixtures.h"

#include "Models/MeetingCaptureError.h"
#include "Services/MeetingTranscriber.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"
#include "Views/Parts/LongOutsideText.h"
#include "Views/Meeting/MeetingChatView.h"
#include "Views/Meeting/MeetingAuxiliaryPanel.h"
#include "Views/Meeting/MeetingCaptureBar.h"
#include "Views/Meeting/MeetingHeader.h"
#include "Views/Meeting/MeetingLevelMeter.h"
#include "Views/Meeting/MeetingMainContent.h"
#include "Views/Meeting/MeetingMinutesView.h"
#include "Views/Meeting/MeetingNotesPane.h"
#include "Views/Meeting/MeetingPaneGeometry.h"
#include "Views/Meeting/MeetingResizeHandle.h"
#include "Views/Settings/MeetingSettingsView.h"
#include "Views/Meeting/MeetingTimeEditor.h"
#include "Views/Meeting/MeetingTitleField.h"
#include "Views/Meeting/MeetingTranscriptList.h"
#include "Views/Meeting/MeetingTranscriptView.h"
#include "Views/Meeting/MeetingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The same n gives the same arguments, so repeating utterance(41, …, false) is the interim update
// of one utterance. Times are n seconds after 700000000.
MeetingSegment utterance(int n, QString text, bool isFinal = true)
{
    return MeetingSegment {Fixtures::id(500 + n), MeetingAudioSource::mixed, Date(700000000 + n), std::move(text),
                           isFinal};
}

} // namespace

// Adds a MeetingView over the fixture's controller, with its layout settings in an INI file inside
// the fixture's temp directory.
class MeetingViewTest : public MeetingControllerFixture {
protected:
    MeetingView &show(MeetingController &c, QSize size = QSize(1200, 800), MeetingGuideStore *guides = nullptr,
                      MeetingSupportController *assistant = nullptr)
    {
        // Each show() replaces both the settings file object and the view. Tests read notes
        // visibility and width back through scene.
        scene = std::make_shared<QSettings>(temp.filePath(QStringLiteral("scene.ini")), QSettings::IniFormat);
        view = std::make_unique<MeetingView>(c, guides, assistant, scene);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    void TearDown() override
    {
        // The view is destroyed before the base teardown, so it never outlives the controller it
        // was built over.
        view.reset();
        MeetingControllerFixture::TearDown();
    }

    std::shared_ptr<QSettings> scene;
    std::unique_ptr<MeetingView> view;
};

TEST_F(MeetingViewTest, EmptyStateAndBanners)
{
    // The create button stays disabled until reloadHistory() has run on the controller made by
    // make(false).
    MeetingController &c = make(false);
    MeetingView &v = show(c);
    EXPECT_TRUE(v.emptyState()->isVisible());
    EXPECT_FALSE(v.createButton()->isEnabled());
    EXPECT_FALSE(v.storageBanner()->isVisible());
    c.reloadHistory();
    EXPECT_TRUE(v.createButton()->isEnabled());

    // Both messages: the storage banner above the other.
    TestSupport::run(c.requestPermissions());
    capture->permissionError = std::make_exception_ptr(MeetingCaptureError(QStringLiteral("マイクを許可してください。")));
    TestSupport::run(c.requestPermissions());
    ASSERT_TRUE(c.errorMessage());
    EXPECT_TRUE(v.messageBanner()->isVisible());
    EXPECT_EQ(v.messageText()->text(), *c.errorMessage());

    // Opening the meeting settings from the page switches navigation to settings and selects the
    // meetings section.
    v.openMeetingSettings();
    EXPECT_EQ(sceneState.navigation(), NavigationItem::settings);
    EXPECT_EQ(sceneState.settingsSection(), SettingsSection::meetings);
}

TEST_F(MeetingViewTest, NotesTypedDuringCaptureSurviveSavesAndReloads)
{
    addEvents({meeting(1)});
    MeetingController &c = make();
    const MeetingRecord r = storeRecord(meeting(1));
    c.selectRecord(r.id);
    MeetingView &v = show(c);
    ASSERT_TRUE(v.detail()->isVisible());
    EXPECT_EQ(v.header()->titleLabel()->text(), QStringLiteral("会議1"));
    EXPECT_EQ(v.header()->statusLabel()->text(), QStringLiteral("会議中 · 文字起こし停止中"));
    EXPECT_TRUE(v.header()->joinButton()->isVisible());

    TestSupport::run(c.start());
    QPlainTextEdit *editor = v.notesPane()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("first"));
    // Each keystroke reaches the record at once, with no save in between.
    EXPECT_EQ(recordOf(r.id).notes, QStringLiteral("first"));
    // A transcript result and a save between keystrokes must not reset the editor. The cursor
    // stays at 13, the length of "first second!" (5 + 7 + 1).
    capture->sendResult(utterance(1, QStringLiteral("こんにちは")));
    QTest::keyClicks(editor, QStringLiteral(" second"));
    EXPECT_TRUE(TestSupport::run(c.save()));
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first second!"));
    EXPECT_EQ(recordOf(r.id).notes, QStringLiteral("first second!"));
    EXPECT_EQ(editor->textCursor().position(), 13);
    TestSupport::run(c.stop());
    EXPECT_TRUE(TestSupport::run(c.save()));
    // After stop, save and a history reload, the editor, the stored record and the save label all
    // agree on the typed notes.
    c.reloadHistory();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first second!"));
    EXPECT_EQ(stored().value(0).notes, QStringLiteral("first second!"));
    EXPECT_EQ(v.notesPane()->saveStateLabel()->text(), QStringLiteral("自動保存"));

    // Closing and reopening the pane keeps the notes and puts the cursor back in them.
    v.notesPane()->closeButton()->click();
    EXPECT_FALSE(v.notesPane()->isVisible());
    EXPECT_EQ(v.header()->notesButton()->text(), QStringLiteral("メモを開く"));
    v.header()->notesButton()->click();
    // Reopening gives focus back to the editor through the event loop, and the visibility is
    // stored under meetingNotesVisible.
    ASSERT_TRUE(settleUntil([&] { return editor->hasFocus(); }));
    EXPECT_EQ(scene->value(QStringLiteral("meetingNotesVisible")).toBool(), true);
}

TEST_F(MeetingViewTest, NotesWidthFromTheHandleIsStoredAndShownWithinTheBody)
{
    addEvents({meeting(1)});
    MeetingController &c = make();
    const MeetingRecord r = storeRecord(meeting(1));
    c.selectRecord(r.id);
    MeetingView &v = show(c);
    MeetingResizeHandle *handle = v.resizeHandle();
    // Sends mouse events straight to the handle. The local point is fixed, only the global x
    // moves, and the left button counts as held except on release.
    const auto mouse = [&](QEvent::Type type, double globalX) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(2, 10), QPointF(globalX, 10), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    const auto storedWidth = [&] { return scene->value(QStringLiteral("meetingNotesWidth")).toDouble(); };
    // The pane opens 360 wide.
    EXPECT_EQ(v.notesPane()->width(), 360);

    mouse(QEvent::MouseButtonPress, 500);
    // A 5 px move stays under the drag threshold, so the width does not change.
    mouse(QEvent::MouseMove, 495);
    EXPECT_EQ(v.notesPane()->width(), 360) << "a twitch is not a drag";
    mouse(QEvent::MouseMove, 400);
    mouse(QEvent::MouseMove, 350);
    // The handle sits on the pane's left edge. Moving left by 500 − 350 = 150 from the press point
    // widens the pane to 360 + 150 = 510, which is also stored.
    mouse(QEvent::MouseButtonRelease, 350);
    EXPECT_EQ(v.notesPane()->width(), 510) << "measured from where the drag began";
    EXPECT_DOUBLE_EQ(storedWidth(), 510);

    // Each arrow key moves the width by 30: Left gives 540, and two Rights give 480.
    QTest::keyClick(handle, Qt::Key_Left);
    EXPECT_EQ(v.notesPane()->width(), 540);
    QTest::keyClick(handle, Qt::Key_Right);
    QTest::keyClick(handle, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(storedWidth(), 480);

    // Dragged past the room the body leaves: stored at the largest width, which a narrower window
    // then shows narrower without rewriting it.
    const double widest = v.body()->width() - MeetingPaneGeometry::kReservedWidth;
    mouse(QEvent::MouseButtonPress, 500);
    mouse(QEvent::MouseMove, -1500);
    mouse(QEvent::MouseButtonRelease, -1500);
    EXPECT_DOUBLE_EQ(storedWidth(), widest);
    // In the smaller window the pane shows body width − 500, while both the stored width and
    // notesWidth() keep the earlier cap.
    view->resize(1000, 700);
    ASSERT_TRUE(settleUntil([&] { return v.notesPane()->width() == v.body()->width() - 500; }));
    EXPECT_DOUBLE_EQ(storedWidth(), widest);
    EXPECT_DOUBLE_EQ(v.notesWidth(), widest);
}

TEST_F(MeetingViewTest, TranscriptFollowsNewUtterancesOnlyWhileFollowing)
{
    addEvents({meeting(1)});
    MeetingController &c = make();
    const MeetingRecord r = storeRecord(meeting(1));
    c.selectRecord(r.id);
    MeetingView &v = show(c, QSize(1000, 640));
    // The transcript button opens the auxiliary strip on the transcript tab.
    v.header()->transcriptButton()->click();
    EXPECT_EQ(v.auxiliary(), QStringLiteral("transcript"));
    EXPECT_GT(v.auxiliaryPanel()->height(), 0);
    MeetingTranscriptList *list = v.auxiliaryPanel()->transcript()->list();
    EXPECT_TRUE(list->isVisible());

    TestSupport::run(c.start());
    EXPECT_EQ(v.header()->statusLabel()->text(), QStringLiteral("文字起こし中"));
    EXPECT_EQ(v.header()->transcriptionButton()->text(), QStringLiteral("文字起こしを一時停止"));
    // Forty utterances, each text repeated six times, overflow the list so there is something to
    // scroll, and the list must sit at its end.
    for (int n = 1; n <= 40; ++n)
        capture->sendResult(utterance(n, QStringLiteral("発言 %1 ").arg(n).repeated(6)));
    ASSERT_EQ(list->segments().size(), 40);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(list->isAtEnd());
    // An interim update of the last utterance follows as well.
    capture->sendResult(utterance(41, QStringLiteral("途中"), false));
    // The same utterance grows through interim updates, and the list keeps following its end.
    capture->sendResult(utterance(41, QStringLiteral("途中の発言がだんだん長くなる ").repeated(8), false));
    EXPECT_TRUE(list->isAtEnd());

    v.auxiliaryPanel()->transcript()->followToggle()->click();
    EXPECT_FALSE(list->follows());
    // With following off, scrolling to the top and a new utterance leave the position at 0.
    list->verticalScrollBar()->setValue(0);
    capture->sendResult(utterance(42, QStringLiteral("さらに")));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Switching following on again waits for the next change.
    v.auxiliaryPanel()->transcript()->followToggle()->click();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    capture->sendResult(utterance(43, QStringLiteral("最後")));
    EXPECT_TRUE(list->isAtEnd());

    // The chat swaps in at the same height; closing collapses the strip.
    const int height = v.auxiliaryPanel()->height();
    v.auxiliaryPanel()->chatSegment()->click();
    EXPECT_EQ(v.auxiliary(), QStringLiteral("chat"));
    // Switching tabs keeps the strip's height, and the close button collapses it to 0.
    EXPECT_EQ(v.auxiliaryPanel()->height(), height);
    v.auxiliaryPanel()->closeButton()->click();
    EXPECT_EQ(v.auxiliaryPanel()->height(), 0);
    TestSupport::run(c.stop());
}

TEST_F(MeetingViewTest, AnEndedMeetingWithTheChatOpenShowsEveryTextWhole)
{
    signIn();
    // The event has ended: the record's recording end is set to the event's end below.
    const CalendarEvent ended = meeting(1, -7200, 3600);
    addEvents({ended});
    MeetingController &c = make();
    MeetingGuideStore guides(temp.filePath(QStringLiteral("meeting-guides.json")));
    guides.reload();
    MeetingSupportController assistant(cloud.get());
    const struct {
        const char *name;
        std::function<void(MeetingRecord &)> state;
    } states[] = {
        {"minutesNotGenerated", [](MeetingRecord &) {}},
        {"minutesJobFailed",
         [](MeetingRecord &m) { m.summaryError = QStringLiteral("議事録を生成できませんでした。通信状態を確認して、もう一度お試しください。"); }},
        {"guideChosen", [](MeetingRecord &m) { m.support = MeetingSupportState::fresh(MeetingGuide::defaults().first()); }},
    };
    // The page in the smallest window and in the window's first size (1280 × 820), beside the
    // sidebar and under the toolbar.
    for (const auto &state : states) {
        // Each state gets its own record with a long title and notes, so text fitting is tested on
        // long Japanese text.
        const MeetingRecord r = storeRecord(ended, [&](MeetingRecord &m) {
            m.title = QStringLiteral("株式会社ミナトロジ 物流倉庫向け在庫管理SaaSの導入検討に関する第二回打ち合わせ");
            m.recordingEndedAt = ended.end;
            m.notes = QStringLiteral("導入企業12社。月次解約率は1%未満。");
            state.state(m);
        });
        c.selectRecord(r.id);
        for (const QSize size : {TextFitting::kSmallestDetail, QSize(1056, 780)}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QString::fromLatin1(state.name)).arg(size.width()).toStdString());
            // The view and its settings are rebuilt for each size, so nothing laid out at one size
            // carries into the next.
            scene = std::make_shared<QSettings>(temp.filePath(QStringLiteral("scene.ini")), QSettings::IniFormat);
            view = std::make_unique<MeetingView>(c, &guides, &assistant, scene);
            TextFitting::show(view.get(), size);
            view->header()->chatButton()->click();
            TextFitting::settle();
            ASSERT_EQ(view->auxiliary(), QStringLiteral("chat"));
            ASSERT_TRUE(view->mainContent()->findChild<QLabel *>(QStringLiteral("minutesCaption"))->isVisible());
            // TextFitting::faults lists every text on the page that is cut or overflows. The list
            // must be empty in all three states at both sizes.
            const QStringList faults = TextFitting::faults(view.get());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            // The chat must keep the height MeetingPaneGeometry gives for this body height.
            EXPECT_EQ(view->auxiliaryPanel()->height(), int(MeetingPaneGeometry::auxiliaryHeight(view->body()->height(), true)))
                << "the chat keeps its height";
        }
    }
}

TEST_F(MeetingViewTest, NoPanelKeepsAShareOfTheLiveTranscript)
{
    // A share kept by any panel would make the controller copy the whole transcript for the next
    // utterance: after each refresh the transcript must belong to the controller alone.
    struct Case {
        const char *name;
        QString auxiliary;
        bool ended;
    };
    // Two cases record live with a side panel open. The ended case shows the minutes instead.
    const Case cases[] = {
        {"recording with the support report and the transcript open", QStringLiteral("transcript"), false},
        {"recording with the chat open", QStringLiteral("chat"), false},
        {"ended, with the minutes shown", QString(), true},
    };
    addEvents({meeting(1)});
    MeetingGuideStore guides(temp.filePath(QStringLiteral("meeting-guides.json")));
    MeetingSupportController supportController(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's view is dropped before make() builds the next controller.
        view.reset();
        MeetingController &meetings = make();
        const MeetingRecord r = storeRecord(meeting(1), [&](MeetingRecord &r) {
            r.segments = {utterance(1, QStringLiteral("見積もりは来週です。")), utterance(2, QStringLiteral("承知しました。"))};
            // Every case has a support report citing the first utterance, so the support panel
            // holds evidence taken from the transcript.
            MeetingSupportState support = MeetingSupportState::fresh(MeetingFixtures::guide());
            MeetingSupportReport report;
            report.summary = QStringLiteral("見積もりの時期を確認した。");
            report.questions = {{QStringLiteral("担当は？"), QStringLiteral("未定のため"), {r.segments[0].id}}};
            support.report = report;
            r.support = support;
            if (c.ended) {
                MeetingSummary minutes;
                minutes.source.title = r.title;
                minutes.source.segments = r.segments;
                minutes.content.points = {{QStringLiteral("見積もりは来週"), {UuidText::upper(r.segments[0].id)}}};
                minutes.generatedAt = Date(700003600);
                r.summary = minutes;
                r.meetingInProgress = false;
            }
        });
        meetings.selectRecord(r.id);
        MeetingView &v = show(meetings, QSize(1200, 800), &guides, &supportController);
        v.setAuxiliary(c.auxiliary);
        if (c.ended) {
            // An ended meeting gets no new utterances, so a notes update makes the panels refresh.
            // The segment list must still be unshared afterwards.
            meetings.updateNotes(QStringLiteral("議事録を確認"), r.id);
            EXPECT_TRUE(v.mainContent()->minutes()->isVisible());
            EXPECT_TRUE(recordOf(r.id).segments.isDetached());
            continue;
        }
        TestSupport::run(meetings.start());
        ASSERT_EQ(meetings.captureState(), MeetingCaptureState::recording);
        // Utterances 3 to 5 append one segment each, so the count equals n. After every refresh no
        // panel may keep a copy sharing the list.
        for (int n = 3; n <= 5; ++n) {
            capture->sendResult(utterance(n, QStringLiteral("次の議題です。")));
            EXPECT_EQ(recordOf(r.id).segments.size(), n);
            EXPECT_TRUE(recordOf(r.id).segments.isDetached()) << "after utterance " << n;
        }
        TestSupport::run(meetings.stop());
    }
}

TEST_F(MeetingViewTest, ChatDraftsStayWithTheirMeeting)
{
    addEvents({meeting(1), meeting(2)});
    MeetingController &c = make();
    const MeetingRecord a = storeRecord(meeting(1), [](MeetingRecord &r) { r.notes = QStringLiteral("メモ"); });
    const MeetingRecord b = storeRecord(meeting(2));
    c.selectRecord(a.id);
    MeetingView &v = show(c);
    v.header()->chatButton()->click();
    v.auxiliaryPanel()->chat()->setQuestion(QStringLiteral("決まったことは？"));
    c.selectRecord(b.id);
    EXPECT_EQ(v.auxiliaryPanel()->chat()->question(), QString());
    c.selectRecord(a.id);
    EXPECT_EQ(v.auxiliaryPanel()->chat()->question(), QStringLiteral("決まったことは？"));
}

TEST_F(MeetingViewTest, MinutesEditedInPlaceWithEvidenceFromTheirSnapshot)
{
    addEvents({meeting(1)});
    MeetingController &c = make();
    const MeetingSegment said = utterance(1, QStringLiteral("来週までに見積もりを出します"));
    const MeetingRecord r = storeRecord(meeting(1), [&](MeetingRecord &record) {
        record.notes = QStringLiteral("見積もり");
        record.segments = {said};
        record.meetingInProgress = false;
        MeetingSummary summary;
        summary.source.title = record.title;
        summary.source.notes = record.notes;
        summary.source.segments = record.transcriptParagraphs();
        // The evidence cites the notes and the segment id in both lower and upper case. The panel
        // resolves each of them to text.
        summary.content.actions = {{QStringLiteral("見積もりを出す"),
                                    {QStringLiteral("notes"), UuidText::lower(said.id), UuidText::upper(said.id)}}};
        summary.generatedAt = Date(700004000);
        record.summary = summary;
    });
    c.selectRecord(r.id);
    MeetingView &v = show(c);
    MeetingMainContent *main = v.mainContent();
    EXPECT_EQ(main->titleLabel()->text(), QStringLiteral("議事録"));
    MeetingMinutesView *minutes = main->minutes();
    ASSERT_TRUE(minutes->isVisible());
    EXPECT_EQ(minutes->statusLabel()->text(), QStringLiteral("AIで整理 · 内容をご確認ください"));
    EXPECT_FALSE(minutes->staleNotice()->isVisible());
    // Only the third section holds an item, the single action, and section 0 is empty.
    ASSERT_EQ(minutes->itemEditors(2).size(), 1);
    EXPECT_TRUE(minutes->itemEditors(0).isEmpty());

    QTextEdit *item = minutes->itemEditors(2).at(0);
    // Typing into the item writes through to the record at once, marks the minutes edited and
    // changes the status label.
    item->moveCursor(QTextCursor::End);
    item->insertPlainText(QStringLiteral("（金曜）"));
    EXPECT_EQ(recordOf(r.id).summary->content.actions.at(0).text, QStringLiteral("見積もりを出す（金曜）"));
    EXPECT_TRUE(recordOf(r.id).summary->isEdited);
    EXPECT_EQ(minutes->statusLabel()->text(), QStringLiteral("編集済み"));

    // The notes change afterwards; the evidence still shows them as they were sent.
    v.notesPane()->editor()->setPlainText(QStringLiteral("見積もり（変更）"));
    // The notes change after the minutes. The stale notice appears, but the evidence still reads
    // the notes from the minutes' own snapshot.
    EXPECT_TRUE(minutes->staleNotice()->isVisible());
    minutes->evidenceButtons(2).at(0)->click();
    ASSERT_TRUE(minutes->evidencePanel()->isVisible());
    const QList<QLabel *> labels = minutes->evidencePanel()->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels)
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("来週までに見積もりを出します")));
    EXPECT_TRUE(texts.contains(QStringLiteral("メモ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("見積もり")));
    EXPECT_FALSE(texts.contains(QStringLiteral("見積もり（変更）")));

    // Regenerating edited minutes asks first.
    main->generateButton()->click();
    // Regenerating edited minutes asks first. Rejecting the dialog keeps the edit.
    ASSERT_TRUE(main->confirmation());
    main->confirmation()->reject();

    // The history and back; another meeting closes the evidence.
    main->historyButton()->click();
    EXPECT_EQ(main->titleLabel()->text(), QStringLiteral("会議中のAIサポート"));
    main->historyButton()->click();
    EXPECT_EQ(main->titleLabel()->text(), QStringLiteral("議事録"));
    // Deselecting and reselecting counts as another meeting, so the evidence closes.
    c.setSelectedID(std::nullopt);
    c.selectRecord(r.id);
    EXPECT_TRUE(minutes->evidence().isEmpty());

    // An edit keeps the history and evidence shown; new minutes of the shown meeting close both.
    minutes->evidenceButtons(2).at(0)->click();
    main->historyButton()->click();
    ASSERT_TRUE(main->showsHistory());
    MeetingSummary fresh = *recordOf(r.id).summary;
    fresh.content.actions[0].text = QStringLiteral("見積もりを出す（月曜）");
    // Same generatedAt: the update is an edit, so history and evidence stay shown.
    c.updateSummary(fresh, r.id);
    EXPECT_TRUE(main->showsHistory());
    EXPECT_FALSE(minutes->evidence().isEmpty());
    // A new generatedAt means new minutes, so history and evidence close.
    fresh.generatedAt = Date(700009000);
    c.updateSummary(fresh, r.id);
    EXPECT_FALSE(main->showsHistory());
    EXPECT_TRUE(minutes->evidence().isEmpty());
}

TEST_F(MeetingViewTest, AnotherMeetingsMinutesAreReadFromTheTop)
{
    addEvents({meeting(1), meeting(2), meeting(3)});
    MeetingController &c = make();
    // Ended meetings; the first two with minutes longer than the page shows.
    const auto ended = [&](int n, bool withMinutes) {
        return storeRecord(meeting(n), [&](MeetingRecord &record) {
            record.notes = QStringLiteral("見積もり");
            record.meetingInProgress = false;
            if (!withMinutes)
                return;
            MeetingSummary summary;
            summary.source.title = record.title;
            summary.source.notes = record.notes;
            // Fourteen long points overflow a 1000 × 700 page. generatedAt differs for each
            // meeting.
            for (int i = 0; i < 14; ++i)
                summary.content.points.append(
                    {QStringLiteral("要点%1: 来週までに見積もりを出し、先方の担当者と納期を確認する").arg(i),
                     {QStringLiteral("notes")}});
            summary.generatedAt = Date(700004000 + n);
            record.summary = summary;
        });
    };
    const MeetingRecord first = ended(1, true);
    const MeetingRecord second = ended(2, true);
    const MeetingRecord without = ended(3, false);
    c.selectRecord(first.id);
    MeetingView &v = show(c, QSize(1000, 700));
    QScrollBar *bar = v.mainContent()->minutes()->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(settleUntil([&] { return bar->maximum() > 0; }));

    // The reader scrolls down; an edit of these minutes keeps the place.
    bar->setValue(bar->maximum());
    const int place = bar->value();
    MeetingSummary edited = *recordOf(first.id).summary;
    edited.content.points[0].text += QStringLiteral("（追記）");
    c.updateSummary(edited, first.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), place);

    // Another meeting's minutes start at the top.
    c.selectRecord(second.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the second meeting's minutes opened mid-text";

    // So do the first one's again, by way of a meeting without minutes.
    bar->setValue(bar->maximum());
    c.selectRecord(without.id);
    QCoreApplication::processEvents();
    c.selectRecord(first.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(MeetingViewTest, TheTimesPopupStaysOnTheScreenAboveATriggerNearItsBottom)
{
    // The small test screen comes from the offscreen platform. Without it there is no known screen
    // area, so the test is skipped.
    QScreen *small = TestSupport::testScreen("small");
    if (!small)
        GTEST_SKIP() << "needs the test screens of the offscreen platform";
    MeetingController &controller = make();
    controller.open(createLocalEvent(QString(), 1800));
    const QRect area = small->availableGeometry();
    const struct {
        const char *name;
        int top;
        bool opensBelow;
    } cases[] = {
        {"triggerNearTheTop", area.top() + 40, true},
        {"triggerNearTheBottom", area.bottom() - 60, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTimeEditor editor(controller, *controller.selectedID());
        editor.setScreen(small);
        // Each editor is placed near the top or the bottom of the available area before its popup
        // is opened.
        editor.move(area.left() + 100, c.top);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.trigger()->click();
        ASSERT_TRUE(editor.isOpen());
        const QRect popup = editor.popup()->frameGeometry();
        const QRect trigger(editor.trigger()->mapToGlobal(QPoint(0, 0)), editor.trigger()->size());
        // The popup must fit fully inside the available area and line up with the trigger's left
        // edge.
        EXPECT_TRUE(area.contains(popup));
        EXPECT_EQ(popup.left(), trigger.left());
        // QRect's bottom is inclusive, so +1 is the first row under the trigger. Near the bottom
        // the popup ends one row above it instead.
        if (c.opensBelow)
            EXPECT_EQ(popup.top(), trigger.bottom() + 1);
        else
            EXPECT_EQ(popup.bottom(), trigger.top() - 1);
    }
}

TEST_F(MeetingViewTest, MeetingStartedOnTheSpotEditsTitleAndTimesOfItsEvent)
{
    MeetingController &c = make();
    const CalendarEvent event = createLocalEvent(QString(), 1800);
    c.open(event);
    const QUuid id = *c.selectedID();
    MeetingView &v = show(c);
    MeetingTitleField *title = v.header()->titleField();
    ASSERT_TRUE(title);
    ASSERT_TRUE(v.header()->timeEditor());
    // A meeting opened on the spot shows an editable title field and a time editor in place of the
    // title label.
    EXPECT_FALSE(v.header()->titleLabel()->isVisible());

    title->field()->setFocus();
    title->field()->insert(QStringLiteral("キックオフ"));
    // The signal is sent by hand after insert(). The record's title must follow the field as it is
    // edited.
    emit title->field()->textEdited(title->field()->text());
    EXPECT_EQ(recordOf(id).title, QStringLiteral("キックオフ"));
    // Return commits the title to the calendar event, which the store shows once the save settles.
    QTest::keyClick(title->field(), Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] {
        return std::any_of(store->events().cbegin(), store->events().cend(), [&](const CalendarEvent &e) {
            return e.id == event.id && e.title == QStringLiteral("キックオフ");
        });
    }));
    // The field already holds 5 characters. 120 more are typed and the field stops at 100 in
    // total.
    QTest::keyClicks(title->field(), QString(120, QLatin1Char('x')));
    EXPECT_EQ(title->field()->text().size(), 100);

    MeetingTimeEditor *times = v.header()->timeEditor();
    times->trigger()->click();
    ASSERT_TRUE(times->isOpen());
    // An end equal to the start disables saving.
    times->endEdit()->setDateTime(times->startEdit()->dateTime());
    EXPECT_FALSE(times->saveButton()->isEnabled());
    const QDateTime start = times->startEdit()->dateTime().addSecs(3600);
    times->startEdit()->setDateTime(start);
    // The start moves one hour later and the end is set a full day after it, which re-enables
    // saving.
    times->endEdit()->setDateTime(start.addSecs(86400));
    ASSERT_TRUE(times->saveButton()->isEnabled());
    times->saveButton()->click();
    ASSERT_TRUE(settleUntil([&] { return !times->isOpen() && !times->isSaving(); }));
    const MeetingRecord &moved = recordOf(id);
    // The saved record spans exactly 86400 s, and the calendar event gets the new start.
    EXPECT_EQ(moved.end.timeIntervalSince(moved.start), 86400);
    EXPECT_TRUE(settleUntil([&] {
        return std::any_of(store->events().cbegin(), store->events().cend(),
                           [&](const CalendarEvent &e) { return e.id == event.id && e.start == moved.start; });
    }));
    // The trigger ends with the separator and the new end time in the current calendar context.
    EXPECT_TRUE(times->trigger()->text().endsWith(
        QStringLiteral(" 〜 ") + SorvelDateFormatting::shortTime(moved.end, CalendarContext::current())));
}

TEST_F(MeetingViewTest, CaptureBarFollowsTheCapture)
{
    addEvents({meeting(1), meeting(2)});
    MeetingController &c = make();
    const MeetingRecord a = storeRecord(meeting(1));
    const MeetingRecord b = storeRecord(meeting(2));
    c.selectRecord(a.id);
    TestSupport::run(c.start());
    MeetingCaptureBar bar(c);
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("文字起こし中"));
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("会議1"));
    // Advancing the clock 0.2 s lets the bar read the scripted microphone level of 0.5.
    capture->microphone = 0.5f;
    clock.advance(0.2);
    EXPECT_EQ(bar.microphoneMeter()->level(), 0.5f);
    EXPECT_EQ(bar.microphoneMeter()->toolTip(), QStringLiteral("マイクの音声を取得しています"));
    EXPECT_EQ(bar.systemMeter()->toolTip(), QStringLiteral("PC音声の音声を待っています"));

    // The return button stays hidden while the recorded meeting is the one selected. Selecting
    // another meeting shows it, and clicking it selects the recorded meeting again.
    sceneState.selectNavigation(NavigationItem::meetings);
    EXPECT_TRUE(bar.returnButton()->isHidden());
    c.selectRecord(b.id);
    EXPECT_FALSE(bar.returnButton()->isHidden());
    bar.returnButton()->click();
    EXPECT_EQ(c.selectedID(), a.id);

    // Pausing from the bar returns the controller to idle and drops the meter to 0.
    bar.pauseButton()->click();
    ASSERT_TRUE(settleUntil([&] { return c.captureState() == MeetingController::CaptureState::idle; }));
    EXPECT_EQ(bar.microphoneMeter()->level(), 0.0f);
}

TEST_F(MeetingViewTest, MeetingSettingsWriteTheDefaults)
{
    addEvents({meeting(1)});
    MeetingController &c = make();
    MeetingSettingsView settings(c);
    // These are the default settings. No sign-in happens here, so transcription is offered as
    // unavailable.
    EXPECT_TRUE(settings.autoOpen()->isChecked());
    EXPECT_FALSE(settings.autoTranscribe()->isChecked());
    EXPECT_TRUE(settings.autoSummary()->isChecked());
    EXPECT_EQ(settings.language()->currentData().toString(), QStringLiteral("ja-JP"));
    // Without a cloud session nothing can be transcribed, so automatic transcription stays off.
    EXPECT_FALSE(settings.autoTranscribe()->isEnabled());
    EXPECT_TRUE(settings.transcriptionUnavailable()->isVisibleTo(&settings));
    EXPECT_TRUE(settings.supportAvailable()->isVisibleTo(&settings));
    // The support availability is read when the settings view is built, so a new view shows the
    // unavailable notice.
    assistant->available = false;
    MeetingSettingsView withoutSupport(c);
    EXPECT_FALSE(withoutSupport.supportAvailable()->isVisibleTo(&withoutSupport));
    EXPECT_TRUE(withoutSupport.supportUnavailable()->isVisibleTo(&withoutSupport));

    // Each control writes its value into the defaults. The language needs activated() sent by
    // hand, after the index change, to store "en-US".
    settings.autoSummary()->click();
    EXPECT_EQ(defaults->value(QStringLiteral("meetingAutoSummary")).toBool(), false);
    settings.language()->setCurrentIndex(1);
    emit settings.language()->activated(1);
    EXPECT_EQ(defaults->value(QStringLiteral("meetingLanguage")).toString(), QStringLiteral("en-US"));

    c.selectRecord(storeRecord(meeting(1)).id);
    // The language is locked while capture runs and unlocked after stop.
    TestSupport::run(c.start());
    EXPECT_FALSE(settings.language()->isEnabled());
    TestSupport::run(c.stop());
    EXPECT_TRUE(settings.language()->isEnabled());
}

// On the program's own transcriber, audio access is what the sound server answers: asked when the
// controller is made, before any permission request, and again by a start that finds no source.
TEST_F(MeetingViewTest, AudioAccessFollowsTheSoundServer)
{
    signIn();
    const struct {
        const char *name;
        AudioCaptureDevices devices;
        QString transcription;
        bool autoTranscribe;
    } cases[] = {
        {"no sound server", AudioCaptureDevices{}, QStringLiteral("音声を設定"), false},
        {"a sound server", ScriptedAudioCaptureBackend::standardDevices(), QStringLiteral("文字起こしを開始"), true},
    };
    // Declared outside the loop, so the last case's backend stays in use for the sign-off check
    // after it.
    std::shared_ptr<ScriptedAudioCaptureBackend> backend;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        backend = std::make_shared<ScriptedAudioCaptureBackend>();
        backend->reported = c.devices;
        // The transcriber is replaced before make(), so the new controller is built over this
        // case's scripted backend.
        transcriber = std::make_shared<MeetingTranscriber>(backend);
        MeetingController &controller = make();
        QCoreApplication::processEvents();
        controller.selectRecord(storeRecord(meeting(1)).id);
        MeetingView &v = show(controller);
        EXPECT_EQ(v.header()->transcriptionButton()->text(), c.transcription);
        MeetingSettingsView settings(controller);
        EXPECT_EQ(settings.autoTranscribe()->isEnabled(), c.autoTranscribe);
        // The sound server is asked exactly once when the controller is made, and no permission
        // request is made.
        EXPECT_EQ(backend->lookups(), 1) << "the server was asked once; no permission request was made";
        EXPECT_FALSE(controller.isRequestingPermissions());
    }

    // The server goes away: the start finds no source, and the header asks for audio again.
    backend->reported = AudioCaptureDevices{};
    TestSupport::run(controller->start());
    EXPECT_EQ(controller->errorMessage(),
              QStringLiteral("PC音声の取得元が見つかりません。ディスプレイと収録権限を確認してください。"));
    EXPECT_FALSE(controller->hasPermissions());
    EXPECT_EQ(view->header()->transcriptionButton()->text(), QStringLiteral("音声を設定"));
}

TEST_F(MeetingViewTest, SettingsWithTranscriptionOffered)
{
    signIn();
    MeetingController &c = make();
    MeetingSettingsView settings(c);
    // Once signed in, transcription is offered. The button text depends on whether permissions are
    // already held.
    EXPECT_TRUE(settings.transcriptionAvailable()->isVisibleTo(&settings));
    EXPECT_EQ(settings.permissionButton()->text(), c.hasPermissions() ? QStringLiteral("音声の権限を確認")
                                                                      : QStringLiteral("音声の利用を許可"));
    TestSupport::run(c.requestPermissions());
    EXPECT_EQ(settings.permissionButton()->text(), QStringLiteral("音声の権限を確認"));
    EXPECT_TRUE(settings.autoTranscribe()->isEnabled());
    // Clicking automatic opening turns it off, since it starts checked. That disables automatic
    // transcription.
    settings.autoOpen()->click();
    EXPECT_FALSE(settings.autoTranscribe()->isEnabled());
}

TEST_F(MeetingViewTest, ALongTitleFromTheCalendarShowsOnlyItsFirstLines)
{
    const QList<LongOutsideText::Input> inputs = LongOutsideText::inputs();
    QList<CalendarEvent> events;
    // One calendar event per long-text input, each with its own stored record.
    for (int n = 0; n < inputs.size(); ++n) {
        CalendarEvent e = meeting(n + 1);
        e.title = inputs[n].text;
        events.append(e);
    }
    addEvents(events);
    MeetingController &c = make();
    QList<MeetingRecord> records;
    for (const CalendarEvent &e : std::as_const(events))
        records.append(storeRecord(e));
    c.selectRecord(records[0].id);
    MeetingView &v = show(c);
    for (int n = 0; n < inputs.size(); ++n) {
        SCOPED_TRACE(inputs[n].name);
        c.selectRecord(records[n].id);
        QCoreApplication::processEvents();
        QLabel *title = v.header()->titleLabel();
        // The header label wraps to at most three lines, ends with an ellipsis, and every line
        // fits the label's content width.
        const QStringList lines = title->text().split(u'\n');
        EXPECT_LE(lines.size(), 3);
        EXPECT_TRUE(lines.last().endsWith(u'…')) << lines.last().left(60).toStdString();
        for (const QString &line : lines)
            EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->contentsRect().width());
        // Only the display is cut: the stored title keeps the whole calendar text.
        EXPECT_EQ(recordOf(records[n].id).title, inputs[n].text);
    }

    // While it is recorded, the capture bar names it in one line.
    TestSupport::run(c.start());
    // The capture bar names the recorded meeting in a single cut line with an ellipsis.
    MeetingCaptureBar bar(c);
    bar.resize(900, bar.sizeHint().height());
    EXPECT_FALSE(bar.titleLabel()->text().contains(u'\n'));
    EXPECT_TRUE(bar.titleLabel()->text().endsWith(u'…'));
    TestSupport::run(c.stop());
}

TEST_F(MeetingViewTest, TheTitleFieldHoldsWhatAnEditOfALongTitleKeeps)
{
    MeetingController &c = make();
    // One base letter followed by 20 000 combining accents forms a single character far longer
    // than any limit.
    const QString pile = QStringLiteral("a") + QString(20'000, QChar(0x0301));
    const struct {
        const char *name;
        QString title;
        QString shown;
    } cases[] = {
        {"megabyte", QStringLiteral("キックオフ") + QString(1'000'000, u'x'),
            QStringLiteral("キックオフ") + QString(MeetingController::kMaxTitleLength - 5, u'x')},
        {"pile of combining accents", pile, pile.left(UnicodeText::kLongestCharacter)},
    };
    QList<QUuid> ids;
    for (const auto &cs : cases) {
        // Both titles are opened as local events first, then shown one after another in the same
        // view.
        c.open(createLocalEvent(cs.title, 1800));
        ids.append(*c.selectedID());
    }
    MeetingView &v = show(c);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        c.selectRecord(ids[i]);
        QLineEdit *field = v.header()->titleField()->field();
        EXPECT_EQ(field->text(), cases[i].shown);
        // Shown, not changed: the stored title stays whole until the user edits it.
        EXPECT_EQ(recordOf(ids[i]).title, cases[i].title);
    }
}
