/*
 * Tests EventListEdit, an edit of a list of CalendarEvent made of removed indices, placed indices
 * and inserted rows. apply() changes a list in place and returns the edit that undoes it.
 * replacingGroup, appending and upsertingByID build edits from the current list. between builds
 * the edit that turns the list a local rule produced into the list a stored result would produce.
 * checkEdit checks the result, changes(), the undo and that the list's buffer was neither copied
 * nor reallocated. Seeded random rounds compare replacingGroup with replacedByRule, a one-pass
 * reference.
 */
#include "Models/EventListEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Groups are named by a letter; rows by their group and a number ("b2").
QUuid groupOf(char name)
{
    // The letter's code fills the first UUID field, so each letter gives a distinct, repeatable
    // group identifier. The 0x6000 base keeps these apart from row identifiers, which use 0x1000.
    return QUuid(0x6000 + static_cast<uint>(name), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

CalendarEvent row(char group, int number)
{
    CalendarEvent e;
    // The identifier depends only on group and number, so the same name always gives an equal row.
    // This is what lets "a1 b1 a1" hold the same identifier twice.
    e.id = QUuid(0x1000 + static_cast<uint>(group), static_cast<ushort>(number), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    e.groupID = groupOf(group);
    e.title = QStringLiteral("%1%2").arg(QLatin1Char(group)).arg(number);
    return e;
}

// "a1 b1 a2" → three rows.
QList<CalendarEvent> rows(const char *text)
{
    QList<CalendarEvent> out;
    // Empty parts are skipped, so an empty text gives an empty list.
    for (const QString &word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts))
        out.append(row(word[0].toLatin1(), word.mid(1).toInt()));
    return out;
}

QString names(const QList<CalendarEvent> &events)
{
    QStringList out;
    for (const CalendarEvent &e : events)
        out.append(e.title);
    return out.join(u' ');
}

// The rule as group writes have always spelled it: one pass that puts the group's new events
// where its first event stood.
QList<CalendarEvent> replacedByRule(const QList<CalendarEvent> &events, const QUuid &groupID,
                                    const QList<CalendarEvent> &group)
{
    QList<CalendarEvent> out;
    bool placed = false;
    for (const CalendarEvent &e : events) {
        if (e.groupID != groupID) {
            out.append(e);
        } else if (!placed) {
            out.append(group);
            placed = true;
        }
    }
    if (!placed)
        out.append(group);
    return out;
}

// Applies the edit to a list that holds its storage alone with room to grow, and checks the
// result, the undo, changes() and that the storage stayed.
void checkEdit(const QList<CalendarEvent> &original, const EventListEdit &edit, const QList<CalendarEvent> &expected)
{
    QList<CalendarEvent> list;
    // Reserving spare room and appending makes the list own an unshared buffer that need not grow.
    // Any detach or reallocation during apply would then change constData().
    list.reserve(original.size() + 16);
    list.append(original.cbegin(), original.cend());
    const CalendarEvent *storage = list.constData();

    // changes() must be true exactly when applying the edit alters the list, both before the edit
    // and before its undo.
    EXPECT_EQ(edit.changes(list), expected != original);
    const EventListEdit undo = edit.apply(list);
    EXPECT_EQ(names(list), names(expected));
    EXPECT_EQ(list, expected);
    EXPECT_EQ(list.constData(), storage) << "the list was copied";

    EXPECT_EQ(undo.changes(list), expected != original);
    undo.apply(list);
    EXPECT_EQ(list, original);
    EXPECT_EQ(list.constData(), storage) << "the undo copied the list";
}

TEST(EventListEditTest, ReplacingAGroupFollowsTheGroupWriteRuleInPlace)
{
    struct Case {
        const char *name;
        const char *list;
        char group;
        std::function<QList<CalendarEvent>(QList<CalendarEvent>)> newGroup; // from the group's rows
    };
    const auto retitled = [](QList<CalendarEvent> group) {
        for (CalendarEvent &e : group)
            e.title += u'!';
        return group;
    };
    const auto same = [](QList<CalendarEvent> group) { return group; };
    const Case cases[] = {
        {"sameCountRetitled", "a1 b1 b2 c1", 'b', retitled},
        {"unchanged", "a1 b1 b2 c1", 'b', same},
        {"grows", "a1 b1 c1 d1", 'b', [](QList<CalendarEvent> g) { return g << row('b', 7) << row('b', 8); }},
        {"shrinks", "a1 b1 b2 b3 c1", 'b', [](QList<CalendarEvent> g) { return g.mid(1, 1); }},
        {"removed", "a1 b1 b2 c1", 'b', [](QList<CalendarEvent>) { return QList<CalendarEvent>(); }},
        {"scatteredGathersAtItsFirst", "b1 a1 b2 c1 b3", 'b', same},
        {"scatteredRetitled", "a1 b1 c1 b2", 'b', retitled},
        {"firstAndLast", "b1 a1 c1 b2", 'b', [](QList<CalendarEvent> g) { return g.mid(0, 1); }},
        {"onlyGroup", "b1 b2", 'b', [](QList<CalendarEvent>) { return rows("b5"); }},
        {"unknownGroupAppends", "a1 c1", 'b', [](QList<CalendarEvent>) { return rows("b1 b2"); }},
        {"unknownGroupNothing", "a1 c1", 'b', [](QList<CalendarEvent>) { return QList<CalendarEvent>(); }},
        {"emptyList", "", 'b', [](QList<CalendarEvent>) { return rows("b1"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<CalendarEvent> original = rows(c.list);
        QList<CalendarEvent> group;
        // Collects the group's current rows in list order, for the case's function to derive the
        // new group from.
        for (const CalendarEvent &e : original)
            if (e.groupID == groupOf(c.group))
                group.append(e);
        const QList<CalendarEvent> newGroup = c.newGroup(group);
        checkEdit(original, EventListEdit::replacingGroup(original, groupOf(c.group), newGroup),
                  replacedByRule(original, groupOf(c.group), newGroup));
    }
}

TEST(EventListEditTest, AppendingAndRowsReplacedWhereTheyStand)
{
    const QList<CalendarEvent> original = rows("a1 b1 a2 c1");
    checkEdit(original, EventListEdit::appending(original, rows("d1 d2")), rows("a1 b1 a2 c1 d1 d2"));

    // A change of some rows in place (a task ticked in both its copies).
    EventListEdit ticked;
    // Hand-built edit: rows 0 and 2 are removed and their completed copies placed back at
    // positions 0 and 2, so every other row stays where it was.
    ticked.removed = {0, 2};
    ticked.placed = {0, 2};
    ticked.inserted = {original[0], original[2]};
    ticked.inserted[0].isCompleted = true;
    ticked.inserted[1].isCompleted = true;
    QList<CalendarEvent> expected = original;
    expected[0].isCompleted = true;
    expected[2].isCompleted = true;
    checkEdit(original, ticked, expected);
}

TEST(EventListEditTest, RandomGroupWritesMatchTheRuleAndUndoExactly)
{
    std::mt19937 rng(20240613);
    int number = 100;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QList<CalendarEvent> original;
        // Rows come from groups a to f, but the replaced group is drawn from a to g, so some
        // rounds replace a group that is not in the list.
        const int size = static_cast<int>(rng() % 25);
        for (int i = 0; i < size; ++i)
            original.append(row(static_cast<char>('a' + rng() % 6), ++number));
        const char group = static_cast<char>('a' + rng() % 7);
        QList<CalendarEvent> newGroup;
        for (const CalendarEvent &e : std::as_const(original))
            if (e.groupID == groupOf(group) && rng() % 3 != 0)
                newGroup.append(e);
        for (int k = static_cast<int>(rng() % 3); k > 0; --k)
            newGroup.insert(newGroup.isEmpty() ? 0 : rng() % newGroup.size(), row(group, ++number));
        if (!newGroup.isEmpty() && rng() % 2)
            newGroup[0].title += u'*';
        checkEdit(original, EventListEdit::replacingGroup(original, groupOf(group), newGroup),
                  replacedByRule(original, groupOf(group), newGroup));
    }
}

QSet<QUuid> idsOf(const char *text)
{
    QSet<QUuid> ids;
    for (const CalendarEvent &e : rows(text))
        ids.insert(e.id);
    return ids;
}

QList<CalendarEvent> retitled(QList<CalendarEvent> events)
{
    for (CalendarEvent &e : events)
        e.title += u'!';
    return events;
}

// Removed identifiers go first. An upserted row whose identifier is still present replaces the
// first occurrence in place, and any other is appended in upsert order. For example, "a1 b1 c1 d1"
// with b1 removed and upserts d1!, e1, c1! becomes "a1 c1! d1! e1".
TEST(EventListEditTest, UpsertingByIDTakesTheFirstPlaceOfTheIdOrComesToTheEnd)
{
    struct Case {
        const char *name;
        const char *list;
        const char *removed;
        QList<CalendarEvent> upserts;
        QList<CalendarEvent> expected;
    };
    const Case cases[] = {
        {"inPlace", "a1 b1 c1", "", retitled(rows("b1")), rows("a1") + retitled(rows("b1")) + rows("c1")},
        {"appendedInOrder", "a1 b1", "", rows("d2 d1"), rows("a1 b1 d2 d1")},
        {"removed", "a1 b1 c1", "b1", {}, rows("a1 c1")},
        {"removedAndPutBackGoesLast", "a1 b1 c1", "a1", retitled(rows("a1")), rows("b1 c1") + retitled(rows("a1"))},
        {"firstOfARepeatedId", "a1 b1 a1", "", retitled(rows("a1")), retitled(rows("a1")) + rows("b1 a1")},
        {"mixed", "a1 b1 c1 d1", "b1", retitled(rows("d1")) + rows("e1") + retitled(rows("c1")),
         rows("a1") + retitled(rows("c1 d1")) + rows("e1")},
        {"nothing", "a1 b1", "", {}, rows("a1 b1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<CalendarEvent> original = rows(c.list);
        checkEdit(original, EventListEdit::upsertingByID(original, idsOf(c.removed), c.upserts), c.expected);
    }
}

// Applies `edit` to a copy of `events` that holds its storage alone, and checks it stays there.
QList<CalendarEvent> appliedInPlace(const QList<CalendarEvent> &events, const EventListEdit &edit)
{
    QList<CalendarEvent> list;
    list.reserve(events.size() + 16);
    list.append(events.cbegin(), events.cend());
    const CalendarEvent *storage = list.constData();
    edit.apply(list);
    EXPECT_EQ(list.constData(), storage) << "the list was copied";
    return list;
}

TEST(EventListEditTest, TheEditBetweenTwoEditsOfAListLeadsFromTheOneResultToTheOther)
{
    // The edits of a group write as the caller's rule makes them and as a back end that stores
    // other rows makes them: confirmed copies where they stand, new ones last.
    std::mt19937 rng(20250402);
    int number = 100;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        QList<CalendarEvent> original;
        const int size = static_cast<int>(rng() % 20);
        for (int i = 0; i < size; ++i)
            original.append(row(static_cast<char>('a' + rng() % 5), ++number));
        const char group = static_cast<char>('a' + rng() % 6);
        QList<CalendarEvent> members;
        for (const CalendarEvent &e : std::as_const(original))
            if (e.groupID == groupOf(group))
                members.append(e);

        QList<CalendarEvent> desired;
        for (const CalendarEvent &e : std::as_const(members))
            if (rng() % 4 != 0)
                desired.append(e);
        for (int k = static_cast<int>(rng() % 3); k > 0; --k)
            desired.append(row(group, ++number));
        // About one round in five builds the rule with appending instead of replacingGroup.
        const EventListEdit rule = rng() % 5 == 0 ? EventListEdit::appending(original, desired)
                                                  : EventListEdit::replacingGroup(original, groupOf(group), desired);

        QSet<QUuid> removed;
        QList<CalendarEvent> confirmed;
        for (const CalendarEvent &e : std::as_const(members))
            if (rng() % 3 == 0)
                removed.insert(e.id);
        for (const CalendarEvent &e : std::as_const(desired)) {
            if (rng() % 4 == 0)
                continue;
            CalendarEvent stored = e;
            // The ETag is set on the stored copy, so a confirmed row can differ from the row the
            // rule wrote.
            stored.googleETag = QStringLiteral("\"%1\"").arg(rng() % 9);
            confirmed.append(stored);
        }
        const EventListEdit stored = EventListEdit::upsertingByID(original, removed, confirmed);

        const QList<CalendarEvent> mirror = appliedInPlace(original, rule);
        const QList<CalendarEvent> expected = appliedInPlace(original, stored);
        // The edit from between, applied to the rule's result, must reach exactly what the stored
        // edit gives from the original list.
        const QList<CalendarEvent> corrected = appliedInPlace(mirror, EventListEdit::between(original, rule, stored));
        EXPECT_EQ(names(corrected), names(expected));
        EXPECT_EQ(corrected, expected);
    }
}

// When the stored rows sit where the rule put them, between must keep positions. It changes the
// mirror only if the stored content differs, as with the retitled rows.
TEST(EventListEditTest, GroupWritesThatStoreTheirRowsWhereTheRulePutsThemNeedOnlyTheirRowsReplaced)
{
    const QList<CalendarEvent> original = rows("a1 b1 b2 c1");
    struct Case {
        const char *name;
        EventListEdit rule;
        EventListEdit stored;
        bool changes;
    };
    const Case cases[] = {
        {"createConfirmed", EventListEdit::appending(original, rows("d1 d2")),
         EventListEdit::upsertingByID(original, {}, retitled(rows("d1 d2"))), true},
        {"updateConfirmed", EventListEdit::replacingGroup(original, groupOf('b'), rows("b1 b2")),
         EventListEdit::upsertingByID(original, {}, retitled(rows("b1 b2"))), true},
        {"updateStoredAsWritten", EventListEdit::replacingGroup(original, groupOf('b'), rows("b1 b2")),
         EventListEdit::upsertingByID(original, {}, rows("b1 b2")), false},
        {"deleteConfirmed", EventListEdit::replacingGroup(original, groupOf('b'), {}),
         EventListEdit::upsertingByID(original, idsOf("b1 b2"), {}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EventListEdit between = EventListEdit::between(original, c.rule, c.stored);
        EXPECT_TRUE(between.keepsPositions());
        const QList<CalendarEvent> mirror = appliedInPlace(original, c.rule);
        EXPECT_EQ(between.changes(mirror), c.changes);
        EXPECT_EQ(appliedInPlace(mirror, between), appliedInPlace(original, c.stored));
    }
}

TEST(EventListEditTest, AListSharedWithAnotherIsCopiedAndTheOtherKeepsItsRows)
{
    const QList<CalendarEvent> original = rows("a1 b1 c1");
    QList<CalendarEvent> list = original;
    // list shares its buffer with original, so apply must detach and copy before writing, and
    // original keeps its rows.
    EventListEdit::replacingGroup(list, groupOf('b'), rows("b9")).apply(list);
    EXPECT_EQ(names(list), QStringLiteral("a1 b9 c1"));
    EXPECT_EQ(names(original), QStringLiteral("a1 b1 c1"));
}

} // namespace
