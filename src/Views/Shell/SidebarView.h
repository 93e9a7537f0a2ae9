#pragma once

#include "Views/Shell/SidebarModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppStore;
class MeetingController;
class MiniMonthView;
class QScrollArea;
class QVBoxLayout;
struct CalendarViewContext;
class SceneState;
class SidebarButton;

// The leading column of the main window: the destinations, the list that belongs to the current
// section (settings panes, meeting history, or the mini month with the calendars grouped by
// account) and the settings destination. It owns no state: everything comes from the navigation
// state and the store, and every click is one call into one of them.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    // meetings may be null (a workspace without meeting notes): the meeting destination then only
    // switches the section.
    SidebarView(AppStore &store, SceneState &sceneState, MeetingController *meetings = nullptr,
                QWidget *parent = nullptr);
    // With the calendar the mini month reads (the user's, above).
    SidebarView(AppStore &store, SceneState &sceneState, MeetingController *meetings,
                const CalendarViewContext &calendar, QWidget *parent = nullptr);
    ~SidebarView() override;

    // The mini month calendar above the calendar list. One view lives as long as the sidebar and
    // moves into each rebuilt section, so it is shown only in the calendar sections.
    MiniMonthView *miniMonth() const { return m_miniMonth; }

    // At least 200 wide, and as wide as the section's content needs (a mini month whose numbers
    // read "13日" takes more).
    QSize minimumSizeHint() const override;

private:
    void refreshDestinations();
    void rebuildSection();
    void addSettingsList(QVBoxLayout *layout);
    void addCalendarList(QVBoxLayout *layout);
    void addMeetingHistory(QVBoxLayout *layout);
    // Rebuilds the meeting history only when what it shows changed (records change with every
    // transcript result).
    void refreshMeetingHistory();
    bool isCapturing() const;
    void toggleCalendar(const QUuid &id);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QPointer<MeetingController> m_meetings;
    // What the meeting history was last built from.
    std::optional<SidebarModel::MeetingHistory> m_shownHistory;
    QList<SidebarButton *> m_destinations;
    SidebarButton *m_settingsDestination = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    MiniMonthView *m_miniMonth = nullptr;
};
