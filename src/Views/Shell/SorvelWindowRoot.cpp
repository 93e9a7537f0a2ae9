/*
 * Puts the content view in the window and runs the work tied to the window appearing or the
 * application becoming active. Non-spontaneous shows go through appear, and each switch to the
 * active state asks the store for a Google account refresh. The store, navigation state and
 * meeting controller sit behind guarded pointers, so each step is skipped when its object is gone
 * or was never given.
 */
#include "Views/Shell/SorvelWindowRoot.h"

#include "AI/RIRavedStore.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Parts/ViewEnvironment.h"
#include "Views/Shell/ContentView.h"

#include <QGuiApplication>
#include <QShowEvent>
#include <QVBoxLayout>

#include <QCoroTask>

SorvelWindowRoot::SorvelWindowRoot(AppStore &store, SceneState &sceneState, RIRavedStore *cloud,
                                   MeetingController *meetings, std::function<void()> openMainWindow,
                                   QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_sceneState(&sceneState)
    , m_meetings(meetings)
    , m_openMainWindow(std::move(openMainWindow))
{
    setObjectName(QStringLiteral("windowRoot"));
    setFont(SorvelTypography::baseFont());
    // Highlight, highlighted text and link colours take the accent, so selections and links in
    // every child inherit it through palette propagation.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, ZodaduZodov::accent());
    tinted.setColor(QPalette::HighlightedText, Qt::white);
    tinted.setColor(QPalette::Link, ZodaduZodov::accent());
    setPalette(tinted);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    ViewEnvironment environment;
    environment.cloud = cloud;
    ViewEnvironment::install(this, std::move(environment));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new ContentView(store, sceneState, meetings, this);
    layout->addWidget(m_content);

    // With this root as the context object, the connection ends when the root is destroyed, and
    // only the switch to active triggers a refresh.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshGoogleAccountsIfDue();
    });
}

SorvelWindowRoot::~SorvelWindowRoot() = default;

void SorvelWindowRoot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows (a window coming back from the dock or another desktop) are not an appearance.
    if (!event->spontaneous())
        appear();
}

void SorvelWindowRoot::appear()
{
    if (m_sceneState)
        m_sceneState->setRevealMainWindow(m_openMainWindow);
    // The controller starts its monitor once, however often the window appears.
    if (m_meetings)
        m_meetings->startMonitoring();
    refreshGoogleAccountsIfDue();
}

// QCoro::connect starts the refresh task and ties its empty completion callback to this root as
// context.
void SorvelWindowRoot::refreshGoogleAccountsIfDue()
{
    // The store refreshes at most every 300 s; the answer is not needed here.
    if (m_store)
        QCoro::connect(m_store->refreshGoogleAccountsIfNeeded(Date::now()), this, [] { });
}
