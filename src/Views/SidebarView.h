#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AppStore;
class MiniMonthView;
class QScrollArea;
class QVBoxLayout;
class SceneState;
class SidebarButton;

// The leading column of the main window: the destinations, the list that belongs to the current
// section (settings panes, meeting history, or the mini month with the calendars grouped by
// account) and the settings destination. It owns no state: everything comes from the navigation
// state and the store, and every click is one call into one of them.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    SidebarView(AppStore &store, SceneState &sceneState, QWidget *parent = nullptr);
    ~SidebarView() override;

    // The mini month calendar above the calendar list. One view lives as long as the sidebar and
    // moves into each rebuilt section, so it is shown only in the calendar sections.
    MiniMonthView *miniMonth() const { return m_miniMonth; }

private:
    void refreshDestinations();
    void rebuildSection();
    void addSettingsList(QVBoxLayout *layout);
    void addCalendarList(QVBoxLayout *layout);
    void toggleCalendar(const QUuid &id);

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QList<SidebarButton *> m_destinations;
    SidebarButton *m_settingsDestination = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    MiniMonthView *m_miniMonth = nullptr;
};
