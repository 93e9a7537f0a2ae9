/*
 * Keeps one main window's navigation and selection state and announces each change through its own
 * signal. Each setter goes through assignIfChanged, so an equal value stores nothing and emits
 * nothing. The compound actions (openSettings, selectNavigation, selectEvent,
 * setEventDetailPresented, presentNewEventEditor) are built only from those setters, so one action
 * can emit several signals in the order of its steps. The detail popover counts as open only while
 * both an event ID and an anchor are set.
 */
#include "Stores/SceneState.h"

#include "Stores/EventAccessPolicy.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/ObservedValue.h"

// Navigation, the calendar view and the settings pane start from the member defaults (week, week,
// accounts); only the day is supplied.
SceneState::SceneState(Date selectedDate, QObject *parent)
    : QObject(parent)
    , m_selectedDate(selectedDate)
{ }

SceneState::~SceneState() = default;

// With no action installed this does nothing.
void SceneState::reveal() const
{
    if (m_revealMainWindow)
        m_revealMainWindow();
}

void SceneState::openSettings(SettingsSection section)
{
    // The pane is set before the navigation changes, so observers of navigationChanged already see
    // the requested pane.
    setSettingsSection(section);
    selectNavigation(NavigationItem::settings);
    // Revealed last, so the window comes forward already showing settings.
    reveal();
}

void SceneState::setNavigation(NavigationItem item)
{
    // assignIfChanged reports false when the value is equal, and then no signal is sent.
    if (!assignIfChanged(m_navigation, item))
        return;
    emit navigationChanged();
}

void SceneState::setCalendarNavigation(NavigationItem item)
{
    if (!assignIfChanged(m_calendarNavigation, item))
        return;
    emit calendarNavigationChanged();
}

void SceneState::setSettingsSection(SettingsSection section)
{
    if (!assignIfChanged(m_settingsSection, section))
        return;
    emit settingsSectionChanged();
}

void SceneState::setSelectedDate(Date date)
{
    if (!assignIfChanged(m_selectedDate, date))
        return;
    emit selectedDateChanged();
}

void SceneState::setSelectedEventID(std::optional<QUuid> id)
{
    if (!assignIfChanged(m_selectedEventID, id))
        return;
    emit selectedEventIDChanged();
}

void SceneState::setSelectedEventAnchor(std::optional<EventPopoverAnchor> anchor)
{
    if (!assignIfChanged(m_selectedEventAnchor, anchor))
        return;
    emit selectedEventAnchorChanged();
}

void SceneState::setEditorPresentation(std::optional<EditorPresentation> presentation)
{
    if (!assignIfChanged(m_editorPresentation, presentation))
        return;
    emit editorPresentationChanged();
}

void SceneState::setPendingEventDraft(std::optional<EventDraft> draft)
{
    if (!assignIfChanged(m_pendingEventDraft, std::move(draft)))
        return;
    emit pendingEventDraftChanged();
}

void SceneState::selectNavigation(NavigationItem item)
{
    setNavigation(item);
    // Only calendar views are remembered: month followed by search leaves calendarNavigation at
    // month.
    if (item == NavigationItem::week || item == NavigationItem::month)
        setCalendarNavigation(item);
    // Clearing both the ID and the anchor closes the popover; the editor fields are left alone.
    setSelectedEventID(std::nullopt);
    setSelectedEventAnchor(std::nullopt);
}

void SceneState::moveSelectedDate(int value, const CalendarContext &calendar)
{
    // In month, value -1 moves one month back; in any other section, value 2 moves 14 days ahead.
    const std::optional<Date> moved = m_navigation == NavigationItem::month
        ? CalendarMath::addingMonths(m_selectedDate, value, calendar)
        : CalendarMath::addingDays(m_selectedDate, 7 * value, calendar);
    // When CalendarMath returns no date, the selection stays where it was and no signal is sent.
    if (moved)
        setSelectedDate(*moved);
}

void SceneState::selectEvent(const EventPopoverAnchor &anchor, const QList<CalendarEvent> &events)
{
    // The selected ID is the resolved event's ID, which can differ from anchor.eventID; when
    // nothing resolves, the ID is cleared but the anchor is still stored, so
    // isEventDetailPresented stays false.
    const std::optional<CalendarEvent> resolved = EventAccessPolicy::detailEvent(anchor.eventID, events);
    setSelectedEventID(resolved ? std::optional<QUuid>(resolved->id) : std::nullopt);
    setSelectedEventAnchor(anchor);
}

bool SceneState::isEventDetailPresented(const EventPopoverAnchor &anchor) const
{
    // Anchor equality covers the event ID and the surface, so the same event on another day or
    // lane does not count.
    return m_selectedEventID.has_value() && m_selectedEventAnchor == anchor;
}

void SceneState::setEventDetailPresented(const EventPopoverAnchor &anchor, bool presented,
                                         const QList<CalendarEvent> &events)
{
    if (presented) {
        selectEvent(anchor, events);
        return;
    }
    // Example: with A open, clicking B first selects B; when A's false arrives afterwards, the
    // anchor no longer matches and B stays open.
    if (!isEventDetailPresented(anchor))
        return;
    setSelectedEventID(std::nullopt);
    setSelectedEventAnchor(std::nullopt);
}

void SceneState::presentNewEventEditor()
{
    // Clearing the draft first means the create editor opens on its default draft;
    // pendingEventDraftChanged is sent before editorPresentationChanged.
    setPendingEventDraft(std::nullopt);
    setEditorPresentation(EditorPresentation::create());
}
