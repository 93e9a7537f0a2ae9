/*
 * Builds one Tokyo-time snapshot with now at noon on 2025-03-10 and checks
 * EventDerivations::search against it. Each fixture event is known by the number given to add, and
 * find maps every result back to that number, so each expectation is an ordered list of event
 * numbers. Results come in start order: event 3 at 9:00, then 1 at 13:00, then 2 at 15:00, and so
 * on. Later tests change preferences or calendar visibility on a fresh fixture and check how the
 * list shifts.
 */
#include "CalendarFixtures.h"

#include "Stores/EventDerivations.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Fixtures;

namespace {

const QUuid kWork = id(1), kHome = id(2);
// Event 5 sits on kHiddenCal and shows in no expected list; kLocalCal has no account, so event 6
// shows only in unfiltered searches.
const QUuid kWorkCal = id(11), kHomeCal = id(21), kHiddenCal = id(22), kLocalCal = id(31);
const QLocale kJapanese(QStringLiteral("ja_JP"));

struct SearchFixture {
    CalendarContext context = tokyo();
    // At noon, event 4 ends exactly now and counts as past, while event 3 (9:00 to 13:00) is still
    // running and counts as upcoming.
    Date now = at(context, 2025, 3, 10, 12);
    AppSnapshot snapshot;

    SearchFixture()
    {
        snapshot.accounts = {account(kWork, AccountKind::work), account(kHome, AccountKind::personal)};
        snapshot.calendars = {calendar(kWorkCal, kWork), calendar(kHomeCal, kHome),
            calendar(kHiddenCal, kHome, true, false), calendar(kLocalCal, std::nullopt)};
        add(1, kWorkCal, 13, 14, QStringLiteral("Weekly Planning"), QStringLiteral("Room 4"));
        add(2, kHomeCal, 15, 16, QStringLiteral("カフェ で 打ち合わせ"));
        add(3, kWorkCal, 9, 13, QStringLiteral("Café Crème"), {}, QStringLiteral("running now"));
        add(4, kWorkCal, 8, 12, QStringLiteral("Ended at now"));
        add(5, kHiddenCal, 13, 14, QStringLiteral("Weekly Planning (hidden)"));
        add(6, kLocalCal, 17, 18, QStringLiteral("ＭＴＧ　with\tKen"));
        add(7, kWorkCal, 18, 19, QStringLiteral("planning weekly"));
        add(8, kWorkCal, 19, 20, QStringLiteral("Weekly\nPlanning"));
        add(9, kWorkCal, 20, 21, QStringLiteral("Weekly sprint Planning"));
        CalendarEvent &withGuest = add(10, kHomeCal, 21, 22, QStringLiteral("Dinner"));
        withGuest.guests = {
            Guest {id(500), QStringLiteral("Hanako Sato"), QStringLiteral("hanako@example.jp"), GuestStatus::accepted}};
        withGuest.externalUID = QStringLiteral("dinner-uid");
        // Event 12 copies event 1 as a busy block on the home calendar; with merging on it folds
        // into event 1, and its title is what the busyBlockTitle case queries.
        CalendarEvent busyBlock = busyBlockOf(snapshot.events[0], id(12), kHomeCal);
        snapshot.events.append(busyBlock);
        // Event 13 repeats event 1's title a week earlier, 13:00 to 14:00 on 3 March, so only a
        // search that includes past results finds it.
        add(13, kWorkCal, 1, 2, QStringLiteral("Weekly Planning")).start = at(context, 2025, 3, 3, 13);
        snapshot.events.last().end = at(context, 2025, 3, 3, 14);
    }

    CalendarEvent &add(int n, const QUuid &calendarID, int startHour, int endHour, const QString &title,
        const QString &location = {}, const QString &notes = {})
    {
        CalendarEvent e = event(id(n), id(100 + n), calendarID, at(context, 2025, 3, 10, startHour),
            at(context, 2025, 3, 10, endHour), title);
        e.location = location;
        e.notes = notes;
        snapshot.events.append(e);
        // The reference points into snapshot.events, so it must be used before the next append can
        // reallocate the list.
        return snapshot.events.last();
    }

    QList<int> find(const QString &query, std::optional<QUuid> accountID = std::nullopt) const
    {
        QList<int> found;
        for (const DisplayedEvent &item : EventDerivations::search(query, accountID, now, snapshot, kJapanese))
            found.append(UuidText::upper(item.id()).right(12).toInt());
        return found;
    }
};

TEST(EventSearch, MatchesFoldedPhrasesInVisibleUpcomingEvents)
{
    const SearchFixture f;
    struct Case {
        const char *name;
        QString query;
        QList<int> found;
    };
    // The phrase cases show that whitespace runs collapse but word order matters: 7 (planning
    // weekly) and 9 (Weekly sprint Planning) miss, while 8 with its line break matches; title,
    // location, guest name and email are searched as one text.
    const Case cases[] = {
        {"emptyQueryListsEverythingUpcoming", QString(), {3, 1, 2, 6, 7, 8, 9, 10}},
        {"whiteSpaceQueryToo", QStringLiteral(" \u3000\n"), {3, 1, 2, 6, 7, 8, 9, 10}},
        {"phraseWithOneSpaceOrALineBreak", QStringLiteral("weekly   PLANNING"), {1, 8}},
        {"accentsIgnored", QStringLiteral("cafe creme"), {3}},
        {"accentsInTheQueryIgnoredToo", QStringLiteral("CAFÉ"), {3}},
        {"fullWidthQuery", QStringLiteral("ｗｅｅｋｌｙ"), {1, 7, 8, 9}},
        {"fullWidthText", QStringLiteral("mtg with ken"), {6}},
        {"halfWidthKana", QStringLiteral("ｶﾌｪ"), {2}},
        {"acrossTitleAndLocation", QStringLiteral("planning room"), {1}},
        {"acrossGuestNameAndEmail", QStringLiteral("sato hanako@"), {10}},
        {"notesSearched", QStringLiteral("running"), {3}},
        {"busyBlockTitle", QStringLiteral("予定あり"), {12}},
        {"noMatch", QStringLiteral("retro"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.find(c.query), c.found);
    }
}

TEST(EventSearch, AccountFilterAndPastResults)
{
    SearchFixture f;
    // Ended event 4 and account-less event 6 drop out; under the home account, busy block 12
    // appears because its source, event 1, is on the work calendar and filtered away.
    EXPECT_EQ(f.find(QString(), kWork), QList<int>({3, 1, 7, 8, 9}));
    EXPECT_EQ(f.find(QString(), kHome), QList<int>({12, 2, 10})) << "the busy block lies in a home calendar";
    EXPECT_EQ(f.find(QString(), id(999)), QList<int>());

    f.snapshot.preferences.includePastSearchResults = true;
    // Event 13 now leads by its earlier start, but hidden event 5 still stays out.
    EXPECT_EQ(f.find(QStringLiteral("weekly planning")), QList<int>({13, 1, 8}));
    EXPECT_EQ(f.find(QStringLiteral("ended")), QList<int>({4}));
}

TEST(EventSearch, MergePreferenceDecidesWhetherCopiesFold)
{
    SearchFixture f;
    // events[8] is event 9; the copy differs only in id and calendar, which makes it a duplicate
    // on the home calendar.
    CalendarEvent copy = f.snapshot.events[8];
    copy.id = id(14);
    copy.calendarID = kHomeCal;
    f.snapshot.events.append(copy);

    const QList<DisplayedEvent> merged
        = EventDerivations::search(u"sprint", std::nullopt, f.now, f.snapshot, kJapanese);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].calendarIDs, QList<QUuid>({kWorkCal, kHomeCal}));
    EXPECT_EQ(f.find(QString()), QList<int>({3, 1, 2, 6, 7, 8, 9, 10})) << "the busy block folds into its source";

    // Unmerged, copy 14 and busy block 12 each appear on their own, right after their sources 9
    // and 1.
    f.snapshot.preferences.mergeDuplicates = false;
    EXPECT_EQ(f.find(QStringLiteral("sprint")), QList<int>({9, 14}));
    EXPECT_EQ(f.find(QString()), QList<int>({3, 1, 12, 2, 6, 7, 8, 9, 14, 10}));
}

TEST(EventSearch, HiddenCalendarsAreNeverSearched)
{
    SearchFixture f;
    for (CalendarSource &calendar : f.snapshot.calendars)
        calendar.isVisible = false;
    f.snapshot.preferences.includePastSearchResults = true;
    EXPECT_TRUE(f.find(QString()).isEmpty());
}

TEST(EventSearch, NormalizedSearchTextIsTheOneComparisonForm)
{
    // Outer spaces including U+3000 are trimmed, full-width letters become ASCII, accents and case
    // are dropped, and the inner space, tab and newline run becomes one space.
    EXPECT_EQ(
        EventDerivations::normalizedSearchText(u"  Ｃａｆé\u3000\tCRÈME\n", kJapanese), QStringLiteral("cafe creme"));
    EXPECT_EQ(EventDerivations::normalizedSearchText(u"\u3000会議 ", kJapanese), QStringLiteral("会議"));
    EXPECT_EQ(EventDerivations::normalizedSearchText(u"", kJapanese), QString());
}

} // namespace
