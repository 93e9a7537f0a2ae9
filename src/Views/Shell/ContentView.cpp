/*
 * Builds the window's main content: a toolbar, a persistence banner, and a splitter with the
 * sidebar on the left and a detail column on the right. The scene state drives most of it. A
 * navigation change refreshes the toolbar from a ToolbarModel and swaps the detail view. An
 * editor-presentation change opens or replaces the event editor sheet. Store changes for
 * calendars, loading, syncing and accounts refresh the part that depends on each. The detail view
 * is rebuilt only when its navigation item or calendar state changes; a search page lends its
 * field to the toolbar while it is shown. The window title follows the detail view's title.
 */
#include "Views/Shell/ContentView.h"

#include "AI/RIRavedStore.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/CalendarContext.h"
#include "Support/Theme.h"
#include "Views/AISchedules/AIScheduleEditorView.h"
#include "Views/Calendar/MonthCalendarView.h"
#include "Views/Calendar/WeekCalendarView.h"
#include "Views/EventSheets/CalendarViewContext.h"
#include "Views/EventSheets/EventEditorView.h"
#include "Views/Meeting/MeetingCaptureBar.h"
#include "Views/Meeting/MeetingView.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/PersistenceMessageView.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Parts/ViewEnvironment.h"
#include "Views/Report/TimeReportView.h"
#include "Views/Search/SearchView.h"
#include "Views/Settings/WorkspaceSettingsView.h"
#include "Views/Shell/SidebarView.h"
#include "Views/Shell/ToolbarModel.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <QCoroTask>

namespace {

// The sidebar's starting width in the splitter and its hard cap.
constexpr int kSidebarIdealWidth = 224;
constexpr int kSidebarMaximumWidth = 280;

// One spacer on each side of the view picker keeps it centred between the date buttons and the
// actions.
QWidget *expandingSpacer(QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

// Centred, wrapping label used for the empty calendar state.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    QLabel *label = PaneStyle::plainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// With no meeting controller there is no capture bar, and the meetings section shows an empty
// pane.
ContentView::ContentView(AppStore &store, SceneState &sceneState, QWidget *parent)
    : ContentView(store, sceneState, static_cast<MeetingController *>(nullptr), parent)
{
}

// The calendar context is derived from the meeting controller, which may be null.
ContentView::ContentView(AppStore &store, SceneState &sceneState, MeetingController *meetings, QWidget *parent)
    : ContentView(store, sceneState, meetings, CalendarViewContext::system(meetings), parent)
{
}

ContentView::ContentView(AppStore &store, SceneState &sceneState, MeetingController *meetings,
                         const CalendarViewContext &calendar, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_meetings(meetings)
    , m_calendar(std::make_unique<CalendarViewContext>(calendar))
{
    setObjectName(QStringLiteral("content"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar is built before any refresh because refreshToolbar reads every action it
    // creates.
    buildToolbar();
    layout->addWidget(m_toolbar);

    m_banner = new PersistenceMessageView(store, this);
    layout->addWidget(m_banner);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // The sidebar, the calendar pages and the editors all get the same calendar context owned by
    // this view.
    m_sidebar = new SidebarView(store, sceneState, meetings, *m_calendar, m_splitter);
    // The sidebar's minimum width is its own: 200, or what its section needs.
    m_sidebar->setMaximumWidth(kSidebarMaximumWidth);
    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    // The capture bar exists only when there is a meeting controller. It sits below the detail
    // view, which refreshDetail always inserts at index 0.
    if (meetings) {
        // Along the foot of the detail column while live transcription is not idle.
        m_captureBar = new MeetingCaptureBar(*meetings, m_detail);
        m_detailLayout->addWidget(m_captureBar);
        // Runs once now so the bar starts with the right visibility, then again on each
        // capture-state change.
        const auto showBar = [this] {
            if (m_meetings && m_captureBar)
                m_captureBar->setVisible(m_meetings->captureState() != MeetingCaptureState::idle);
        };
        connect(meetings, &MeetingController::captureStateChanged, this, showBar);
        showBar();
    }
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // Only the detail column grows when the window is resized. setSizes weighs 224 against 1000
    // and scales that pair to the real width, so the sidebar starts at 224 only when the splitter
    // is about 1224 wide. The maximum width of 280 caps it at any width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarIdealWidth, 1000});
    layout->addWidget(m_splitter, 1);

    // A navigation change updates both the toolbar and the detail view. A calendar or loading
    // change can only alter the detail view's calendar state, and a sync or account change only
    // the toolbar.
    connect(&sceneState, &SceneState::editorPresentationChanged, this, &ContentView::presentEventEditor);
    connect(&sceneState, &SceneState::navigationChanged, this, [this] {
        refreshToolbar();
        refreshDetail();
    });
    connect(&store, &AppStore::calendarsChanged, this, &ContentView::refreshDetail);
    connect(&store, &AppStore::hasTriedLoadingChanged, this, &ContentView::refreshDetail);
    connect(&store, &AppStore::isSyncingChanged, this, &ContentView::refreshToolbar);
    connect(&store, &AppStore::accountsChanged, this, &ContentView::refreshToolbar);

    // The initial refreshes fill both areas before any signal arrives.
    refreshToolbar();
    refreshDetail();
}

ContentView::~ContentView() = default;

AIScheduleEditorView *ContentView::aiScheduleEditor() const
{
    return m_aiScheduleEditor;
}

void ContentView::buildToolbar()
{
    m_toolbar = new QToolBar(QStringLiteral("ツールバー"), this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setIconSize(QSize(16, 16));

    m_today = m_toolbar->addAction(QStringLiteral("今日"));
    m_today->setObjectName(QStringLiteral("today"));
    m_today->setToolTip(QStringLiteral("今日へ移動"));
    // The sidebar and calendar pages follow the selected date through the scene state.
    connect(m_today, &QAction::triggered, this, [this] {
        if (m_sceneState)
            m_sceneState->setSelectedDate(Date::now());
    });
    m_previous = m_toolbar->addAction(SymbolIcon::make(QStringLiteral("chevron.left")), QStringLiteral("前へ"));
    m_previous->setObjectName(QStringLiteral("previous"));
    // The scene state decides how far one step back or forward moves, given the current calendar
    // context.
    connect(m_previous, &QAction::triggered, this, [this] {
        if (m_sceneState)
            m_sceneState->moveSelectedDate(-1, CalendarContext::current());
    });
    m_next = m_toolbar->addAction(SymbolIcon::make(QStringLiteral("chevron.right")), QStringLiteral("次へ"));
    m_next->setObjectName(QStringLiteral("next"));
    connect(m_next, &QAction::triggered, this, [this] {
        if (m_sceneState)
            m_sceneState->moveSelectedDate(1, CalendarContext::current());
    });

    m_toolbar->addWidget(expandingSpacer(m_toolbar));

    // The view picker: two segments that write through selectNavigation, so the choice is also
    // remembered as the calendar view and closes an open popover.
    auto *picker = new QWidget(m_toolbar);
    picker->setObjectName(QStringLiteral("viewPicker"));
    picker->setAccessibleName(QStringLiteral("表示"));
    picker->setFixedWidth(140);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto *segments = new QButtonGroup(picker);
    segments->setExclusive(true);
    // Segments react to clicked, not toggled. refreshToolbar's setChecked emits only toggled, so
    // setting the check state from navigation never selects a navigation again. The exclusive
    // group keeps at most one segment checked.
    const auto addSegment = [&](const QString &title, NavigationItem item) {
        auto *segment = new QToolButton(picker);
        segment->setText(title);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addButton(segment);
        pickerLayout->addWidget(segment);
        connect(segment, &QToolButton::clicked, this, [this, item] {
            if (m_sceneState)
                m_sceneState->selectNavigation(item);
        });
        return segment;
    };
    m_weekSegment = addSegment(QStringLiteral("週"), NavigationItem::week);
    m_weekSegment->setObjectName(QStringLiteral("weekSegment"));
    m_monthSegment = addSegment(QStringLiteral("月"), NavigationItem::month);
    m_monthSegment->setObjectName(QStringLiteral("monthSegment"));
    // A widget added to a toolbar is shown and hidden through the QAction returned here, not
    // through the widget.
    m_picker = m_toolbar->addWidget(picker);

    m_toolbar->addWidget(expandingSpacer(m_toolbar));

    m_progressBar = new QProgressBar(m_toolbar);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(48, 8);
    m_progressBar->setAccessibleName(QStringLiteral("Googleカレンダーを同期中"));
    // m_progress is the action that controls the progress bar's visibility.
    m_progress = m_toolbar->addWidget(m_progressBar);

    m_sync = m_toolbar->addAction(SymbolIcon::make(QStringLiteral("arrow.clockwise")),
                                  QStringLiteral("Googleカレンダーを更新"));
    m_sync->setObjectName(QStringLiteral("sync"));
    m_sync->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_sync->setShortcutContext(Qt::WindowShortcut);
    connect(m_sync, &QAction::triggered, this, &ContentView::syncGoogleCalendars);

    m_search = m_toolbar->addAction(SymbolIcon::make(QStringLiteral("magnifyingglass")), QStringLiteral("検索"));
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setToolTip(QStringLiteral("予定やタスクを検索"));
    connect(m_search, &QAction::triggered, this, [this] {
        if (m_sceneState)
            m_sceneState->selectNavigation(NavigationItem::search);
    });

    auto *createButton = new QToolButton(m_toolbar);
    createButton->setObjectName(QStringLiteral("create"));
    createButton->setIcon(SymbolIcon::make(QStringLiteral("plus")));
    createButton->setText(QStringLiteral("新しい予定"));
    createButton->setAccessibleName(QStringLiteral("新しい予定"));
    createButton->setToolTip(QStringLiteral("予定・タスク・AI Scheduleを作成"));
    // InstantPopup opens the menu on any click on the button, since the button has no action of
    // its own.
    createButton->setPopupMode(QToolButton::InstantPopup);
    auto *createMenu = new QMenu(createButton);
    QAction *newEvent = createMenu->addAction(QStringLiteral("予定・タスク"));
    newEvent->setObjectName(QStringLiteral("newEvent"));
    connect(newEvent, &QAction::triggered, this, [this] {
        // The editor opens with its default draft for the selected day, also when a draft from an
        // earlier drag was still pending.
        if (m_sceneState)
            m_sceneState->presentNewEventEditor();
    });
    QAction *newAISchedule = createMenu->addAction(QStringLiteral("AI Schedule"));
    newAISchedule->setObjectName(QStringLiteral("newAISchedule"));
    // Also reachable only while the create button is shown, which the toolbar model decides.
    connect(newAISchedule, &QAction::triggered, this, &ContentView::presentAIScheduleEditor);
    createButton->setMenu(createMenu);
    m_create = m_toolbar->addWidget(createButton);
}

void ContentView::refreshToolbar()
{
    if (!m_sceneState || !m_store)
        return;
    // The model turns the navigation item, the sync state and the accounts into visibility,
    // enablement and help texts. This method only copies them onto the widgets.
    const NavigationItem navigation = m_sceneState->navigation();
    const ToolbarModel model = ToolbarModel::make(navigation, m_store->isSyncing(),
                                                  m_store->hasGoogleAccountService(), m_store->accounts());
    m_today->setVisible(model.showsDateNavigation);
    m_previous->setVisible(model.showsDateNavigation);
    m_next->setVisible(model.showsDateNavigation);
    m_previous->setToolTip(model.previousHelp);
    m_next->setToolTip(model.nextHelp);
    m_picker->setVisible(model.showsViewPicker);
    m_weekSegment->setChecked(navigation == NavigationItem::week);
    m_monthSegment->setChecked(navigation == NavigationItem::month);
    // The spinner shows only when the actions are shown and the model reports a sync in progress.
    m_progress->setVisible(model.showsActions && model.showsProgress);
    m_sync->setVisible(model.showsActions);
    m_sync->setEnabled(model.showsActions && model.isSyncEnabled);
    m_sync->setToolTip(model.syncHelp);
    // The accessible name belongs to the toolbar's button for the action, which only exists once
    // the action has been added.
    if (QWidget *button = m_toolbar->widgetForAction(m_sync))
        button->setAccessibleName(model.syncAccessibleName);
    m_search->setVisible(model.showsActions);
    m_create->setVisible(model.showsActions);
}

void ContentView::syncGoogleCalendars()
{
    // The button is disabled while a sync runs, so the shortcut cannot start a second one either.
    if (!m_store || !m_sync->isEnabled())
        return;
    // The empty callback only starts the coroutine task. With this view as context, completion
    // after the view is gone calls nothing.
    QCoro::connect(m_store->syncAllGoogleAccounts(), this, [] { });
}

EventEditorView *ContentView::eventEditor() const
{
    return m_eventEditor;
}

void ContentView::presentEventEditor()
{
    if (!m_sceneState || !m_store)
        return;
    // One sheet per presentation: another presentation replaces it, none takes it away.
    const std::optional<EditorPresentation> presentation = m_sceneState->editorPresentation();
    // An open sheet survives only while the scene state still presents the same thing. If sheet A
    // is open and B is presented, A is retired and B opens. If A is presented again, A stays. If
    // nothing is presented, A is retired and nothing opens.
    if (m_eventEditor && (!presentation || m_eventEditor->presentation() != *presentation)) {
        m_eventEditor->retire();
        m_eventEditor = nullptr;
    }
    if (!presentation || m_eventEditor)
        return;
    // The sheet is parented to the top-level window rather than to this view.
    m_eventEditor = new EventEditorView(*m_store, *m_sceneState, *presentation, *m_calendar, window());
    m_eventEditor->open();
}

void ContentView::presentAIScheduleEditor()
{
    const ViewEnvironment *environment = ViewEnvironment::of(this);
    // Returns when no cloud store is available or an AI Schedule editor is already open.
    if (!environment || !environment->cloud || !m_sceneState || m_aiScheduleEditor)
        return;
    RIRavedStore &cloud = *environment->cloud;
    // The draft gets a fresh ID and is proposed from the selected date, the current time and the
    // calendar context.
    AISchedule draft = ToolbarModel::proposedAISchedule(QUuid::createUuid(), m_sceneState->selectedDate(), Date::now(),
                                                        CalendarContext::current());
    m_aiScheduleEditor = new AIScheduleEditorView(&cloud, m_sceneState, std::move(draft),
                                                  AIScheduleEditorForm::cloudSave(cloud), this);
    // Closing the sheet, by the editor or the window, drops the draft.
    connect(m_aiScheduleEditor, &QDialog::finished, m_aiScheduleEditor, &QObject::deleteLater);
    m_aiScheduleEditor->open();
}

void ContentView::refreshDetail()
{
    if (!m_sceneState || !m_store)
        return;
    // Only the week and month sections depend on calendars; every other section is always in the
    // shown state.
    const NavigationItem navigation = m_sceneState->navigation();
    const bool isCalendar = navigation == NavigationItem::week || navigation == NavigationItem::month;
    // Before the calendar has been read, no calendars does not mean there are none: the calendar
    // sections stay blank rather than tell the user so.
    enum class CalendarState { shown, notRead, none };
    CalendarState state = CalendarState::shown;
    if (isCalendar && m_store->calendars().isEmpty())
        state = m_store->hasTriedLoading() ? CalendarState::none : CalendarState::notRead;
    // There are three states, so each navigation/state pair gets its own key. For example,
    // navigation value 1 with notRead (1) gives 1*3+1 = 4, and no other pair can reach 4.
    const int key = static_cast<int>(navigation) * 3 + static_cast<int>(state);
    // An unchanged key keeps the current view, so a calendar change that leaves calendars
    // non-empty does not rebuild a calendar page.
    if (key == m_detailKey && m_detailView)
        return;
    m_detailKey = key;
    // The search field of the old search page leaves the toolbar with it.
    delete m_searchFieldAction.data();
    if (m_detailView) {
        m_detailLayout->removeWidget(m_detailView);
        // The old view may hold the button whose click led here.
        m_detailView->deleteLater();
    }
    if (state == CalendarState::none) {
        m_detailView = makeEmptyState();
    } else if (state == CalendarState::notRead) {
        m_detailView = new QWidget(m_detail);
        m_detailView->setObjectName(QStringLiteral("calendarNotRead"));
    } else {
        m_detailView = makeDetailView();
    }
    // Above the capture bar.
    m_detailLayout->insertWidget(0, m_detailView, 1);
    // The search field is placed just before the search button, then shown and focused so typing
    // can start at once.
    if (auto *search = qobject_cast<SearchView *>(m_detailView.data())) {
        auto *action = new QWidgetAction(this);
        action->setObjectName(QStringLiteral("searchFieldAction"));
        action->setDefaultWidget(search->searchField());
        // The page keeps its field hidden until it is placed here.
        action->setVisible(true);
        m_toolbar->insertAction(m_search, action);
        m_searchFieldAction = action;
        search->searchField()->show();
        search->searchField()->setFocus();
    }
    // The old view's connection goes away with that view. The title is then read from the new one
    // at once.
    connect(m_detailView, &QWidget::windowTitleChanged, this, &ContentView::refreshWindowTitle);
    refreshWindowTitle();
}

void ContentView::refreshWindowTitle()
{
    // The window is titled after what the detail area shows (the week, the month, "検索", ...).
    const QString title = m_detailView ? m_detailView->windowTitle() : QString();
    // An empty detail title falls back to the application name.
    window()->setWindowTitle(title.isEmpty() ? QStringLiteral("Sorvel") : title);
}

void ContentView::showEvent(QShowEvent *event)
{
    // The view may not yet be inside its final window while it is being built, so the title is set
    // again once it is shown.
    QWidget::showEvent(event);
    refreshWindowTitle();
}

// Both objects are kept for settings pages built later, and passed straight to a settings page
// already on screen.
void ContentView::setMeetingAssistance(MeetingGuideStore *guides, MeetingSupportController *assistant)
{
    m_guides = guides;
    m_assistant = assistant;
    if (auto *settings = qobject_cast<WorkspaceSettingsView *>(m_detailView))
        settings->setMeetingAssistance(guides, assistant);
    if (qobject_cast<MeetingView *>(m_detailView)) {
        // The meetings page shows the in-meeting support only with both.
        m_detailKey = -1;
        refreshDetail();
    }
}

QWidget *ContentView::makeDetailView()
{
    // Each call builds a new page; refreshDetail has already decided that a rebuild is needed.
    switch (m_sceneState->navigation()) {
    case NavigationItem::settings: {
        auto *settings = new WorkspaceSettingsView(*m_store, *m_sceneState, m_detail);
        // A new settings page gets the current guide and meeting objects before it is returned.
        settings->setMeetingAssistance(m_guides, m_assistant);
        settings->setMeetings(m_meetings);
        return settings;
    }
    case NavigationItem::report:
        return new TimeReportView(*m_store, *m_sceneState, m_detail);
    case NavigationItem::week:
        return new WeekCalendarView(*m_store, *m_sceneState, *m_calendar, m_detail);
    case NavigationItem::month:
        return new MonthCalendarView(*m_store, *m_sceneState, *m_calendar, m_detail);
    case NavigationItem::search:
        // A new page each time: the query starts empty.
        return new SearchView(*m_store, *m_sceneState, *m_calendar, 10'000, m_detail);
    case NavigationItem::meetings:
        // With no meeting controller, the switch breaks out to the empty pane below.
        if (m_meetings)
            return new MeetingView(*m_meetings, m_guides, m_assistant, {}, m_detail);
        break;
    }
    // A workspace without meeting notes shows an empty pane in their section.
    auto *pane = new QWidget(m_detail);
    pane->setObjectName(QStringLiteral("emptyPane"));
    return pane;
}

QWidget *ContentView::makeEmptyState()
{
    // Shown only when calendars have been read and none exist, in the week or month section.
    auto *view = new QWidget(m_detail);
    view->setObjectName(QStringLiteral("emptyCalendarState"));
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(10);
    layout->addStretch(1);

    const QColor secondary = ShellStyle::secondaryText(palette());
    auto *symbol = new QLabel(view);
    symbol->setPixmap(SymbolIcon::make(QStringLiteral("calendar.badge.plus"), secondary).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    QLabel *title = plainLabel(QStringLiteral("カレンダーがありません"), view);
    title->setObjectName(QStringLiteral("emptyStateTitle"));
    title->setFont(SorvelTypography::font(title->font(), SorvelTypography::title2, QFont::Bold));
    layout->addWidget(title);

    QLabel *description = plainLabel(QStringLiteral("Googleアカウントを追加すると、予定の表示と作成ができます"), view);
    QPalette descriptionPalette = description->palette();
    descriptionPalette.setColor(QPalette::WindowText, secondary);
    description->setPalette(descriptionPalette);
    layout->addWidget(description);

    auto *button = new QPushButton(QStringLiteral("Googleアカウントを追加"), view);
    button->setObjectName(QStringLiteral("addGoogleAccount"));
    ShellStyle::makeProminent(button);
    // The section is set before navigating, so the settings page is built straight onto the
    // accounts pane.
    connect(button, &QPushButton::clicked, this, [this] {
        if (!m_sceneState)
            return;
        m_sceneState->setSettingsSection(SettingsSection::accounts);
        m_sceneState->selectNavigation(NavigationItem::settings);
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(buttonRow);
    layout->addStretch(1);
    return view;
}
