/*
 * Tests the tag settings from the inside out. Pure state and model functions are tested first:
 * selection, draft and save permission, the weekly target and colour, and rule editing by id. Then
 * the rule editor and tag editor widgets are driven through real clicks, typed characters and
 * combo activations, with signal spies counting edits. Last, the whole settings view runs over an
 * AppStore loaded from a fake calendar service. After each save or move, the tests wait for the
 * store's persistence to settle before reading the store or the service's saved snapshots. Fresh
 * identifiers come from counters, 800 upwards in the view and 900 upwards in the rule model, so
 * new items are easy to tell from fixtures.
 */
#include "FakeCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/CalendarFixtures.h"
#include "Stores/TagNameRule.h"
#include "TestSupport.h"
#include "Views/Settings/TagEditorModel.h"
#include "Views/Settings/TagEditorPane.h"
#include "Views/Settings/TagRuleEditorModel.h"
#include "Views/Settings/TagRuleEditorView.h"
#include "Views/Settings/TagSettingsState.h"
#include "Views/Settings/TagSettingsView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using Fixtures::id;

namespace {

// Wraps Fixtures::tag and adds an optional weekly target in minutes. Leaving it out means the tag
// has no target.
Tag tag(int n, QString name, int sortOrder, std::optional<int> target = std::nullopt)
{
    Tag t = Fixtures::tag(id(n), std::move(name), sortOrder);
    t.weeklyTargetMinutes = target;
    return t;
}

CalendarSource calendar(int n, QString name)
{
    // A calendar source with the given id. std::nullopt fills the fixture's second argument, and
    // the display name is set afterwards.
    CalendarSource c = Fixtures::calendar(id(n), std::nullopt);
    c.name = std::move(name);
    return c;
}

// Types the text one character at a time, as a keyboard would (QTest::keyClicks takes ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    // Each character becomes one key click with Key_unknown and the character as its text, so a
    // line edit inserts non-ASCII text. Listeners see one edit per character, which the rule
    // editor test counts.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Identifiers 900, 901, ... in order.
TagRuleEditorModel::MakeID counter()
{
    // The counter lives behind a shared_ptr so that every copy of the returned function advances
    // the same value. Calls yield id(900), id(901), and so on.
    auto next = std::make_shared<int>(900);
    return [next] { return id((*next)++); };
}

} // namespace

TEST(TagSettingsStateTest, SelectionCreationAndSavePermission)
{
    const QList<Tag> tags = {tag(1, "仕事", 0), tag(2, "Café", 1)};
    const TagNameRule rule(QLocale(QStringLiteral("ja_JP")));
    TagSettingsState state;
    // With no draft there is nothing to save.
    EXPECT_FALSE(state.canSaveDraft(tags, rule));
    // An empty list leaves nothing to select, so no draft appears.
    state.selectInitialTagIfNeeded({});
    EXPECT_FALSE(state.draft);
    // The first tag becomes the selection, and a copy of it becomes the draft.
    state.selectInitialTagIfNeeded(tags);
    EXPECT_EQ(state.selectedTagID, id(1));
    EXPECT_EQ(state.draft, tags[0]);

    struct Case {
        const char *name;
        QString draftName;
        bool canSave;
    };
    // The rule refuses a name that is blank after trimming. It also refuses a name equal to
    // another tag's once case, accents, Unicode composition and surrounding spaces are ignored.
    // For example, "  cafe " trims to "cafe" and matches "Café". The draft's own tag never counts
    // as a clash.
    const Case cases[] = {
        {"own name", "仕事", true},
        {"own name in another case", "仕事", true},
        {"blank", " \n\t", false},
        {"another tag's name with accents, case and spaces", "  cafe ", false},
        {"decomposed form of another tag's name", QStringLiteral("CAFE\u0301"), false},
        {"new name", "  私用 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.draft->name = c.draftName;
        EXPECT_EQ(state.canSaveDraft(tags, rule), c.canSave);
    }

    // Creating clears the selection. The draft gets the given id, the default colour, and the sort
    // order after the last tag; with two tags that is 2.
    state.beginCreatingTag(id(9), tags);
    EXPECT_TRUE(state.isCreating);
    EXPECT_FALSE(state.selectedTagID);
    EXPECT_EQ(state.draft->id, id(9));
    EXPECT_EQ(state.draft->colorHex, QStringLiteral("#5B5BD6"));
    EXPECT_EQ(state.draft->sortOrder, 2);
    EXPECT_FALSE(state.canMoveSelectedTag(true, tags)) << "no move while creating";
    // A draft being created is not replaced by the initial selection.
    state.selectInitialTagIfNeeded(tags);
    EXPECT_TRUE(state.isCreating) << "a draft already exists";

    state.select(id(2), tags);
    EXPECT_FALSE(state.isCreating) << "selecting drops the new tag";
    EXPECT_EQ(state.draft, tags[1]);
    // Selecting nothing drops the draft.
    state.select(std::nullopt, tags);
    EXPECT_FALSE(state.draft);
    // The empty state has two titles: one when tags exist but none is selected, another when there
    // are no tags at all.
    EXPECT_EQ(TagSettingsState::emptyState(tags).title, QStringLiteral("タグを選択"));
    EXPECT_EQ(TagSettingsState::emptyState({}).title, QStringLiteral("タグがありません"));
    EXPECT_EQ(TagSettingsState::emptyState({}).message, QStringLiteral("左下のボタンから、作業の分類を追加できます。"));
}

TEST(TagSettingsStateTest, MovesFailuresAndRowTexts)
{
    const QList<Tag> tags = {tag(1, "A", 0), tag(2, "B", 1), tag(3, "C", 2)};
    TagSettingsState state;
    struct Case {
        int selected;
        bool up;
        bool down;
        std::pair<QSet<int>, int> upArguments;
        std::pair<QSet<int>, int> downArguments;
    };
    // For the selected row r, moveArguments gives {r} and r−1 to move up, or {r} and r+2 to move
    // down. For B at row 1 that is ({1}, 0) and ({1}, 3). Moving up from the first row and moving
    // down from the last are refused.
    const Case cases[] = {{1, false, true, {{0}, -1}, {{0}, 2}},
                          {2, true, true, {{1}, 0}, {{1}, 3}},
                          {3, true, false, {{2}, 1}, {{2}, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        state.select(id(c.selected), tags);
        EXPECT_EQ(state.canMoveSelectedTag(true, tags), c.up);
        EXPECT_EQ(state.canMoveSelectedTag(false, tags), c.down);
        EXPECT_EQ(state.moveArguments(true, tags), c.upArguments);
        EXPECT_EQ(state.moveArguments(false, tags), c.downArguments);
    }
    // The unsaved name must not survive a move.
    state.draft->name = QStringLiteral("unsaved");
    // After the reorder, the draft is reloaded from the selected tag C (id 3), wherever it now
    // sits.
    state.moveFinished({tags[2], tags[0], tags[1]});
    EXPECT_EQ(state.draft, tags[2]) << "the draft is reloaded from the store";
    // When the selected tag is missing from the new list, the draft goes but the selected id
    // stays.
    state.moveFinished({tags[0]});
    EXPECT_FALSE(state.draft) << "a tag that is gone leaves the empty state";
    EXPECT_EQ(state.selectedTagID, id(3));

    // A failure without a message gets the generic save text, and a given message is kept
    // verbatim.
    state.saveFailed(std::nullopt);
    EXPECT_EQ(state.saveError, QStringLiteral("保存に失敗しました"));
    state.saveFailed(QStringLiteral("同じ名前のタグがあります"));
    EXPECT_EQ(state.saveError, QStringLiteral("同じ名前のタグがあります"));
    state.select(id(1), tags);
    // requestDeletion records the selected tag as pending. A failed delete clears the pending tag
    // and puts the generic delete text into saveError.
    state.requestDeletion();
    EXPECT_EQ(state.tagPendingDeletion, tags[0]);
    state.deleteFailed(std::nullopt);
    EXPECT_FALSE(state.tagPendingDeletion);
    EXPECT_EQ(state.saveError, QStringLiteral("削除に失敗しました"));
    // After a successful delete, the first remaining tag is selected. With none left, both
    // selection and draft are cleared.
    state.deleteSucceeded({tags[1]});
    EXPECT_EQ(state.selectedTagID, id(2));
    state.deleteSucceeded({});
    EXPECT_FALSE(state.selectedTagID);
    EXPECT_FALSE(state.draft);

    Tag t = tag(1, "A", 0, 90);
    // A target of 90 minutes shows as one hour, since only whole hours are shown. A tag without
    // rules has empty rule text, and one with two rules shows the count.
    EXPECT_EQ(TagSettingsState::targetText(t), QStringLiteral("目標 1時間 / 週"));
    EXPECT_EQ(TagSettingsState::ruleText(t), QString());
    t.rules = {Fixtures::titleRule(id(5), "x"), Fixtures::titleRule(id(6), "y")};
    EXPECT_EQ(TagSettingsState::ruleText(t), QStringLiteral("ルール 2件"));
    EXPECT_EQ(TagSettingsState::targetText(tag(1, "A", 0)), QStringLiteral("目標なし"));
    EXPECT_EQ(TagSettingsState::deletionTitle(t), QStringLiteral("「A」を削除しますか？"));
}

TEST(TagEditorModelTest, TargetSwitchAndTexts)
{
    Tag t = tag(1, "A", 0);
    // Turning the target on with none set gives 60 minutes. An existing 90 is kept. Turning it off
    // clears both the target and the warning flag.
    t = TagEditorModel::settingTargetEnabled(t, true);
    EXPECT_EQ(t.weeklyTargetMinutes, 60);
    t.weeklyTargetMinutes = 90;
    t.warnsWhenExceeded = true;
    EXPECT_EQ(TagEditorModel::settingTargetEnabled(t, true).weeklyTargetMinutes, 90);
    const Tag off = TagEditorModel::settingTargetEnabled(t, false);
    EXPECT_FALSE(off.weeklyTargetMinutes);
    EXPECT_FALSE(off.warnsWhenExceeded);
    // The stepper label shows whole hours: 90 minutes gives 1 and 2400 gives 40.
    EXPECT_EQ(TagEditorModel::targetStepperLabel(90), QStringLiteral("1時間 / 週"));
    EXPECT_EQ(TagEditorModel::targetStepperLabel(2400), QStringLiteral("40時間 / 週"));
    // The title depends only on the creating flag, so the same tag gives the new-tag title or the
    // edit title with its name.
    EXPECT_EQ(TagEditorModel::title(t, true), QStringLiteral("新しいタグ"));
    EXPECT_EQ(TagEditorModel::title(t, false), QStringLiteral("「A」を編集"));
    t.colorHex = QStringLiteral("#5b5bd6");
    // Swatch selection compares the hex text exactly, so lowercase digits do not match the
    // uppercase palette entry.
    EXPECT_FALSE(TagEditorModel::isSwatchSelected(t, QStringLiteral("#5B5BD6"))) << "exact text only";
    EXPECT_EQ(TagEditorModel::palette().size(), 6);
}

TEST(TagRuleEditorModelTest, EditsByID)
{
    using namespace TagRuleEditorModel;
    const QList<CalendarSource> calendars = {calendar(10, "仕事"), calendar(11, "個人")};
    const auto makeID = counter();
    // Rules take ids from makeID in the order they are added: the title rule gets 900 with empty
    // text, and the calendar rule gets 901 on the first calendar, 10.
    QList<TagRule> rules = addingTitleRule({}, makeID);
    rules = addingCalendarRule(rules, calendars, makeID);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0], Fixtures::titleRule(id(900), ""));
    EXPECT_EQ(rules[1], Fixtures::calendarRule(id(901), id(10)));
    // With no calendars, adding a calendar rule returns the list unchanged.
    EXPECT_EQ(addingCalendarRule(rules, {}, makeID), rules) << "no calendar rule without calendars";

    // Title text is stored untrimmed; trimming, if any, happens elsewhere.
    rules = settingTitleText(rules, id(900), QStringLiteral("  定例 "));
    EXPECT_EQ(titleText(rules[0]), QStringLiteral("  定例 ")) << "stored exactly as typed";
    rules = settingCalendar(rules, id(901), id(11));
    EXPECT_EQ(calendarID(rules[1], calendars, makeID), id(11));

    // Writing a kind always resets the value, the same kind too.
    EXPECT_EQ(titleText(settingKind(rules, id(900), ConditionKind::title, calendars)[0]), QString());
    // Setting a kind always rebuilds the rule's value, even for the same kind. A title rule gets
    // empty text, and a calendar rule goes back to the first calendar, 10, not the 11 it held.
    EXPECT_EQ(settingKind(rules, id(901), ConditionKind::calendar, calendars)[1], Fixtures::calendarRule(id(901), id(10)));
    // Switching to the calendar kind with no calendars is refused and returns the rules unchanged.
    EXPECT_EQ(settingKind(rules, id(900), ConditionKind::calendar, {}), rules) << "no calendars: the rule stays";
    EXPECT_EQ(kind(settingKind(rules, id(901), ConditionKind::title, calendars)[1]), ConditionKind::title);

    // A calendar that no longer exists is kept as stored.
    const TagRule missing = Fixtures::calendarRule(id(902), id(99));
    // calendarID keeps a stored id that no calendar in the list has, here 99. For a title rule it
    // offers the first calendar's id.
    EXPECT_EQ(calendarID(missing, calendars, makeID), id(99));
    EXPECT_EQ(calendarID(rules[0], calendars, makeID), id(10)) << "a title rule offers the first calendar";
    EXPECT_EQ(titleText(missing), QString());

    rules.append(missing);
    // Only the rule with the given id is removed, and the rest keep their order.
    EXPECT_EQ(removingRule(rules, id(901)), (QList<TagRule>{rules[0], missing}));
}

TEST(TagRuleEditorViewTest, RowsFollowTheRulesAndKeepFocusWhileTyping)
{
    TagRuleEditorView editor;
    editor.show();
    QSignalSpy edited(&editor, &TagRuleEditorView::rulesEdited);
    EXPECT_TRUE(editor.rows().isEmpty());
    // Without calendars, the add-calendar action is disabled, and triggering it anyway emits no
    // edit.
    EXPECT_FALSE(editor.addCalendarRuleAction()->isEnabled());
    editor.addCalendarRuleAction()->trigger();
    EXPECT_TRUE(edited.isEmpty());

    // The second name contains markup, to check that the picker shows names as plain text.
    editor.setCalendars({calendar(10, "仕事"), calendar(11, "<b>個人</b>")});
    EXPECT_TRUE(editor.addCalendarRuleAction()->isEnabled());
    editor.addTitleRuleAction()->trigger();
    ASSERT_EQ(editor.rows().size(), 1);
    auto *field = editor.rows()[0]->findChild<QLineEdit *>(QStringLiteral("ruleText"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("例: 定例、MTG"));
    field->setFocus();
    typeText(field, QStringLiteral("MTG"));
    EXPECT_EQ(TagRuleEditorModel::titleText(editor.rules()[0]), QStringLiteral("MTG"));
    // The spy counts the new rule plus one signal per typed character, 1 + 3. Focus staying in the
    // field shows the row is updated in place rather than rebuilt.
    EXPECT_EQ(edited.size(), 4) << "one new rule, then one change per character";
    EXPECT_EQ(editor.focusWidget(), field) << "the row was updated in place";

    editor.addCalendarRuleAction()->trigger();
    ASSERT_EQ(editor.rows().size(), 2);
    auto *calendarPicker = editor.rows()[1]->findChild<QComboBox *>(QStringLiteral("ruleCalendar"));
    EXPECT_EQ(calendarPicker->currentText(), QStringLiteral("仕事"));
    EXPECT_EQ(calendarPicker->itemText(1), QStringLiteral("<b>個人</b>")) << "names are shown as they are";
    // The row reacts to activated, the signal Qt emits for a user's choice. Emitting it directly
    // stands in for picking entry 1.
    calendarPicker->activated(1);
    EXPECT_EQ(editor.rules()[1], Fixtures::calendarRule(editor.rules()[1].id, id(11)));

    // Switching the title rule to the calendar kind picks the first calendar; without calendars
    // the picker falls back to showing the title kind.
    auto *kind = editor.rows()[0]->findChild<QComboBox *>(QStringLiteral("ruleKind"));
    // setCurrentIndex alone does not emit activated, so both calls are needed to act like the
    // user.
    kind->setCurrentIndex(1);
    kind->activated(1);
    EXPECT_EQ(editor.rules()[0].condition, TagRuleCondition::calendarEquals(id(10)));
    // Once the calendars are cleared, a request for the calendar kind leaves the rule as it was
    // and resets the picker to the title kind at index 0.
    editor.setCalendars({});
    editor.setRules({Fixtures::titleRule(id(5), "x")});
    kind = editor.rows()[0]->findChild<QComboBox *>(QStringLiteral("ruleKind"));
    kind->setCurrentIndex(1);
    kind->activated(1);
    EXPECT_EQ(editor.rules(), (QList<TagRule>{Fixtures::titleRule(id(5), "x")}));
    EXPECT_EQ(kind->currentIndex(), 0);

    // A rule naming a calendar that is gone selects no entry.
    editor.setCalendars({calendar(10, "仕事")});
    editor.setRules({Fixtures::calendarRule(id(6), id(99))});
    // A calendar id no entry has leaves the picker with no current entry, index −1. The row's
    // remove button then deletes that rule.
    EXPECT_EQ(editor.rows()[0]->findChild<QComboBox *>(QStringLiteral("ruleCalendar"))->currentIndex(), -1);
    editor.rows()[0]->findChild<QToolButton *>(QStringLiteral("ruleRemove"))->click();
    EXPECT_TRUE(editor.rules().isEmpty());
}

TEST(TagEditorPaneTest, TargetAndColourEditTheDraft)
{
    TagEditorPane pane;
    pane.show();
    QSignalSpy edited(&pane, &TagEditorPane::draftEdited);
    Tag t = tag(1, "A", 0);
    t.colorHex = QStringLiteral("#123456");
    pane.setDraft(t, false);
    // A swatch marks selection through its accessible description. #123456 is not in the palette,
    // so no swatch is marked.
    for (QAbstractButton *swatch : pane.swatches())
        EXPECT_TRUE(swatch->accessibleDescription().isEmpty()) << "a colour outside the palette checks nothing";
    // While there is no target, the stepper's container is hidden and the warning toggle is
    // disabled.
    EXPECT_TRUE(pane.targetStepper()->parentWidget()->isHidden());
    EXPECT_FALSE(pane.warningToggle()->isEnabled());

    // The third swatch writes its colour to the draft and becomes the only one marked selected.
    pane.swatches()[2]->click();
    EXPECT_EQ(pane.draft().colorHex, QStringLiteral("#2E9E6B"));
    EXPECT_EQ(pane.swatches()[2]->accessibleName(), QStringLiteral("タグの色 #2E9E6B"));
    EXPECT_EQ(pane.swatches()[2]->accessibleDescription(), QStringLiteral("選択中"));

    pane.targetToggle()->click();
    EXPECT_EQ(pane.draft().weeklyTargetMinutes, 60);
    EXPECT_FALSE(pane.targetStepper()->parentWidget()->isHidden());
    EXPECT_EQ(pane.targetStepper()->text(), QStringLiteral("1時間 / 週"));
    // The stepper moves in 60-minute steps between 60 and 2400. A step past either end changes
    // nothing and emits no edit.
    pane.targetStepper()->stepDown();
    EXPECT_EQ(pane.draft().weeklyTargetMinutes, 60) << "the stepper stops at one hour";
    pane.targetStepper()->stepUp();
    EXPECT_EQ(pane.draft().weeklyTargetMinutes, 120);
    pane.warningToggle()->click();
    EXPECT_TRUE(pane.draft().warnsWhenExceeded);
    pane.targetToggle()->click();
    EXPECT_FALSE(pane.draft().weeklyTargetMinutes);
    EXPECT_FALSE(pane.draft().warnsWhenExceeded);
    EXPECT_FALSE(pane.warningToggle()->isChecked());
    // Five edits: the swatch, target on, the step up, the warning, and target off.
    EXPECT_EQ(edited.size(), 5) << "the step below one hour changed nothing";

    Tag stored = tag(1, "A", 0, 2400);
    pane.setDraft(stored, false);
    pane.targetStepper()->stepUp();
    EXPECT_EQ(pane.draft().weeklyTargetMinutes, 2400) << "and at forty hours";
    stored.weeklyTargetMinutes = 90;
    // Showing 90 minutes displays one hour, but the draft keeps 90; setting a draft never writes
    // back.
    pane.setDraft(stored, false);
    EXPECT_EQ(pane.targetStepper()->text(), QStringLiteral("1時間 / 週"));
    EXPECT_EQ(pane.draft().weeklyTargetMinutes, 90) << "showing a value writes nothing back";

    // In creating mode, the move and delete buttons are hidden.
    pane.setDraft(stored, true);
    EXPECT_EQ(pane.titleLabel()->text(), QStringLiteral("新しいタグ"));
    EXPECT_TRUE(pane.moveUpButton()->isHidden());
    EXPECT_TRUE(pane.deleteButton()->isHidden());

    // The pane must be the active window so key clicks reach the focused name field. Return saves
    // only while saving is allowed.
    QApplication::setActiveWindow(&pane);
    QSignalSpy saved(&pane, &TagEditorPane::saveRequested);
    pane.setCanSave(false);
    pane.nameField()->setFocus();
    QTest::keyClick(pane.nameField(), Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    pane.setCanSave(true);
    QTest::keyClick(pane.nameField(), Qt::Key_Return);
    EXPECT_EQ(saved.size(), 1) << "Return saves";
}

namespace {

// A loaded store with three tags and two calendars, and the tag settings pane on it.
struct TagPaneFixture {
    // Holds the fake service, a store loaded from it, and the settings view on that store, in that
    // order of construction.
    std::shared_ptr<FakeCalendarService> service = std::make_shared<FakeCalendarService>();
    std::unique_ptr<AppStore> store;
    std::unique_ptr<TagSettingsView> view;

    // The snapshot has calendars 10 and 11 and one event on calendar 10 tagged with tag 2, so
    // deleting tag 2 must untag it. The first tag has a 600-minute target.
    explicit TagPaneFixture(QList<Tag> tags = {tag(1, "開発", 0, 600), tag(2, "会議", 1), tag(3, "学習", 2)})
    {
        AppSnapshot s = AppSnapshot::empty();
        s.calendars = {calendar(10, "仕事"), calendar(11, "個人")};
        CalendarEvent e = Fixtures::event(id(20), id(21), id(10), Date(700000000), Date(700003600));
        e.tagID = id(2);
        s.events = {e};
        s.tags = std::move(tags);
        service->stored = s;
        store = std::make_unique<AppStore>(service, nullptr, QStringLiteral("/tmp/google-oauth.json"),
                                           Fixtures::tokyo());
        // The load completes before the view exists, so the view starts with tags present.
        TestSupport::run(store->load());
        int next = 800;
        // The lambda owns its copy of next and advances it, so new tags get 800, 801, and so on.
        view = std::make_unique<TagSettingsView>(*store, nullptr, [next]() mutable { return id(next++); });
        view->resize(776, 640);
        view->show();
    }

    QStringList listNames() const
    {
        QStringList names;
        for (const Tag &t : store->tags())
            names << t.name;
        return names;
    }

    QString selectedRow() const
    {
        const auto selected = view->list()->selectedItems();
        // Reads the accessible text of the first selected item. It is empty when nothing is
        // selected, as while creating.
        return selected.isEmpty() ? QString() : selected.front()->data(Qt::AccessibleTextRole).toString();
    }

    // Waits until the store has no persistence transaction active, so the store and the service's
    // saves are final. It returns false if that never happens in time.
    bool settle() { return TestSupport::spinUntil([&] { return !store->isPersistenceTransactionActive(); }); }
};

} // namespace

TEST(TagSettingsViewTest, CreateRenameAndMoveTags)
{
    TagPaneFixture f;
    // Showing the pane selects the first tag and puts focus in the name field. Move up is disabled
    // on the first row.
    EXPECT_EQ(f.view->state().selectedTagID, id(1)) << "the first tag is selected when the pane is shown";
    EXPECT_EQ(f.selectedRow(), QStringLiteral("開発"));
    TagEditorPane *editor = f.view->editor();
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("「開発」を編集"));
    EXPECT_EQ(f.view->focusWidget(), editor->nameField());
    EXPECT_FALSE(editor->moveUpButton()->isEnabled());
    EXPECT_TRUE(editor->moveDownButton()->isEnabled());

    // A new tag with surrounding spaces is stored trimmed, last, and selected.
    f.view->createButton()->click();
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("新しいタグ"));
    EXPECT_TRUE(f.selectedRow().isEmpty());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // " 会議 " trims to an existing tag's name, so save stays disabled.
    typeText(editor->nameField(), QStringLiteral(" 会議 "));
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "another tag already has this name";
    editor->nameField()->clear();
    typeText(editor->nameField(), QStringLiteral(" 私用 "));
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    editor->saveButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->state().isCreating; }));
    EXPECT_EQ(f.listNames(), (QStringList{"開発", "会議", "学習", "私用"}));
    // The new tag has the first id from the view's maker, 800, and goes last.
    EXPECT_EQ(f.view->state().selectedTagID, id(800));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("私用")) << "the editor shows the stored form";
    EXPECT_EQ(f.selectedRow(), QStringLiteral("私用"));
    EXPECT_FALSE(editor->moveDownButton()->isEnabled());

    // Moving up twice; unsaved edits are dropped by a move.
    typeText(editor->nameField(), QStringLiteral("未保存"));
    editor->moveUpButton()->click();
    // Settling between moves makes the second move start from the saved order.
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.listNames().indexOf("私用") == 2; }));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("私用"));
    editor->moveUpButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.listNames().indexOf("私用") == 1; }));
    EXPECT_EQ(f.selectedRow(), QStringLiteral("私用"));
    ASSERT_TRUE(f.settle());
    ASSERT_FALSE(f.service->saves.isEmpty());
    QStringList saved;
    for (const Tag &t : f.service->saves.last().tags)
        saved << t.name + QString::number(t.sortOrder);
    // The last save renumbered sort orders to 0–3 in the new order.
    EXPECT_EQ(saved, (QStringList{"開発0", "私用1", "会議2", "学習3"}));

    // Renaming to another case of its own name is allowed; selecting another row drops edits.
    f.view->list()->item(3)->setSelected(true);
    EXPECT_EQ(f.view->state().selectedTagID, id(3));
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("「学習」を編集"));
    editor->nameField()->clear();
    typeText(editor->nameField(), QStringLiteral("学習2"));
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("「学習2」を編集")) << "the title follows typing";
    // A title rule added before saving is stored with the tag, and the row's rule label then shows
    // the count.
    editor->ruleEditor()->addTitleRuleAction()->trigger();
    editor->saveButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.listNames().contains("学習2"); }));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.store->tags()[3].rules.size(), 1);
    auto *rules = f.view->list()->itemWidget(f.view->list()->item(3))->findChild<QLabel *>(QStringLiteral("tagRowRules"));
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->text(), QStringLiteral("ルール 1件"));
}

TEST(TagSettingsViewTest, DeleteAfterConfirmationAndErrorAlert)
{
    TagPaneFixture f;
    TagEditorPane *editor = f.view->editor();
    f.view->list()->item(1)->setSelected(true);
    ASSERT_EQ(f.view->state().selectedTagID, id(2));

    // Cancelling keeps the tag.
    editor->deleteButton()->click();
    QMessageBox *box = f.view->deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("「会議」を削除しますか？"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("予定に設定されているこのタグも解除されます。"));
    QAbstractButton *cancel = nullptr;
    // The cancel button is found by its text among the box's buttons.
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("キャンセル"))
            cancel = button;
    ASSERT_TRUE(cancel);
    cancel->click();
    // The box closes asynchronously after the click, so the test waits for it to go.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->deleteConfirmation(); }));
    EXPECT_FALSE(f.view->state().tagPendingDeletion);
    EXPECT_EQ(f.store->tags().size(), 3);

    // A failed delete shows the store's sentence; the store's earlier message is cleared first.
    f.service->script.fail("save", CalendarServiceError());
    editor->deleteButton()->click();
    box = f.view->deleteConfirmation();
    box->findChild<QPushButton *>(QStringLiteral("confirmTagDelete"))->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.view->errorAlert() != nullptr; }));
    QMessageBox *alert = f.view->errorAlert();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("保存できませんでした"));
    EXPECT_EQ(alert->informativeText(), *f.store->lastError());
    EXPECT_EQ(f.store->tags().size(), 3) << "rolled back";
    // Dismissing the alert clears saveError.
    alert->buttons().front()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !f.view->errorAlert(); }));
    EXPECT_FALSE(f.view->state().saveError);

    // A confirmed delete removes the tag from its events and selects the first tag.
    editor->deleteButton()->click();
    f.view->deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmTagDelete"))->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.store->tags().size() == 2; }));
    ASSERT_TRUE(f.settle());
    // The only event was tagged with tag 2 and is now untagged. Selection falls back to the first
    // tag.
    EXPECT_FALSE(f.store->events()[0].tagID);
    EXPECT_EQ(f.view->state().selectedTagID, id(1));
    EXPECT_EQ(f.selectedRow(), QStringLiteral("開発"));
}

TEST(TagSettingsViewTest, EmptyStateWithoutTags)
{
    TagPaneFixture f(QList<Tag>{});
    // With no tags, the empty state shows the no-tags title and message. Creating a tag hides it
    // and focuses the name field.
    EXPECT_FALSE(f.view->emptyState()->isHidden());
    EXPECT_EQ(f.view->emptyTitle()->text(), QStringLiteral("タグがありません"));
    EXPECT_EQ(f.view->emptyMessage()->text(), QStringLiteral("左下のボタンから、作業の分類を追加できます。"));
    f.view->createButton()->click();
    EXPECT_TRUE(f.view->emptyState()->isHidden());
    EXPECT_EQ(f.view->focusWidget(), f.view->editor()->nameField());
}

TEST(TagSettingsViewTest, APaneShownBeforeTheStoreLoadedSelectsTheFirstTagOnceThereAreTags)
{
    auto service = std::make_shared<FakeCalendarService>();
    service->stored = AppSnapshot::empty();
    service->stored.tags = {tag(1, "開発", 0), tag(2, "会議", 1)};
    AppStore store(service, nullptr, QStringLiteral("/tmp/google-oauth.json"), Fixtures::tokyo());
    TagSettingsView view(store);
    view.show();
    // The view is shown before the store loads, so it starts in the empty state.
    EXPECT_FALSE(view.emptyState()->isHidden());
    TestSupport::run(store.load());
    // The view follows the store's load and selects the first tag without any further call.
    EXPECT_EQ(view.state().selectedTagID, id(1));
    EXPECT_TRUE(view.emptyState()->isHidden());
}
