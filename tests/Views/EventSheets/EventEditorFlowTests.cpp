#include "FakeCalendarService.h"
#include "Services/LocalCalendarService.h"
#include "Services/LocalCalendarStore.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Stores/SceneState.h"
#include "TestSupport.h"
#include "Views/Calendar/TimeGrid.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "Views/EventSheets/CalendarPickerView.h"
#include "Views/EventSheets/EventDateRow.h"
#include "Views/EventSheets/EventDetailPopover.h"
#include "Views/EventSheets/EventDetailView.h"
#include "Views/EventSheets/EventEditorForm.h"
#include "Views/EventSheets/EventEditorInspector.h"
#include "Views/EventSheets/EventEditorView.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/LongOutsideText.h"
#include "Views/Parts/OutsideText.h"
#include "Views/Shell/ContentView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace Fixtures;
using TestSupport::run;
using TestSupport::spinUntil;

namespace {

// The views read the user's own calendar; the flow does the same.
const CalendarContext kCalendar = CalendarContext::current();

const QUuid kWork = id(20);
const QUuid kPrivate = id(21);

AppSnapshot seed()
{
    AppSnapshot snapshot = AppSnapshot::empty();
    Account work = account(id(10), AccountKind::work);
    work.name = u"仕事"_qs;
    Account personal = account(id(11), AccountKind::personal);
    personal.name = u"個人"_qs;
    personal.email = u"me@home.example"_qs;
    snapshot.accounts = {work, personal};
    CalendarSource a = calendar(kWork, id(10));
    a.name = u"仕事カレンダー"_qs;
    CalendarSource b = calendar(kPrivate, id(11));
    b.name = u"家族カレンダー"_qs;
    snapshot.calendars = {a, b, CalendarSource::sorvel()};
    // Busy blocks would add a third copy; this flow is about the group itself.
    snapshot.preferences.automaticBusyBlocks = false;
    return snapshot;
}

QList<CalendarEvent> groupOf(const QList<CalendarEvent> &events, const QUuid &groupID)
{
    QList<CalendarEvent> group;
    for (const CalendarEvent &e : events)
        if (e.groupID == groupID)
            group.append(e);
    return group;
}

// Japanese text committed the way an input method hands it over.
void typeInto(QWidget *field, const QString &text)
{
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(field, &input);
}

// The main window's content over a store on the real local back end in a temporary folder.
class EventEditorFlowTest : public testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<LocalCalendarService> local;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<SceneState> sceneState;
    std::unique_ptr<ContentView> content;

    QString statePath() const { return folder.filePath(u"users/W/state.json"_qs); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        {
            LocalCalendarService first(statePath());
            run(first.save(seed()));
        }
        local = std::make_shared<LocalCalendarService>(statePath());
        store = std::make_unique<AppStore>(local, nullptr, QString(), kCalendar);
        run(store->load());
        ASSERT_TRUE(store->didLoad());
        sceneState = std::make_unique<SceneState>(at(kCalendar, 2026, 6, 3));
        content = std::make_unique<ContentView>(*store, *sceneState);
        content->resize(1280, 860);
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    }

    void TearDown() override
    {
        content.reset();
        sceneState.reset();
        store.reset();
    }

    // What the file holds, read the way a fresh start reads it (read-only).
    AppSnapshot onDisk() const { return LocalCalendarStore(statePath()).readDatabase(); }

    static QString footer(EventEditorView *editor) { return editor->footerLabel()->text(); }

    static void addGuest(EventEditorView *editor, const QString &text)
    {
        QLineEdit *field = editor->form()->guestField();
        field->setFocus();
        typeInto(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Saves and waits until the sheet has closed.
    bool saveAndClose(EventEditorView *editor)
    {
        const QPointer<EventEditorView> sheet = editor;
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        return spinUntil([&] { return !sheet && !sceneState->editorPresentation(); });
    }

    WeekCalendarView *week() const { return qobject_cast<WeekCalendarView *>(content->detailView()); }

    // Clicks the one timed chip of the group and answers its popover's detail view.
    EventDetailView *openDetail(const QUuid &groupID)
    {
        WeekCalendarView *view = week();
        EXPECT_TRUE(spinUntil([&] {
            int chips = 0;
            for (const TimeGridBlock &block : view->timeGrid()->blocks())
                chips += groupOf(store->events(), groupID).contains(*findEvent(block.layout.id()));
            return chips == 1;
        })) << "both copies show as one chip";
        const TimeGridBlock *chip = nullptr;
        for (const TimeGridBlock &block : view->timeGrid()->blocks())
            if (findEvent(block.layout.id())->groupID == groupID)
                chip = &block;
        if (!chip)
            return nullptr;
        const QPoint centre = chip->frame.center().toPoint();
        QTest::mousePress(view->timeGrid(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(view->timeGrid(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_TRUE(spinUntil([&] { return view->popover()->isOpen(); }));
        return view->popover()->detailView();
    }

    const CalendarEvent *findEvent(const QUuid &eventID) const
    {
        static const CalendarEvent none;
        for (const CalendarEvent &e : store->events())
            if (e.id == eventID)
                return &e;
        return &none;
    }
};

TEST_F(EventEditorFlowTest, CreateInTwoCalendarsEditAndDeleteTheGroup)
{
    // Create from the toolbar's "予定・タスク": a title, a second calendar, a guest; the form's
    // mistakes are explained in the footer.
    QAction *newEvent = content->findChild<QAction *>(u"newEvent"_qs);
    ASSERT_TRUE(newEvent);
    newEvent->trigger();
    EventEditorView *editor = content->eventEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_EQ(editor->titleLabel()->text(), u"新しい予定"_qs);
    EXPECT_EQ(editor->draft().calendarIDs, QList<QUuid> {kWork}) << "the first visible calendar";
    EXPECT_EQ(footer(editor), u"タイトルを入力してください"_qs);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(editor->form()->titleField()->hasFocus());
    typeInto(editor->form()->titleField(), u"合同会議"_qs);
    editor->inspector()->calendarPicker()->checkBox(kPrivate)->click();
    EXPECT_EQ(editor->saveButton()->text(), u"2件のカレンダーに保存"_qs);

    addGuest(editor, u"山田"_qs);
    EXPECT_EQ(footer(editor), u"Googleカレンダーの参加者には有効なメールアドレスを入力してください"_qs);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QAbstractButton *remove = editor->form()->guestRows().value(0)->findChild<QAbstractButton *>(u"removeGuest"_qs);
    ASSERT_TRUE(remove);
    remove->click();
    addGuest(editor, u"  taro@example.com "_qs);
    ASSERT_EQ(editor->draft().guests.size(), 1);
    EXPECT_EQ(editor->draft().guests[0].email, u"taro@example.com"_qs);

    // An end before the start, then the end put back.
    QTimeEdit *endTime = editor->form()->endRow()->timeEdit();
    endTime->setTime(QTime(8, 0));
    EXPECT_EQ(footer(editor), u"終了時刻は開始時刻より後にしてください"_qs);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    endTime->setTime(QTime(10, 30));
    EXPECT_EQ(footer(editor), u"入力内容を確認して保存してください"_qs);
    EXPECT_EQ(editor->footerLabel()->palette().color(QPalette::WindowText), CalendarStyle::secondary(editor->palette()))
        << "a valid draft's line is secondary, not the red of the message before";
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    ASSERT_TRUE(saveAndClose(editor));

    QList<CalendarEvent> created = onDisk().events;
    ASSERT_EQ(created.size(), 2);
    const QUuid groupID = created[0].groupID;
    EXPECT_EQ(created[1].groupID, groupID);
    EXPECT_EQ((QSet<QUuid> {created[0].calendarID, created[1].calendarID}), (QSet<QUuid> {kWork, kPrivate}));
    for (const CalendarEvent &copy : created) {
        SCOPED_TRACE(copy.calendarID.toString().toStdString());
        EXPECT_EQ(copy.title, u"合同会議"_qs);
        EXPECT_EQ(copy.start, at(kCalendar, 2026, 6, 3, 9));
        EXPECT_EQ(copy.end, at(kCalendar, 2026, 6, 3, 10, 30));
        ASSERT_EQ(copy.guests.size(), 1);
        EXPECT_EQ(copy.guests[0].email, u"taro@example.com"_qs);
    }
    EXPECT_FALSE(sceneState->pendingEventDraft());

    // Detail: one chip for both copies; its popover lists both calendars and the guest.
    EventDetailView *detail = openDetail(groupID);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->titleLabel()->text(), u"合同会議"_qs);
    QStringList rows;
    for (QLabel *label : detail->rowLabels())
        rows.append(label->text());
    EXPECT_TRUE(rows.contains(u"仕事カレンダー、家族カレンダー"_qs)) << rows.join(u" | "_qs).toStdString();
    EXPECT_TRUE(detail->mailButton()->isVisibleTo(detail));

    // Edit from the detail view: the popover closes and the sheet edits the whole group.
    detail->editButton()->click();
    EXPECT_FALSE(sceneState->selectedEventID());
    EXPECT_FALSE(sceneState->selectedEventAnchor());
    editor = content->eventEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleLabel()->text(), u"予定を編集"_qs);
    EXPECT_EQ(editor->draft().groupID, groupID);
    EXPECT_EQ(editor->draft().calendarIDs.size(), 2);
    QLineEdit *title = editor->form()->titleField();
    title->selectAll();
    typeInto(title, u"合同会議（変更）"_qs);
    ASSERT_TRUE(saveAndClose(editor));
    const QList<CalendarEvent> edited = groupOf(onDisk().events, groupID);
    ASSERT_EQ(edited.size(), 2);
    for (const CalendarEvent &copy : edited)
        EXPECT_EQ(copy.title, u"合同会議（変更）"_qs);

    // Delete the group from the detail view, after the confirmation.
    detail = openDetail(groupID);
    ASSERT_TRUE(detail);
    detail->deleteButton()->click();
    QMessageBox *confirmation = detail->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->informativeText(), u"同じグループの予定と自動生成されたブロックも削除されます。"_qs);
    confirmation->findChild<QPushButton *>(u"confirmDelete"_qs)->click();
    // A successful deletion leaves no selection behind.
    ASSERT_TRUE(spinUntil([&] { return !sceneState->selectedEventID() && !sceneState->selectedEventAnchor(); }));
    EXPECT_TRUE(groupOf(store->events(), groupID).isEmpty());
    EXPECT_TRUE(groupOf(onDisk().events, groupID).isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !week()->popover()->isOpen(); }));
}

// Over the in-memory back end, whose calls a test can hold or fail.
class EventEditorSaveTest : public testing::Test {
protected:
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    SceneState sceneState {at(kCalendar, 2026, 6, 3)};

    void SetUp() override
    {
        service->stored = seed();
        store = std::make_unique<AppStore>(service, nullptr, QString(), kCalendar);
        run(store->load());
    }

    std::unique_ptr<EventEditorView> sheet()
    {
        sceneState.setEditorPresentation(EditorPresentation::create());
        auto editor = std::make_unique<EventEditorView>(*store, sceneState, EditorPresentation::create());
        editor->updateDraft([](EventDraft &draft) { draft.title = u"面談"_qs; });
        return editor;
    }
};

TEST_F(EventEditorSaveTest, AFailedSaveKeepsTheSheetAndShowsTheStoresSentence)
{
    std::unique_ptr<EventEditorView> editor = sheet();
    editor->show();
    const EventDraft before = editor->draft();
    service->script.fail(u"createEvents"_qs, CalendarServiceError());
    editor->saveButton()->click();
    EXPECT_TRUE(editor->isSaving());
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "disabled at once";
    ASSERT_TRUE(spinUntil([&] { return editor->saveErrorAlert() != nullptr; }));

    ASSERT_TRUE(store->lastError());
    EXPECT_EQ(editor->saveError(), store->lastError());
    EXPECT_EQ(editor->saveErrorAlert()->windowTitle(), u"保存できませんでした"_qs);
    EXPECT_EQ(editor->saveErrorAlert()->informativeText(), *store->lastError());
    EXPECT_EQ(editor->draft(), before);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(sceneState.editorPresentation(), EditorPresentation::create()) << "the sheet stays";

    editor->saveErrorAlert()->findChild<QPushButton *>()->click();
    EXPECT_TRUE(spinUntil([&] { return !editor->saveError(); }));
    EXPECT_TRUE(store->lastError()) << "the store keeps its sentence";
}

TEST_F(EventEditorSaveTest, ALateSaveLeavesANewerSheetAlone)
{
    // The shell owns and takes away its sheets; so does this test.
    QPointer<EventEditorView> first = sheet().release();
    first->show();
    std::shared_ptr<FakeLatch> latch = service->script.hold(u"createEvents"_qs);
    first->saveButton()->click();
    first->save();
    first->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return latch->isWaiting(); }));

    // Cancelled while saving; the shell takes the sheet away and the user opens another.
    first->cancelButton()->click();
    EXPECT_FALSE(sceneState.editorPresentation());
    first->retire();
    sceneState.setPendingEventDraft(EventDraft());
    sceneState.setEditorPresentation(EditorPresentation::create());

    latch->open();
    ASSERT_TRUE(spinUntil([&] { return service->stored.events.size() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the retired sheet is gone";
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(service->script.count(u"createEvents"_qs), 1) << "one save of the draft, however often pressed";
    EXPECT_EQ(sceneState.editorPresentation(), EditorPresentation::create()) << "the newer sheet stays open";
    EXPECT_TRUE(sceneState.pendingEventDraft()) << "and keeps its pending draft";
}

TEST_F(EventEditorSaveTest, OnlyTheNewestAvailabilityCheckIsShown)
{
    // The first check waits; the edit's check answers at once.
    std::shared_ptr<FakeLatch> first = service->script.hold(u"freeBusy"_qs);
    std::unique_ptr<EventEditorView> editor = sheet();
    ASSERT_TRUE(spinUntil([&] { return editor->state().availability.kind() == EventAvailabilityState::Kind::success; }));
    const EventAvailabilityState newest = editor->state().availability;
    EXPECT_EQ(editor->inspector()->availabilityLabel()->text(), u"2つのアカウントすべてで空き時間です"_qs);

    // Whatever the overtaken check answers later is dropped.
    store->clearPersistenceMessage();
    first->open();
    TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(editor->state().availability, newest);

    // Each change starts a check and shows "checking" until it answers.
    std::shared_ptr<FakeLatch> held = service->script.hold(u"freeBusy"_qs);
    editor->updateDraft([](EventDraft &draft) { draft.location = u"会議室A"_qs; });
    EXPECT_EQ(editor->inspector()->availabilityLabel()->text(), u"空き時間を確認中です"_qs);
    EXPECT_TRUE(editor->inspector()->availabilityRows().isEmpty());
    held->open();
    ASSERT_TRUE(spinUntil([&] { return editor->state().availability.kind() == EventAvailabilityState::Kind::success; }));
    EXPECT_EQ(editor->inspector()->availabilityRows().size(), 2);
}


TEST_F(EventEditorFlowTest, LongOutsideTextSurvivesAnEditFromItsShortenedDetail)
{
    // An invitation whose title, place and notes go on and on, as another calendar may send them
    // (the title longer than a line edit holds).
    CalendarEvent invitation = event(id(70), id(71), kWork, at(kCalendar, 2026, 6, 3, 9),
        at(kCalendar, 2026, 6, 3, 10), u"全社合同会議と各部門の進捗報告"_qs.repeated(3'000));
    invitation.location = u"東京本社 12F 会議室 A "_qs.repeated(300);
    invitation.notes = u"議題\n"_qs.repeated(2'000) + u"a"_qs + QString(1'000, QChar(0x0301));
    EventDraft draft(invitation, {kWork}, kCalendar);
    draft.groupID.reset();
    ASSERT_TRUE(run(store->saveEvent(draft, std::nullopt)));
    const QUuid groupID = store->events().constFirst().groupID;

    EventDetailView *detail = openDetail(groupID);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->titleLabel()->text().endsWith(u'…'));
    detail->editButton()->click();
    EventEditorView *editor = content->eventEditor();
    ASSERT_TRUE(editor);
    QLineEdit *title = editor->form()->titleField();
    EXPECT_TRUE(invitation.title.startsWith(title->text()));
    EXPECT_FALSE(title->text().isEmpty());
    EXPECT_TRUE(invitation.notes.startsWith(editor->form()->notesEditor()->toPlainText()));

    // Changing something else keeps every text whole, and the title field as it was.
    title->setCursorPosition(3);
    editor->form()->locationField()->selectAll();
    typeInto(editor->form()->locationField(), u"会議室B"_qs);
    EXPECT_EQ(title->cursorPosition(), 3);
    ASSERT_TRUE(saveAndClose(editor));
    const QList<CalendarEvent> saved = groupOf(onDisk().events, groupID);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].title, invitation.title);
    EXPECT_EQ(saved[0].notes, invitation.notes);
    EXPECT_EQ(saved[0].location, u"会議室B"_qs);
}

TEST_F(EventEditorFlowTest, PathologicalOutsideTextShowsItsStartAndEditsKeepTheRest)
{
    for (const auto &input : LongOutsideText::inputs()) {
        SCOPED_TRACE(input.name);
        CalendarEvent invitation = event(id(80), id(81), kWork, at(kCalendar, 2026, 6, 3, 9),
            at(kCalendar, 2026, 6, 3, 10), input.text);
        invitation.location = input.text;
        invitation.notes = input.text;
        EventDraft draft(invitation, {kWork}, kCalendar);
        draft.groupID.reset();
        ASSERT_TRUE(run(store->saveEvent(draft, std::nullopt)));
        const QUuid groupID = store->events().constFirst().groupID;
        const CalendarEvent stored = store->events().constFirst();
        sceneState->setEditorPresentation(EditorPresentation::edit(stored.id));
        ASSERT_TRUE(spinUntil([&] { return content->eventEditor() != nullptr; }));
        EventEditorView *editor = content->eventEditor();

        // The fields hold a start of the text, never all of it.
        for (QLineEdit *field : {editor->form()->titleField(), editor->form()->locationField()}) {
            EXPECT_TRUE(input.text.startsWith(field->text()));
            EXPECT_LE(field->text().size(), OutsideText::lineUnits);
        }
        QPlainTextEdit *notes = editor->form()->notesEditor();
        EXPECT_TRUE(input.text.startsWith(notes->toPlainText()));
        EXPECT_LT(notes->toPlainText().size(), 10'000);

        // Writing at the start of the notes keeps what the box does not show after it; the
        // untouched title is saved whole.
        notes->setFocus();
        notes->moveCursor(QTextCursor::Start);
        typeInto(notes, u"追記 "_qs);
        ASSERT_TRUE(saveAndClose(editor));
        const QList<CalendarEvent> saved = groupOf(onDisk().events, groupID);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved[0].notes, u"追記 "_qs + input.text);
        EXPECT_EQ(saved[0].title, stored.title);
        EXPECT_EQ(saved[0].location, stored.location);
        ASSERT_TRUE(run(store->deleteEvent(saved[0].id)));
    }
}

} // namespace
