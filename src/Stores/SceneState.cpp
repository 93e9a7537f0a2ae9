#include "Stores/SceneState.h"

#include "Stores/EventAccessPolicy.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"

SceneState::SceneState(Date selectedDate, QObject *parent)
    : QObject(parent)
    , m_selectedDate(selectedDate)
{ }

SceneState::~SceneState() = default;

void SceneState::reveal() const
{
    if (m_revealMainWindow)
        m_revealMainWindow();
}

void SceneState::setNavigation(NavigationItem item)
{
    if (m_navigation == item)
        return;
    m_navigation = item;
    emit navigationChanged();
}

void SceneState::setCalendarNavigation(NavigationItem item)
{
    if (m_calendarNavigation == item)
        return;
    m_calendarNavigation = item;
    emit calendarNavigationChanged();
}

void SceneState::setSettingsSection(SettingsSection section)
{
    if (m_settingsSection == section)
        return;
    m_settingsSection = section;
    emit settingsSectionChanged();
}

void SceneState::setSelectedDate(Date date)
{
    if (m_selectedDate == date)
        return;
    m_selectedDate = date;
    emit selectedDateChanged();
}

void SceneState::setSelectedEventID(std::optional<QUuid> id)
{
    if (m_selectedEventID == id)
        return;
    m_selectedEventID = id;
    emit selectedEventIDChanged();
}

void SceneState::setSelectedEventAnchor(std::optional<EventPopoverAnchor> anchor)
{
    if (m_selectedEventAnchor == anchor)
        return;
    m_selectedEventAnchor = anchor;
    emit selectedEventAnchorChanged();
}

void SceneState::setEditorPresentation(std::optional<EditorPresentation> presentation)
{
    if (m_editorPresentation == presentation)
        return;
    m_editorPresentation = presentation;
    emit editorPresentationChanged();
}

void SceneState::setPendingEventDraft(std::optional<EventDraft> draft)
{
    if (m_pendingEventDraft == draft)
        return;
    m_pendingEventDraft = std::move(draft);
    emit pendingEventDraftChanged();
}

void SceneState::selectNavigation(NavigationItem item)
{
    setNavigation(item);
    if (item == NavigationItem::week || item == NavigationItem::month)
        setCalendarNavigation(item);
    setSelectedEventID(std::nullopt);
    setSelectedEventAnchor(std::nullopt);
}

void SceneState::moveSelectedDate(int value, const CalendarContext &calendar)
{
    const std::optional<Date> moved = m_navigation == NavigationItem::month
        ? CalendarMath::addingMonths(m_selectedDate, value, calendar)
        : CalendarMath::addingDays(m_selectedDate, 7 * value, calendar);
    if (moved)
        setSelectedDate(*moved);
}

void SceneState::selectEvent(const EventPopoverAnchor &anchor, const QList<CalendarEvent> &events)
{
    const std::optional<CalendarEvent> resolved = EventAccessPolicy::detailEvent(anchor.eventID, events);
    setSelectedEventID(resolved ? std::optional<QUuid>(resolved->id) : std::nullopt);
    setSelectedEventAnchor(anchor);
}

bool SceneState::isEventDetailPresented(const EventPopoverAnchor &anchor) const
{
    return m_selectedEventID.has_value() && m_selectedEventAnchor == anchor;
}

void SceneState::setEventDetailPresented(const EventPopoverAnchor &anchor, bool presented,
                                         const QList<CalendarEvent> &events)
{
    if (presented) {
        selectEvent(anchor, events);
        return;
    }
    if (!isEventDetailPresented(anchor))
        return;
    setSelectedEventID(std::nullopt);
    setSelectedEventAnchor(std::nullopt);
}

void SceneState::presentNewEventEditor()
{
    setPendingEventDraft(std::nullopt);
    setEditorPresentation(EditorPresentation::create());
}
