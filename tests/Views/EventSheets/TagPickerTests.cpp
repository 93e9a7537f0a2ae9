/*
 * Tests for the tag picker of the event sheet: the pure TagPickerModel (chip order and selection,
 * weekly-target progress and minute formatting), the FlowLayout arrangement that wraps chips into
 * rows, and the TagPickerView widget that ties them together. The model tests are table-driven:
 * each case calls a static function and compares its result. The view test feeds tags, events and
 * a week, then clicks chips. Progress appears only after an asynchronous count, so the test polls
 * with TestSupport::spinUntil rather than checking right away.
 */
#include "Stores/CalendarFixtures.h"
#include "TestSupport.h"
#include "Views/EventSheets/TagPickerModel.h"
#include "Views/EventSheets/TagPickerView.h"
#include "Views/Parts/FlowLayout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Fixtures::id;

namespace {

// Builds a fixture tag with an optional weekly target in minutes and a warn flag, so each case
// states only the fields that matter for progress.
Tag tag(int n, QString name, int sortOrder, std::optional<int> target = std::nullopt, bool warns = false)
{
    Tag t = Fixtures::tag(id(n), std::move(name), sortOrder);
    t.weeklyTargetMinutes = target;
    t.warnsWhenExceeded = warns;
    return t;
}

// Flattens chips to their titles with a trailing "*" on the selected one, so one list comparison
// checks both the order and the single selection.
QStringList titles(const QList<TagPickerModel::Chip> &chips)
{
    QStringList out;
    for (const auto &chip : chips)
        out << chip.title + (chip.isSelected ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

TEST(TagPickerModelTest, ChipsStartWithNoneThenFollowOrderNameAndListPosition)
{
    struct Case {
        const char *name;
        QList<Tag> tags;
        std::optional<QUuid> selection;
        QStringList expected;
    };
    // Two tags with equal name and sort order differ only in colour; twinB is listed first, so the
    // expected order proves ties keep list position.
    Tag twinA = tag(5, QStringLiteral("同名"), 3);
    Tag twinB = tag(6, QStringLiteral("同名"), 3);
    twinB.colorHex = QStringLiteral("#000000");
    const Case cases[] = {
        {"no tags, nothing chosen", {}, std::nullopt, {"なし*"}},
        {"order then name", {tag(1, "B", 1), tag(2, "C", 0), tag(3, "A", 1)}, std::nullopt, {"なし*", "C", "A", "B"}},
        {"equal names keep list order", {twinB, twinA}, id(5), {"なし", "同名", "同名*"}},
        // U+FF21 (full-width A) sorts before U+1F600 by scalar value although its UTF-16 unit is larger.
        {"scalar order, not UTF-16 order", {tag(1, QStringLiteral("😀"), 0), tag(2, QStringLiteral("Ａ"), 0)},
         std::nullopt, {"なし*", "Ａ", "😀"}},
        {"composed and decomposed names compare alike",
         {tag(1, QStringLiteral("e\u0301b"), 0), tag(2, QStringLiteral("\u00E9a"), 0)}, id(1),
         {"なし", "\u00E9a", "e\u0301b*"}},
        {"unknown selection selects nothing", {tag(1, "A", 0)}, id(99), {"なし", "A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Expected order: the none chip first, then ascending sortOrder, then name; with no
        // selection (or an unknown ID) the none chip carries the mark, or nothing does.
        EXPECT_EQ(titles(TagPickerModel::chips(c.tags, c.selection)), c.expected);
    }
    // With twinB listed first, chip 1 must be twinB (id 6) and keep its own colour, which shows
    // the tie kept the input order.
    const auto chips = TagPickerModel::chips({twinB, twinA}, std::nullopt);
    EXPECT_EQ(chips[1].tagID, id(6));
    EXPECT_EQ(chips[1].colorHex, QStringLiteral("#000000"));
    EXPECT_FALSE(chips[0].colorHex) << "the none chip is drawn in the secondary colour";
}

TEST(TagPickerModelTest, ProgressAgainstTheWeeklyTarget)
{
    struct Case {
        const char *name;
        Tag tag;
        qint64 minutes;
        std::optional<QString> header;
        double fraction;
        bool over;
    };
    // Over-target fraction is clamped to 1.0; isOverTarget needs both minutes above the target and
    // the warn flag. For "under": 45 / 60 = 0.75. A zero target is divided as one, so 1 minute
    // gives 1.0 and 0 minutes gives 0.0.
    const Case cases[] = {
        {"at the target", tag(1, "A", 0, 300, true), 300, QStringLiteral("5時間 / 5時間"), 1.0, false},
        {"one minute over, warns", tag(1, "A", 0, 300, true), 301, QStringLiteral("5時間1分 / 5時間"), 1.0, true},
        {"one minute over, quiet", tag(1, "A", 0, 300, false), 301, QStringLiteral("5時間1分 / 5時間"), 1.0, false},
        {"under", tag(1, "A", 0, 60), 45, QStringLiteral("0時間45分 / 1時間"), 0.75, false},
        {"zero target divides by one", tag(1, "A", 0, 0, true), 1, QStringLiteral("0時間1分 / 0時間"), 1.0, true},
        {"zero target, zero minutes", tag(1, "A", 0, 0, true), 0, QStringLiteral("0時間 / 0時間"), 0.0, false},
        {"no target", tag(1, "A", 0), 45, std::nullopt, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another tag with a target is listed first, so the lookup must match by ID (1), not take
        // the first tag that has a target.
        const auto chosen = TagPickerModel::chosenTagWithTarget({tag(2, "other", 0, 60), c.tag}, id(1));
        ASSERT_EQ(chosen.has_value(), c.header.has_value()) << "minutes are counted only for a tag with a target";
        if (!chosen)
            continue;
        const TagPickerModel::Progress p = TagPickerModel::progress(*chosen, c.minutes);
        EXPECT_EQ(p.header, *c.header);
        EXPECT_DOUBLE_EQ(p.fraction, c.fraction);
        EXPECT_EQ(p.isOverTarget, c.over);
    }
    // No selection, or a selection missing from the list, yields no tag, so no minutes are
    // counted.
    EXPECT_FALSE(TagPickerModel::chosenTagWithTarget({tag(1, "A", 0, 60)}, std::nullopt));
    EXPECT_FALSE(TagPickerModel::chosenTagWithTarget({tag(1, "A", 0, 60)}, id(9)));
    // Hours always appear, even at zero; minutes are added only when non-zero (90 gives 1 hour 30,
    // 120 gives just 2 hours).
    EXPECT_EQ(TagPickerModel::formatMinutes(90), QStringLiteral("1時間30分"));
    EXPECT_EQ(TagPickerModel::formatMinutes(120), QStringLiteral("2時間"));
    EXPECT_EQ(TagPickerModel::formatMinutes(0), QStringLiteral("0時間"));
}

TEST(TagPickerModelTest, ProgressCountsTheWeekOfTheDraft)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    // 2024-05-05 is a Sunday: the week runs from the 5th to the 11th.
    CalendarEvent inWeek = Fixtures::event(id(20), id(30), id(40), Fixtures::at(tokyo, 2024, 5, 6, 10),
                                           Fixtures::at(tokyo, 2024, 5, 6, 11, 30));
    inWeek.tagID = id(1);
    CalendarEvent before = inWeek;
    before.id = id(21);
    before.groupID = id(31);
    before.start = Fixtures::at(tokyo, 2024, 5, 4, 10);
    before.end = Fixtures::at(tokyo, 2024, 5, 4, 12);
    // The draft sits late on the week's last day. Only inWeek counts: 10:00 to 11:30 is 90
    // minutes, above the 60-minute target with warnings on, so the tag is over. The two-hour event
    // before the week is skipped.
    const auto p = TagPickerModel::progress({tag(1, "A", 0, 60, true)}, id(1), {inWeek, before},
                                            Fixtures::at(tokyo, 2024, 5, 11, 23), tokyo);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->minutes, 90);
    EXPECT_TRUE(p->isOverTarget);
}

TEST(FlowLayoutTest, ArrangeWrapsOnlyItemsThatAreNotFirstInTheirRow)
{
    struct Case {
        const char *name;
        std::optional<qreal> width;
        QList<QSizeF> sizes;
        QList<QPointF> points;
        QSizeF size;
    };
    const QSizeF item(50, 20);
    // Spacing is 7. At width 120 the third 50-wide item would start at 114 and end at 164, so it
    // wraps to y = 20 + 7 = 27. The 200-wide item is pushed to a row of its own and stays there as
    // first in its row. The next row starts at 27 + 30 + 7 = 64. The reported width stays 120 even
    // so.
    const Case cases[] = {
        {"wraps the third item", 120, {item, item, item}, {{0, 0}, {57, 0}, {0, 27}}, {120, 47}},
        {"one row without a width", std::nullopt, {item, item, item}, {{0, 0}, {57, 0}, {114, 0}}, {164, 20}},
        {"a wide item sits alone", 120, {item, QSizeF(200, 30), item}, {{0, 0}, {0, 27}, {0, 64}}, {120, 84}},
        {"a wide first item keeps its row", 120, {QSizeF(200, 30), item}, {{0, 0}, {0, 37}}, {120, 57}},
        {"no items with a width", 120, {}, {}, {120, 0}},
        {"no items without a width", std::nullopt, {}, {}, {0, 0}},
        {"rows share their top and take the tallest height", 120, {QSizeF(50, 10), QSizeF(50, 30), item},
         {{0, 0}, {57, 0}, {0, 37}}, {120, 57}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With no width nothing wraps and the width is the content extent (114 + 50 = 164). Empty
        // input gives height 0 and, without a width, width 0.
        const FlowLayout::Arrangement a = FlowLayout::arrange(c.width, c.sizes, 7);
        EXPECT_EQ(a.points, c.points);
        EXPECT_EQ(a.size, c.size);
    }
}

TEST(TagPickerViewTest, ClickingChipsChoosesTheTagAndShowsItsProgress)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    // The chip order is: none, 会議 (sort order 0), 開発 (sort order 1). So chips[2] is tag 1, which
    // has a 300-minute target, and the one event gives it 10:00 to 15:01, or 301 minutes.
    TagPickerView picker(nullptr, tokyo);
    CalendarEvent e = Fixtures::event(id(20), id(30), id(40), Fixtures::at(tokyo, 2024, 5, 6, 10),
                                      Fixtures::at(tokyo, 2024, 5, 6, 15, 1));
    e.tagID = id(1);
    picker.setTags({tag(1, "開発", 1, 300, true), tag(2, "会議", 0)});
    picker.setEvents({e});
    picker.setWeekContaining(Fixtures::at(tokyo, 2024, 5, 8, 9));
    // The width of 160 is too narrow for three chips on one row, which the wrap check below relies
    // on.
    picker.resize(160, 200);
    picker.show();

    QList<QWidget *> chips = picker.chipButtons();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("なし"));
    EXPECT_EQ(chips[1]->accessibleName(), QStringLiteral("会議"));
    EXPECT_EQ(chips[0]->accessibleDescription(), QStringLiteral("選択中"));
    EXPECT_TRUE(picker.progressSection()->isHidden());
    // Layout runs after show, so geometry is polled until the third chip drops below the first.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return chips[2]->geometry().y() > chips[0]->geometry().y(); }))
        << "a narrow picker wraps its chips";

    QSignalSpy chosen(&picker, &TagPickerView::tagChosen);
    // Each click emits tagChosen once and moves the selected accessible description to the clicked
    // chip.
    static_cast<QAbstractButton *>(chips[2])->click();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<std::optional<QUuid>>(), id(1));
    EXPECT_EQ(picker.selection(), id(1));
    EXPECT_EQ(chips[2]->accessibleDescription(), QStringLiteral("選択中"));
    EXPECT_TRUE(chips[0]->accessibleDescription().isEmpty());
    // The count of minutes is asynchronous, so the section stays hidden until it arrives. 301 over
    // 300 then fills the bar and shows the warning.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !picker.progressSection()->isHidden(); }))
        << "shown once the week's minutes are counted";
    EXPECT_EQ(picker.progressHeader()->text(), QStringLiteral("5時間1分 / 5時間"));
    EXPECT_EQ(picker.progressBar()->value(), picker.progressBar()->maximum());
    EXPECT_FALSE(picker.warning()->isHidden());

    // Clicking the selected chip again emits tagChosen a second time rather than being ignored.
    static_cast<QAbstractButton *>(chips[2])->click();
    ASSERT_EQ(chosen.size(), 2) << "clicking the selected chip writes the same value again";
    EXPECT_EQ(picker.selection(), id(1));

    static_cast<QAbstractButton *>(chips[1])->click();
    EXPECT_EQ(picker.selection(), id(2));
    // Tag 2 has no target, so the section hides at once, with no wait.
    EXPECT_TRUE(picker.progressSection()->isHidden()) << "a tag without a target shows no progress";

    static_cast<QAbstractButton *>(chips[0])->click();
    EXPECT_EQ(chosen.last()[0].value<std::optional<QUuid>>(), std::nullopt);
    EXPECT_FALSE(picker.selection());

    // The caller's changes show at once: a new week without minutes, a renamed tag.
    picker.setSelection(id(1));
    EXPECT_FALSE(picker.progressSection()->isHidden()) << "the tag's count is still current";
    // A new week keeps the old header showing until its own count finishes. The later week has no
    // events, so the header becomes zero hours and the warning hides.
    picker.setWeekContaining(Fixtures::at(tokyo, 2024, 5, 20, 9));
    EXPECT_EQ(picker.progressHeader()->text(), QStringLiteral("5時間1分 / 5時間")) << "kept until the new count";
    ASSERT_TRUE(TestSupport::spinUntil([&] { return picker.progressHeader()->text() == QStringLiteral("0時間 / 5時間"); }));
    EXPECT_TRUE(picker.warning()->isHidden());
    // setTags rebuilds the chip buttons, so the list must be fetched again. The selection is kept
    // by ID through the rename.
    picker.setTags({tag(1, "開発2", 1, 300, true), tag(2, "会議", 0)});
    chips = picker.chipButtons();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[2]->accessibleName(), QStringLiteral("開発2"));
    EXPECT_EQ(chips[2]->accessibleDescription(), QStringLiteral("選択中"));
}
