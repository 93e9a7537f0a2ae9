#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AIScheduleEditorView;
class AppStore;
class EventEditorView;
class MeetingCaptureBar;
class MeetingController;
class MeetingGuideStore;
class MeetingSupportController;
class PersistenceMessageView;
class QAction;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class SceneState;
struct CalendarViewContext;
class SidebarView;

// Everything inside the main window while a workspace is shown: the toolbar, the persistence
// banner across the full width, and a split view with the sidebar and the detail area of the
// current section. It decides nothing about data: it switches the detail area by the navigation
// state and sends every action to the navigation state or the store.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    ContentView(AppStore &store, SceneState &sceneState, QWidget *parent = nullptr);
    // With the workspace's meeting controller: the meeting destination, history and page.
    ContentView(AppStore &store, SceneState &sceneState, MeetingController *meetings, QWidget *parent = nullptr);
    // With the calendar and clock that the calendar views, the sidebar's mini month and the editor
    // read (the user's, with the constructors above).
    ContentView(AppStore &store, SceneState &sceneState, MeetingController *meetings, const CalendarViewContext &calendar,
                QWidget *parent = nullptr);
    ~ContentView() override;

    QToolBar *toolbar() const { return m_toolbar; }
    SidebarView *sidebar() const { return m_sidebar; }
    PersistenceMessageView *banner() const { return m_banner; }
    // The widget currently shown in the detail column.
    QWidget *detailView() const { return m_detailView; }
    // The sheet of a new AI schedule while it is open.
    AIScheduleEditorView *aiScheduleEditor() const;
    // The event editor sheet while the navigation state presents one.
    EventEditorView *eventEditor() const;

    // The workspace's guide library and support controller, for the settings' guide pane.
    void setMeetingAssistance(MeetingGuideStore *guides, MeetingSupportController *assistant);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    void refreshToolbar();
    void refreshDetail();
    QWidget *makeDetailView();
    QWidget *makeEmptyState();
    void syncGoogleCalendars();
    void refreshWindowTitle();
    void presentAIScheduleEditor();
    void presentEventEditor();

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    QPointer<MeetingController> m_meetings;
    std::unique_ptr<CalendarViewContext> m_calendar;
    QPointer<MeetingGuideStore> m_guides;
    QPointer<MeetingSupportController> m_assistant;

    QToolBar *m_toolbar = nullptr;
    QAction *m_today = nullptr;
    QAction *m_previous = nullptr;
    QAction *m_next = nullptr;
    QAction *m_picker = nullptr;
    QToolButton *m_weekSegment = nullptr;
    QToolButton *m_monthSegment = nullptr;
    QAction *m_progress = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QAction *m_sync = nullptr;
    QAction *m_search = nullptr;
    QAction *m_create = nullptr;

    PersistenceMessageView *m_banner = nullptr;
    QSplitter *m_splitter = nullptr;
    SidebarView *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detailView;
    // The search page's field in the toolbar while the search page is shown.
    QPointer<QAction> m_searchFieldAction;
    QPointer<AIScheduleEditorView> m_aiScheduleEditor;
    QPointer<EventEditorView> m_eventEditor;
    MeetingCaptureBar *m_captureBar = nullptr;
    // What the detail view was built for, so that unrelated changes keep it.
    int m_detailKey = -1;
};
