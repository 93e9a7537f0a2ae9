/*
 * Builds the settings page as a fixed header (caption and page title), a horizontal rule, and a
 * row whose left frame holds one pane at a time. showSection reads the scene state's settings
 * section, retitles the header, caps the frame's width from the page description, and swaps the
 * old pane for one freshly built by makePane. The two setters rebuild the pane only when the
 * section on screen depends on what they changed. setMeetings also moves the document-sync
 * connection from the old controller to the new one. The cloud pane finds its store through the
 * view environment each time it is built.
 */
#include "Views/Settings/WorkspaceSettingsView.h"

#include "AI/RIRavedStore.h"
#include "Services/MeetingCloudSync.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Settings/AccountSettingsView.h"
#include "Views/Settings/MeetingCloudSyncSettingsView.h"
#include "Views/Settings/MeetingGuidesView.h"
#include "Stores/MeetingController.h"
#include "Views/Settings/MeetingSettingsView.h"
#include "Views/Settings/RIRavedSettingsView.h"
#include "Views/Settings/SettingsPages.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Settings/TagSettingsView.h"
#include "Views/Parts/ViewEnvironment.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WorkspaceSettingsView::WorkspaceSettingsView(AppStore &store, SceneState &sceneState, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
{
    setObjectName(QStringLiteral("workspaceSettings"));
    setWindowTitle(QStringLiteral("設定"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(32, 24, 32, 24);
    headerLayout->setSpacing(8);
    auto *caption = new QLabel(QStringLiteral("設定"), header);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ShellStyle::caption(caption->font()));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, ShellStyle::secondaryText(captionPalette));
    caption->setPalette(captionPalette);
    headerLayout->addWidget(caption);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SorvelTypography::font(m_title->font(), SorvelTypography::largeTitle, QFont::DemiBold));
    headerLayout->addWidget(m_title);
    layout->addWidget(header);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    // The pane keeps to the left of the page; the rest of the page shows the window background.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_paneFrame = new QWidget(this);
    m_paneFrame->setObjectName(QStringLiteral("settingsPaneFrame"));
    m_paneLayout = new QVBoxLayout(m_paneFrame);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_paneFrame, 1);
    row->addStretch(0);
    layout->addLayout(row, 1);

    // The connection comes before the first showSection, and that call builds the first pane
    // directly, because no signal fires for the section already selected.
    connect(&sceneState, &SceneState::settingsSectionChanged, this, &WorkspaceSettingsView::showSection);
    showSection();
}

WorkspaceSettingsView::~WorkspaceSettingsView() = default;

void WorkspaceSettingsView::setMeetingAssistance(MeetingGuideStore *guides, MeetingSupportController *assistant)
{
    // Handing over the same pair again keeps the current pane and whatever the user has typed into
    // it.
    if (m_guides == guides && m_assistant == assistant)
        return;
    m_guides = guides;
    m_assistant = assistant;
    // Only the guide pane uses these objects, so any other section keeps its pane as it is.
    if (m_sceneState && m_sceneState->settingsSection() == SettingsSection::meetingGuides)
        showSection();
}

void WorkspaceSettingsView::setMeetings(MeetingController *meetings)
{
    if (m_meetings == meetings)
        return;
    // Only this view's connections to the old controller are dropped; otherwise its sync changes
    // would still rebuild the cloud pane after a swap.
    if (m_meetings)
        disconnect(m_meetings, &MeetingController::documentSyncChanged, this, nullptr);
    m_meetings = meetings;
    if (meetings) {
        // A document sync appearing or disappearing decides whether the cloud pane carries the
        // meeting data bar, so the pane is rebuilt while that section shows.
        connect(meetings, &MeetingController::documentSyncChanged, this, [this] {
            if (m_sceneState && m_sceneState->settingsSection() == SettingsSection::riRaved)
                showSection();
        });
    }
    // Both the meeting settings pane and the cloud pane are built from m_meetings, so either one
    // must be rebuilt on a change.
    if (m_sceneState
        && (m_sceneState->settingsSection() == SettingsSection::meetings
            || m_sceneState->settingsSection() == SettingsSection::riRaved))
        showSection();
}

void WorkspaceSettingsView::showSection()
{
    // m_sceneState is a QPointer: once the scene state is gone, the page keeps its last pane and
    // title.
    if (!m_sceneState)
        return;
    const SettingsPage page = SettingsPage::of(m_sceneState->settingsSection());
    m_title->setText(page.title);
    // A page with no maximum width lets the frame grow to the widget size limit. Otherwise the
    // stretch added after the frame takes the rest of the row.
    m_paneFrame->setMaximumWidth(page.maximumWidth.value_or(QWIDGETSIZE_MAX));
    if (m_pane) {
        m_paneLayout->removeWidget(m_pane);
        // The old pane leaves the layout at once but is destroyed only once control returns to the
        // event loop.
        m_pane->deleteLater();
    }
    m_pane = makePane();
    m_paneLayout->addWidget(m_pane);
}

QWidget *WorkspaceSettingsView::makePane()
{
    QWidget *pane = nullptr;
    // Cases that return early skip the object name and size policy set below. The guide, meeting
    // and cloud panes come back exactly as they were built.
    switch (m_sceneState->settingsSection()) {
    case SettingsSection::accounts:
        pane = new AccountSettingsView(*m_store, m_paneFrame);
        break;
    case SettingsSection::tags:
        pane = new TagSettingsView(*m_store, m_paneFrame);
        break;
    case SettingsSection::meetingGuides:
        // Without both the guide store and the assistant, the section shows a blank placeholder.
        if (m_guides && m_assistant)
            return new MeetingGuidesView(*m_guides, *m_assistant, m_paneFrame);
        pane = new QWidget(m_paneFrame);
        break;
    case SettingsSection::meetings:
        if (m_meetings)
            return new MeetingSettingsView(*m_meetings, m_paneFrame);
        pane = new QWidget(m_paneFrame);
        break;
    case SettingsSection::riRaved:
        // When no cloud pane can be made, the section falls through to the blank placeholder.
        if (QWidget *cloudPane = makeCloudPane())
            return cloudPane;
        [[fallthrough]];
    default:
        pane = new QWidget(m_paneFrame);
        break;
    }
    pane->setObjectName(QStringLiteral("settingsPane"));
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return pane;
}

QWidget *WorkspaceSettingsView::makeCloudPane()
{
    const ViewEnvironment *environment = ViewEnvironment::of(this);
    // Returning nullptr here sends makePane to the placeholder.
    if (!environment || !environment->cloud)
        return nullptr;
    MeetingCloudSync *sync = m_meetings ? m_meetings->documentSync() : nullptr;
    // With no document sync, the cloud settings view is the whole pane.
    if (!sync)
        return new RIRavedSettingsView(*environment->cloud, environment->openURL, m_paneFrame);
    // The meeting data bar runs along the bottom edge of the cloud pane.
    auto *column = new QWidget(m_paneFrame);
    column->setObjectName(QStringLiteral("settingsPane"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    // Stretch 1 gives the settings view all spare height, so the bar below keeps its own height.
    columnLayout->addWidget(new RIRavedSettingsView(*environment->cloud, environment->openURL, column), 1);
    auto *bar = new MeetingCloudSyncSettingsView(*sync, environment->cloud, column);
    columnLayout->addWidget(bar);
    // No pass is offered while a meeting is captured: the shell holds the passes back then too.
    const auto followCapture = [model = bar->model(), meetings = m_meetings] {
        if (meetings)
            model->setCaptureIdle(meetings->captureState() == MeetingCaptureState::idle);
    };
    // m_meetings is non-null here because sync came from it. The connection's context is the bar's
    // model, not this view. The call that follows sets the initial state before any change is
    // signalled.
    connect(m_meetings, &MeetingController::captureStateChanged, bar->model(), followCapture);
    followCapture();
    return column;
}
