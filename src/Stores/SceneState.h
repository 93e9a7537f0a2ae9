#pragma once

#include "Models/CalendarEvent.h"
#include "Models/EventDraft.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

struct CalendarContext;

// The navigation and selection state of one workspace's main window: section, settings pane,
// selected day, the event whose detail popover is open and where it hangs, and the event editor.
// Holds nothing persistent; a new workspace gets a new one. Main thread only.
//
// Every setter stores and notifies only when the value really changes.
class SceneState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(NavigationItem navigation READ navigation NOTIFY navigationChanged)
    Q_PROPERTY(NavigationItem calendarNavigation READ calendarNavigation NOTIFY calendarNavigationChanged)
    Q_PROPERTY(SettingsSection settingsSection READ settingsSection WRITE setSettingsSection NOTIFY
                   settingsSectionChanged)
    Q_PROPERTY(Date selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(std::optional<QUuid> selectedEventID READ selectedEventID WRITE setSelectedEventID NOTIFY
                   selectedEventIDChanged)
    Q_PROPERTY(std::optional<EventPopoverAnchor> selectedEventAnchor READ selectedEventAnchor WRITE
                   setSelectedEventAnchor NOTIFY selectedEventAnchorChanged)
    Q_PROPERTY(std::optional<EditorPresentation> editorPresentation READ editorPresentation WRITE
                   setEditorPresentation NOTIFY editorPresentationChanged)
    Q_PROPERTY(std::optional<EventDraft> pendingEventDraft READ pendingEventDraft WRITE setPendingEventDraft
                   NOTIFY pendingEventDraftChanged)

public:
    explicit SceneState(Date selectedDate, QObject *parent = nullptr);
    ~SceneState() override;

    NavigationItem navigation() const { return m_navigation; }
    // week or month: the calendar view used last, which every way back to the calendar opens.
    NavigationItem calendarNavigation() const { return m_calendarNavigation; }
    SettingsSection settingsSection() const { return m_settingsSection; }
    Date selectedDate() const { return m_selectedDate; }
    const std::optional<QUuid> &selectedEventID() const { return m_selectedEventID; }
    const std::optional<EventPopoverAnchor> &selectedEventAnchor() const { return m_selectedEventAnchor; }
    const std::optional<EditorPresentation> &editorPresentation() const { return m_editorPresentation; }
    // The draft a create editor starts from; none means the editor's default draft.
    const std::optional<EventDraft> &pendingEventDraft() const { return m_pendingEventDraft; }

    // Brings the main window forward; installed by the window root, not observed.
    const std::function<void()> &revealMainWindow() const { return m_revealMainWindow; }
    void setRevealMainWindow(std::function<void()> action) { m_revealMainWindow = std::move(action); }
    // Calls the reveal action when one is installed.
    void reveal() const;
    // Shows the settings page on the section and brings the main window forward.
    void openSettings(SettingsSection section);

    void setSettingsSection(SettingsSection section);
    void setSelectedDate(Date date);
    void setSelectedEventID(std::optional<QUuid> id);
    void setSelectedEventAnchor(std::optional<EventPopoverAnchor> anchor);
    void setEditorPresentation(std::optional<EditorPresentation> presentation);
    void setPendingEventDraft(std::optional<EventDraft> draft);

    // Switches the section (week and month are also remembered as the calendar view) and closes an
    // open detail popover. An open editor stays open.
    void selectNavigation(NavigationItem item);
    // Moves the selected date by months in the month section and by weeks everywhere else,
    // keeping the time of day.
    void moveSelectedDate(int value, const CalendarContext &calendar);
    // Opens the detail popover at the anchor, for the event that stands for the clicked one.
    void selectEvent(const EventPopoverAnchor &anchor, const QList<CalendarEvent> &events);
    // Whether the popover is open at exactly this anchor.
    bool isEventDetailPresented(const EventPopoverAnchor &anchor) const;
    // The popover's presentation binding: true selects, false closes it, but only while it is still
    // open at this anchor, so one popover's dismissal never clears another's fresh selection.
    void setEventDetailPresented(const EventPopoverAnchor &anchor, bool presented, const QList<CalendarEvent> &events);
    // Opens the editor for a new event with its default draft, dropping a pending draft.
    void presentNewEventEditor();

signals:
    void navigationChanged();
    void calendarNavigationChanged();
    void settingsSectionChanged();
    void selectedDateChanged();
    void selectedEventIDChanged();
    void selectedEventAnchorChanged();
    void editorPresentationChanged();
    void pendingEventDraftChanged();

private:
    void setNavigation(NavigationItem item);
    void setCalendarNavigation(NavigationItem item);

    NavigationItem m_navigation = NavigationItem::week;
    NavigationItem m_calendarNavigation = NavigationItem::week;
    SettingsSection m_settingsSection = SettingsSection::accounts;
    std::function<void()> m_revealMainWindow;
    Date m_selectedDate;
    std::optional<QUuid> m_selectedEventID;
    std::optional<EventPopoverAnchor> m_selectedEventAnchor;
    std::optional<EditorPresentation> m_editorPresentation;
    std::optional<EventDraft> m_pendingEventDraft;
};
