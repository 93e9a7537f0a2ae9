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
#include <QClipboard>
#include <QFontMetricsF>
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
        return spinUntil([&] {
            // A sheet retired outside any event's delivery waits for a loop that this test does not run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !sheet && !sceneState->editorPresentation();
        });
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

    // Stores an invitation (a title, a place, no notes, as changed by texts) and opens the editor
    // on it, as the detail view's edit button does.
    EventEditorView *editInvitation(const std::function<void(CalendarEvent &)> &texts)
    {
        CalendarEvent invitation
            = event(id(80), id(81), kWork, at(kCalendar, 2026, 6, 3, 9), at(kCalendar, 2026, 6, 3, 10), u"定例"_qs);
        invitation.location = u"会議室A"_qs;
        texts(invitation);
        EventDraft draft(invitation, {kWork}, kCalendar);
        draft.groupID.reset();
        if (!run(store->saveEvent(draft, std::nullopt)))
            return nullptr;
        sceneState->setEditorPresentation(EditorPresentation::edit(store->events().constFirst().id));
        if (!spinUntil([&] { return content->eventEditor() != nullptr; }))
            return nullptr;
        // Shown and laid out, so that its buttons take clicks.
        if (!QTest::qWaitForWindowExposed(content->eventEditor()))
            return nullptr;
        return content->eventEditor();
    }

    // The one stored event as a fresh start reads it, and then gone again.
    CalendarEvent takeStored()
    {
        const QList<CalendarEvent> saved = onDisk().events;
        EXPECT_EQ(saved.size(), 1);
        if (saved.isEmpty())
            return {};
        EXPECT_TRUE(run(store->deleteEvent(saved[0].id)));
        return saved[0];
    }

    // One text field of the form with a long text from outside, edited the ways a user edits:
    // what is saved is exactly what the field showed, with what the user typed.
    struct TextField {
        QWidget *(*widget)(EventEditorForm *form);
        QString EventDraft::*draft;
        QString CalendarEvent::*stored;
    };

    void checkEditsOf(const TextField &field, const QString &text, const QString &typed)
    {
        static const QString pasted = u"差し替えた本文"_qs;
        static const QString inserted = u"（第2回）"_qs;
        struct Case {
            const char *name;
            std::function<void(QWidget *)> edit;
            // What is saved, from the text as stored.
            std::function<QString(const QString &)> saved;
        };
        const auto keys = [](QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            // End and Home of a notes box move within its line; with Control, to either end of it.
            if (qobject_cast<QPlainTextEdit *>(widget) && (key == Qt::Key_End || key == Qt::Key_Home))
                modifiers |= Qt::ControlModifier;
            QTest::keyClick(widget, key, modifiers);
        };
        const Case cases[] = {
            {"type at the end",
                [&](QWidget *w) {
                    keys(w, Qt::Key_End);
                    QTest::keyClicks(w, typed);
                },
                [&](const QString &stored) { return stored + typed; }},
            {"type in the middle",
                [&](QWidget *w) {
                    keys(w, Qt::Key_Home);
                    for (int i = 0; i < 7; ++i)
                        keys(w, Qt::Key_Right);
                    typeInto(w, inserted);
                },
                [](const QString &stored) { return stored.left(7) + inserted + stored.mid(7); }},
            {"select all and delete",
                [&](QWidget *w) {
                    keys(w, Qt::Key_A, Qt::ControlModifier);
                    keys(w, Qt::Key_Delete);
                },
                [](const QString &) { return QString(); }},
            {"select all and paste",
                [&](QWidget *w) {
                    QApplication::clipboard()->setText(pasted);
                    keys(w, Qt::Key_A, Qt::ControlModifier);
                    keys(w, Qt::Key_V, Qt::ControlModifier);
                },
                [](const QString &) { return pasted; }},
            {"no edit at all", [](QWidget *) {}, [](const QString &stored) { return stored; }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EventEditorView *editor = editInvitation([&](CalendarEvent &e) { e.*field.stored = text; });
            ASSERT_TRUE(editor);
            // As the calendar keeps it (a title without the blanks at its ends).
            const QString stored = store->events().constFirst().*field.stored;
            ASSERT_GT(stored.size(), OutsideText::lineUnits);
            QWidget *widget = field.widget(editor->form());
            widget->setFocus();
            c.edit(widget);
            const QString saved = c.saved(stored);
            EXPECT_EQ(editor->draft().*field.draft, saved);
            if (editor->saveButton()->isEnabled()) {
                ASSERT_TRUE(saveAndClose(editor));
                EXPECT_EQ(takeStored().*field.stored, saved);
            } else {
                // An event without a title is not saved.
                EXPECT_TRUE(saved.isEmpty());
                editor->cancelButton()->click();
                ASSERT_TRUE(spinUntil([&] { return content->eventEditor() == nullptr; }));
                EXPECT_EQ(takeStored().*field.stored, stored) << "the stored text stays";
            }
        }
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
    // The title and the notes (with a pile of accents) show their start, read-only; the place is
    // whole.
    QLineEdit *title = editor->form()->titleField();
    EXPECT_TRUE(title->isReadOnly());
    ASSERT_TRUE(title->text().endsWith(u'…'));
    EXPECT_TRUE(invitation.title.startsWith(title->text().chopped(1)));
    EXPECT_FALSE(title->text().isEmpty());
    QPlainTextEdit *notes = editor->form()->notesEditor();
    EXPECT_TRUE(notes->isReadOnly());
    ASSERT_TRUE(notes->toPlainText().endsWith(u'…'));
    EXPECT_TRUE(invitation.notes.startsWith(notes->toPlainText().chopped(1)));
    EXPECT_FALSE(editor->form()->locationField()->isReadOnly());
    EXPECT_EQ(editor->form()->locationField()->text(), invitation.location);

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

TEST_F(EventEditorFlowTest, PathologicalOutsideTextShowsItsStartReadOnlyAndIsSavedWhole)
{
    QList<LongOutsideText::Input> inputs = LongOutsideText::inputs();
    // Short, but a run of invisible characters that views cut after their first few.
    inputs.append({"run of invisible characters", u"会議"_qs + QString(40, QChar(0x200B)) + u"の件"_qs});
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        EventEditorView *editor
            = editInvitation([&](CalendarEvent &e) { e.title = e.location = e.notes = input.text; });
        ASSERT_TRUE(editor);
        const CalendarEvent stored = store->events().constFirst();

        // The fields show a start of the text, read-only, never all of it: a line edit the start
        // that its width holds (its line breaks shown as spaces).
        QPlainTextEdit *notes = editor->form()->notesEditor();
        for (QLineEdit *field : {editor->form()->titleField(), editor->form()->locationField()}) {
            EXPECT_TRUE(field->isReadOnly());
            ASSERT_TRUE(field->text().endsWith(u'…'));
            EXPECT_TRUE(QString(input.text).replace(u'\n', u' ').startsWith(field->text().chopped(1)));
            EXPECT_LT(QFontMetricsF(field->font()).horizontalAdvance(field->text()), field->width());
        }
        EXPECT_TRUE(notes->isReadOnly());
        ASSERT_TRUE(notes->toPlainText().endsWith(u'…'));
        EXPECT_TRUE(input.text.startsWith(notes->toPlainText().chopped(1)));
        EXPECT_LT(notes->toPlainText().size(), 10'000);

        // Typing into them changes nothing; the event is still edited and saved, with every text whole.
        for (QWidget *field :
            std::initializer_list<QWidget *> {editor->form()->titleField(), editor->form()->locationField(), notes}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(field, u"abc"_qs);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            typeInto(field, u"差し替え"_qs);
        }
        EXPECT_EQ(editor->draft().title, stored.title);
        EXPECT_EQ(editor->draft().location, stored.location);
        EXPECT_EQ(editor->draft().notes, stored.notes);
        editor->form()->taskKindButton()->click();
        ASSERT_TRUE(saveAndClose(editor));
        const CalendarEvent saved = takeStored();
        EXPECT_EQ(saved.kind, EventKind::task);
        EXPECT_EQ(saved.title, stored.title);
        EXPECT_EQ(saved.location, stored.location);
        EXPECT_EQ(saved.notes, stored.notes);
    }
}

TEST_F(EventEditorFlowTest, TheTitleFieldSavesWhatItShowsAndWhatIsTyped)
{
    checkEditsOf({[](EventEditorForm *form) -> QWidget * { return form->titleField(); }, &EventDraft::title,
                     &CalendarEvent::title},
        u"全社合同会議 "_qs.repeated(100), u"!"_qs);
}

TEST_F(EventEditorFlowTest, ThePlaceFieldSavesWhatItShowsAndWhatIsTyped)
{
    checkEditsOf({[](EventEditorForm *form) -> QWidget * { return form->locationField(); }, &EventDraft::location,
                     &CalendarEvent::location},
        u"東京本社 第二会議室 "_qs.repeated(64), u"!"_qs);
}

TEST_F(EventEditorFlowTest, TheNotesBoxSavesWhatItShowsAndWhatIsTyped)
{
    checkEditsOf({[](EventEditorForm *form) -> QWidget * { return form->notesEditor(); }, &EventDraft::notes,
                     &CalendarEvent::notes},
        u"議事録の転記 "_qs.repeated(1'400) + u"【末尾の秘密】"_qs, u"!"_qs);
}

TEST_F(EventEditorFlowTest, TheNotesBoxKeepsTheLineBreaksAndSpacesItWasNotTypedInto)
{
    // Notes from another calendar: CR LF and lone CR line breaks, a no-break space and a line
    // separator, all shown as any other break or space.
    const QString notes = u"議題:\r\n・予算\u00A0確認\r\n・日程\u2028調整\r結論"_qs;
    EventEditorView *editor = editInvitation([&](CalendarEvent &e) { e.notes = notes; });
    ASSERT_TRUE(editor);
    QPlainTextEdit *box = editor->form()->notesEditor();
    EXPECT_FALSE(box->isReadOnly());
    box->setFocus();
    // The first line break deleted, and a new line typed at the end.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"ok"_qs);
    const QString edited = u"議題:・予算\u00A0確認\r\n・日程\u2028調整\r結論\nok"_qs;
    EXPECT_EQ(editor->draft().notes, edited);
    ASSERT_TRUE(saveAndClose(editor));
    EXPECT_EQ(takeStored().notes, edited);
}

TEST_F(EventEditorFlowTest, EditedNotesReadBackBreakForBreakAsTheBoxShowedThem)
{
    // The box shows a lone CR, an LF, a CR LF and a paragraph separator as one break each, and a
    // line separator as a break inside its paragraph.
    const auto shown = [](const QString &notes) {
        QPlainTextEdit box;
        box.setPlainText(notes);
        return box.document()->toRawText().replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    };
    const auto key = [](QWidget *box, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(box, k, modifiers);
    };
    const struct {
        const char *name;
        QString notes;
        std::function<void(QWidget *)> edit;
        QString saved;
    } cases[] = {
        {"a new line after a lone CR at the end", u"議題1\r議題2\r"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_End, Qt::ControlModifier);
                key(box, Qt::Key_Return);
            },
            u"議題1\r議題2\r\n\n"_qs},
        {"the line between a lone CR and an LF deleted", u"議題1\r削除\n議題2"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_Home, Qt::ControlModifier);
                key(box, Qt::Key_Down);
                key(box, Qt::Key_End, Qt::ShiftModifier);
                key(box, Qt::Key_Delete);
            },
            u"議題1\r\n\n議題2"_qs},
        {"a new line after a lone CR, then typing further on", u"a\rbcdefg"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_Home, Qt::ControlModifier);
                key(box, Qt::Key_Down);
                key(box, Qt::Key_Return);
                key(box, Qt::Key_Right);
                key(box, Qt::Key_Right);
                QTest::keyClicks(box, u"XYZ"_qs);
            },
            u"a\r\n\nbcXYZdefg"_qs},
        {"a lone CR deleted", u"a\rb"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_End, Qt::ControlModifier);
                key(box, Qt::Key_Left);
                key(box, Qt::Key_Backspace);
            },
            u"ab"_qs},
        {"a line break with Shift", u"議題"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_End, Qt::ControlModifier);
                key(box, Qt::Key_Return, Qt::ShiftModifier);
                typeInto(box, u"次回"_qs);
            },
            u"議題\n次回"_qs},
        {"untouched breaks and spaces of every kind", u"a\r\nb\rc\u00A0d\u2028e\u2029f\ng"_qs,
            [&](QWidget *box) {
                key(box, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(box, u"!"_qs);
            },
            u"a\r\nb\rc\u00A0d\u2028e\u2029f\ng!"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventEditorView *editor = editInvitation([&](CalendarEvent &e) { e.notes = c.notes; });
        ASSERT_TRUE(editor);
        QPlainTextEdit *box = editor->form()->notesEditor();
        ASSERT_FALSE(box->isReadOnly());
        box->setFocus();
        c.edit(box);
        const QString showing = box->document()->toRawText().replace(QChar::LineSeparator, QChar::ParagraphSeparator);
        EXPECT_EQ(editor->draft().notes, c.saved);
        EXPECT_EQ(shown(editor->draft().notes), showing) << "the notes read back other than the box showed them";
        ASSERT_TRUE(saveAndClose(editor));
        EXPECT_EQ(takeStored().notes, c.saved);
    }
}

} // namespace
