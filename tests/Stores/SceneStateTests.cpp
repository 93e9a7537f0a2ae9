/*
 * Tests SceneState, which holds the window's navigation, the remembered calendar view, the
 * settings section, the selected date, the selected event with its popover anchor, the editor
 * presentation and the pending draft. Each state is built from a start Date, driven through its
 * commands, and checked with getters and QSignalSpy counts. The event lists behind selection are
 * minimal events built by the local helper. The last two tests cover exact enum text round-trips
 * and the equality and hashing of EditorPresentation and EventPopoverAnchor.
 */
#include "CalendarFixtures.h"
#include "Stores/SceneState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Fixtures::at;
using Fixtures::id;

namespace {

// Sets only what selection looks at: id, group, the busy-block flag and an optional source, with
// every number mapped through Fixtures::id.
CalendarEvent event(int eventID, int groupID, bool busyBlock = false, std::optional<int> source = std::nullopt)
{
    CalendarEvent e;
    e.id = id(eventID);
    e.groupID = id(groupID);
    e.isGeneratedBusyBlock = busyBlock;
    if (source)
        e.sourceEventID = id(*source);
    return e;
}

} // namespace

TEST(SceneStateTest, StartsInTheWeekViewWithNothingSelected)
{
    const Date now(700000000);
    SceneState state(now);
    EXPECT_EQ(state.navigation(), NavigationItem::week);
    EXPECT_EQ(state.calendarNavigation(), NavigationItem::week);
    EXPECT_EQ(state.settingsSection(), SettingsSection::accounts);
    EXPECT_EQ(state.selectedDate(), now);
    EXPECT_FALSE(state.selectedEventID());
    EXPECT_FALSE(state.selectedEventAnchor());
    EXPECT_FALSE(state.editorPresentation());
    EXPECT_FALSE(state.pendingEventDraft());
    EXPECT_FALSE(state.revealMainWindow());
}

TEST(SceneStateTest, SelectNavigationRemembersTheCalendarViewAndClosesThePopover)
{
    SceneState state(Date(0));
    QSignalSpy navigation(&state, &SceneState::navigationChanged);
    QSignalSpy calendarNavigation(&state, &SceneState::calendarNavigationChanged);

    // Week to month to search: search is not a calendar view, so month stays remembered, and
    // calendarNavigationChanged fires only for the move to month.
    state.selectNavigation(NavigationItem::month);
    state.selectNavigation(NavigationItem::search);
    EXPECT_EQ(state.navigation(), NavigationItem::search);
    EXPECT_EQ(state.calendarNavigation(), NavigationItem::month);
    EXPECT_EQ(navigation.count(), 2);
    EXPECT_EQ(calendarNavigation.count(), 1);

    // The same section again notifies nobody but still closes an open popover; the editor stays.
    const QList<CalendarEvent> events {event(1, 10)};
    const EventPopoverAnchor anchor {id(1), EventPopoverAnchor::Surface::search()};
    state.selectEvent(anchor, events);
    state.presentNewEventEditor();
    ASSERT_TRUE(state.isEventDetailPresented(anchor));
    // Reselecting search emits nothing, yet it clears the selected event and its anchor while the
    // create editor stays open.
    state.selectNavigation(NavigationItem::search);
    EXPECT_EQ(navigation.count(), 2);
    EXPECT_FALSE(state.selectedEventID());
    EXPECT_FALSE(state.selectedEventAnchor());
    EXPECT_EQ(state.editorPresentation(), EditorPresentation::create());
}

TEST(SceneStateTest, SettersNotifyOnlyOnARealChange)
{
    SceneState state(Date(100));
    QSignalSpy date(&state, &SceneState::selectedDateChanged);
    QSignalSpy section(&state, &SceneState::settingsSectionChanged);
    QSignalSpy draft(&state, &SceneState::pendingEventDraftChanged);
    QSignalSpy editor(&state, &SceneState::editorPresentationChanged);

    // Each value equals the current one, so none of these setters emits.
    state.setSelectedDate(Date(100));
    state.setSettingsSection(SettingsSection::accounts);
    state.setPendingEventDraft(std::nullopt);
    EXPECT_EQ(date.count() + section.count() + draft.count(), 0);

    EventDraft d;
    d.title = QStringLiteral("A");
    state.setPendingEventDraft(d);
    state.setPendingEventDraft(d);
    EXPECT_EQ(draft.count(), 1);

    state.setEditorPresentation(EditorPresentation::edit(id(3)));
    state.setEditorPresentation(EditorPresentation::edit(id(3)));
    state.setEditorPresentation(EditorPresentation::edit(id(4)));
    // The repeated edit(3) is equal and silent, so only edit(3) and edit(4) count, giving two.
    EXPECT_EQ(editor.count(), 2);

    // The new-event command drops the pending draft before it opens the editor.
    state.presentNewEventEditor();
    EXPECT_FALSE(state.pendingEventDraft());
    EXPECT_EQ(state.editorPresentation(), EditorPresentation::create());
}

TEST(SceneStateTest, MoveSelectedDateStepsByMonthOrWeek)
{
    const CalendarContext tokyo = Fixtures::tokyo();
    const CalendarContext newYork = Fixtures::newYork();
    struct Case {
        const char *name;
        NavigationItem navigation;
        const CalendarContext *calendar;
        Date from;
        int value;
        Date expected;
    };
    // Month steps clamp the day and keep the time: Jan 31 + 1 gives Feb 28, and Mar 31 − 1 also
    // gives Feb 28, since 2025 is not a leap year. Week-based views step 7 days; Dec 30, 2024 + 1
    // gives Jan 6, 2025. The New York case crosses the March DST start but keeps 10:00 local time.
    const Case cases[] = {
        {"month clamps to the end of February", NavigationItem::month, &tokyo, at(tokyo, 2025, 1, 31, 14, 30), 1,
         at(tokyo, 2025, 2, 28, 14, 30)},
        {"month backwards", NavigationItem::month, &tokyo, at(tokyo, 2025, 3, 31, 9), -1, at(tokyo, 2025, 2, 28, 9)},
        {"week crosses the year", NavigationItem::week, &tokyo, at(tokyo, 2024, 12, 30, 8), 1,
         at(tokyo, 2025, 1, 6, 8)},
        {"search steps by weeks", NavigationItem::search, &tokyo, at(tokyo, 2025, 5, 1), 1, at(tokyo, 2025, 5, 8)},
        {"report steps by weeks", NavigationItem::report, &tokyo, at(tokyo, 2025, 5, 8), -1, at(tokyo, 2025, 5, 1)},
        {"week keeps the wall clock across daylight saving", NavigationItem::week, &newYork,
         at(newYork, 2025, 3, 5, 10), 1, at(newYork, 2025, 3, 12, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneState state(c.from);
        // The navigation is set first because it decides whether the step is a month or a week.
        state.selectNavigation(c.navigation);
        state.moveSelectedDate(c.value, *c.calendar);
        EXPECT_EQ(state.selectedDate(), c.expected);
    }
}

TEST(SceneStateTest, SelectEventResolvesBusyBlocksAndKeepsTheClickedAnchor)
{
    // The groups cover each resolution path. In group 10, block 2 points at event 1. In group 20,
    // block 3 points at a missing id. In group 30, block 5 points at block 6, and 7 is the only
    // ordinary event. Group 40 holds only block 8.
    const QList<CalendarEvent> events {
        event(1, 10),
        event(2, 10, true, 1),
        event(3, 20, true, 99),
        event(4, 20),
        event(5, 30, true, 6),
        event(6, 30, true),
        event(7, 30),
        event(8, 40, true),
    };
    struct Case {
        const char *name;
        int clicked;
        std::optional<int> selected;
    };
    const Case cases[] = {
        {"ordinary event", 1, 1},
        {"busy block prefers its source", 2, 1},
        {"missing source falls back to the group", 3, 4},
        {"a source that is a block is skipped for the group", 5, 7},
        {"a lone block stands for itself", 8, 8},
        {"unknown event selects nothing", 42, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneState state(Date(0));
        const EventPopoverAnchor anchor {id(c.clicked), EventPopoverAnchor::Surface::month(Date(86400))};
        state.selectEvent(anchor, events);
        EXPECT_EQ(state.selectedEventID(), c.selected ? std::optional<QUuid>(id(*c.selected)) : std::nullopt);
        // The clicked anchor is kept even when nothing resolves, as with id 42, but the popover
        // then reports not presented.
        EXPECT_EQ(state.selectedEventAnchor(), anchor);
        EXPECT_EQ(state.isEventDetailPresented(anchor), c.selected.has_value());
    }

    SceneState empty(Date(0));
    // With an empty event list nothing resolves, so no id is selected and no popover is shown.
    empty.selectEvent({id(1), EventPopoverAnchor::Surface::search()}, {});
    EXPECT_FALSE(empty.selectedEventID());
    EXPECT_FALSE(empty.isEventDetailPresented({id(1), EventPopoverAnchor::Surface::search()}));
}

TEST(SceneStateTest, PopoverOpensOnlyWhereTheEventWasClicked)
{
    const QList<CalendarEvent> events {event(1, 10)};
    const Date monday(86400 * 3);
    const Date tuesday(86400 * 4);
    // An anchor's identity includes the event, the surface kind, the day and the lane; each of the
    // other three differs from `first` in exactly one of these.
    const EventPopoverAnchor first {id(1), EventPopoverAnchor::Surface::weekTimed(monday, 0)};
    const EventPopoverAnchor second {id(1), EventPopoverAnchor::Surface::weekTimed(tuesday, 0)};
    const EventPopoverAnchor otherLane {id(1), EventPopoverAnchor::Surface::weekTimed(monday, 1)};
    const EventPopoverAnchor allDay {id(1), EventPopoverAnchor::Surface::weekAllDay(monday)};

    SceneState state(Date(0));
    state.setEventDetailPresented(first, true, events);
    EXPECT_TRUE(state.isEventDetailPresented(first));
    EXPECT_FALSE(state.isEventDetailPresented(second));
    EXPECT_FALSE(state.isEventDetailPresented(otherLane));
    EXPECT_FALSE(state.isEventDetailPresented(allDay));

    // The second chip is clicked; the first popover's late dismissal must not close it.
    state.setEventDetailPresented(second, true, events);
    // This dismissal names the old anchor, which no longer matches, so the popover for `second`
    // stays open.
    state.setEventDetailPresented(first, false, events);
    EXPECT_TRUE(state.isEventDetailPresented(second));

    // Dismissing the current anchor clears both the selected id and the anchor.
    state.setEventDetailPresented(second, false, events);
    EXPECT_FALSE(state.selectedEventID());
    EXPECT_FALSE(state.selectedEventAnchor());
}

TEST(SceneStateTypesTest, EnumsRoundTripTheirExactRawValues)
{
    for (NavigationItem item : allCases<NavigationItem>())
        EXPECT_EQ(enumFromText<NavigationItem>(enumText(item)), item);
    for (SettingsSection section : allCases<SettingsSection>())
        EXPECT_EQ(enumFromText<SettingsSection>(enumText(section)), section);
    EXPECT_EQ(allCases<NavigationItem>().front(), NavigationItem::week);
    EXPECT_EQ(allCases<SettingsSection>().back(), SettingsSection::riRaved);
    // Parsing is exact, so these differently cased texts give no value.
    EXPECT_FALSE(enumFromText<NavigationItem>(std::string_view("Week")));
    EXPECT_FALSE(enumFromText<SettingsSection>(std::string_view("meetingguides")));
}

TEST(SceneStateTypesTest, EditorPresentationIdentityAndAnchorEquality)
{
    const QUuid x = *UuidText::parse(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    // An edit presentation's id is "edit-" followed by the event's UUID in uppercase, without
    // braces.
    EXPECT_EQ(EditorPresentation::edit(x).id(), QStringLiteral("edit-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    EXPECT_EQ(EditorPresentation::create().id(), QStringLiteral("create"));
    EXPECT_NE(EditorPresentation::edit(x), EditorPresentation::create());
    EXPECT_NE(EditorPresentation::edit(x), EditorPresentation::edit(id(1)));

    using Surface = EventPopoverAnchor::Surface;
    const EventPopoverAnchor a {id(1), Surface::weekTimed(Date(5), 2)};
    EXPECT_EQ(a, (EventPopoverAnchor {id(1), Surface::weekTimed(Date(5), 2)}));
    // Equal anchors must hash equally so they can serve as keys.
    EXPECT_EQ(qHash(a), qHash(EventPopoverAnchor {id(1), Surface::weekTimed(Date(5), 2)}));
    EXPECT_NE(a, (EventPopoverAnchor {id(2), Surface::weekTimed(Date(5), 2)}));
    // Surfaces of different kinds differ even with the same date.
    EXPECT_NE(Surface::month(Date(5)), Surface::weekAllDay(Date(5)));
    EXPECT_NE(Surface::search(), Surface::month(Date(0)));
}
