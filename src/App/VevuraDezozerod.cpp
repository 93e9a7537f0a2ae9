#include "App/VevuraDezozerod.h"

#include "AI/RIRavedStore.h"
#include "Platform/SystemSleepNotifier.h"
#include "Services/GoogleCalendarService.h"
#include "Services/LocalCalendarService.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingLocalChanges.h"
#include "Services/MeetingTranscriber.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingController.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportAssistance.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace {

// A coroutine of its own rather than a capturing lambda: the hook may be replaced while it waits.
QCoro::Task<bool> flushMeetingNotes(QPointer<MeetingController> meetings)
{
    // A history that is still loading is waited for: until then the notes cannot be told apart.
    if (meetings)
        co_await meetings->historyLoading();
    if (!meetings || !meetings->historyLoaded() || meetings->captureState() != MeetingCaptureState::idle)
        co_return false;
    co_return co_await meetings->save();
}

} // namespace

QString VevuraDezozerod::calendarFile(const QString &root, const QString &id)
{
    return QDir(root).filePath(QStringLiteral("users/%1/state.json").arg(id));
}

VevuraDezozerod::VevuraDezozerod(QString id, QString root, RIRavedStore &cloud,
                                 SorvelGoogleDependencies googleDependencies,
                                 std::shared_ptr<LocalCalendarService> calendar, QObject *parent)
    : QObject(parent)
{
    // The navigation state first: a new account starts in the week view at the present moment.
    m_sceneState = std::make_unique<SceneState>(Date::now());
    m_id = std::move(id);
    m_connectionID = cloud.connectionID();

    const QDir rootFolder(root);
    m_folder = rootFolder.filePath(QStringLiteral("users/") + m_id);
    m_googleOAuthConfigurationPath = rootFolder.filePath(QStringLiteral("google-oauth.json"));
    std::shared_ptr<LocalCalendarService> localService = std::move(calendar);
    if (!localService)
        localService = std::make_shared<LocalCalendarService>(calendarFile(root, m_id));

    // With a loadable OAuth client file the Google calendar service wraps the local one and the
    // store gets it twice, as calendar service and as account service. Without Google support the
    // store works on the local service and names the file in its hint.
    if (std::shared_ptr<GoogleCalendarService> google = SorvelGoogleServices::make(
            m_googleOAuthConfigurationPath, m_id, localService, googleDependencies))
        m_store = std::make_unique<AppStore>(google, google, m_googleOAuthConfigurationPath);
    else
        m_store = std::make_unique<AppStore>(localService, nullptr, m_googleOAuthConfigurationPath);

    // The support controller's AI client keeps the connection id of this moment: a later change
    // rebuilds the workspace.
    m_assistant = std::make_unique<MeetingSupportController>(&cloud);

    m_guides = std::make_unique<MeetingGuideStore>(QDir(m_folder).filePath(QString::fromLatin1(MeetingGuideStore::kFileName)));
    m_guides->reload();

    m_sleepNotifier = std::make_unique<SystemSleepNotifier>();
    MeetingController::Dependencies meetings;
    meetings.riRaved = &cloud;
    meetings.store = m_store.get();
    meetings.sceneState = m_sceneState.get();
    meetings.meetingsFolder = QDir(m_folder).filePath(QStringLiteral("meetings"));
    // Capture through the sound server, transcribed by the speech service the cloud client names.
    meetings.transcriber = std::make_shared<MeetingTranscriber>();
    meetings.assistant = std::make_shared<MeetingSupportAssistance>(*m_assistant);
    meetings.defaults = cloud.defaults();
    meetings.chooseExportFile = []() -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(nullptr, QString(), QStringLiteral("会議ノート.txt"),
                                                          QStringLiteral("テキスト (*.txt)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    meetings.sleepNotifier = m_sleepNotifier.get();
    m_meetings = std::make_unique<MeetingController>(std::move(meetings));
    m_meetings->reloadHistory();

    // Then the meeting document sync on the account folder, with its flush hook (saves the
    // controller's records once the history is loaded, while no capture runs) and its after-apply
    // hook (takes over the notes the sync wrote or removed, or reloads the whole history when it
    // cannot tell which, then the guides if it wrote them: what the sync wrote is shown at once).
    // The guide library writes every change straight to its file, so the flush needs nothing of it.
    m_documentSync = std::make_unique<MeetingCloudSync>(m_folder, cloud);
    m_meetings->setDocumentSync(m_documentSync.get());
    m_documentSync->setFlushLocal([meetings = QPointer<MeetingController>(m_meetings.get())] {
        return flushMeetingNotes(meetings);
    });
    m_documentSync->setDidApplyRemote([meetings = QPointer<MeetingController>(m_meetings.get()),
                                       guides = QPointer<MeetingGuideStore>(m_guides.get())](
                                          const MeetingLocalChanges &changes) {
        if (meetings) {
            if (changes.everything)
                meetings->reloadHistory();
            else
                meetings->reloadRecords(changes.writtenNotes, changes.removedNotes);
        }
        if (guides && (changes.guides || changes.everything))
            guides->reload();
    });
}

VevuraDezozerod::~VevuraDezozerod() = default;

bool VevuraDezozerod::matches(const RIRavedStore &cloud) const
{
    const std::optional<QString> workspaceID = cloud.workspaceID();
    return workspaceID && *workspaceID == m_id && cloud.connectionID() == m_connectionID;
}

std::unique_ptr<VevuraDezozerod> VevuraDezozerod::restoring(std::unique_ptr<VevuraDezozerod> current,
                                                            const QString &root, RIRavedStore &cloud,
                                                            std::unique_ptr<VevuraDezozerod> *replaced,
                                                            const SorvelGoogleDependencies &google,
                                                            std::shared_ptr<LocalCalendarService> *preloaded)
{
    const std::optional<QString> workspaceID = cloud.workspaceID();
    if (current && current->matches(cloud))
        return current;
    if (replaced)
        *replaced = std::move(current);
    if (!workspaceID)
        return nullptr;
    std::shared_ptr<LocalCalendarService> calendar;
    if (preloaded && *preloaded && (*preloaded)->filePath() == calendarFile(root, *workspaceID))
        calendar = std::move(*preloaded);
    return std::make_unique<VevuraDezozerod>(*workspaceID, root, cloud, google, std::move(calendar));
}
