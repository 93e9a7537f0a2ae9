#include "App/VevuraDezozerod.h"

#include "AI/RIRavedStore.h"
#include "Services/GoogleCalendarService.h"
#include "Services/LocalCalendarService.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"

#include <QDir>

VevuraDezozerod::VevuraDezozerod(QString id, QString root, RIRavedStore &cloud,
                                 SorvelGoogleDependencies googleDependencies, QObject *parent)
    : QObject(parent)
{
    // The navigation state first: a new account starts in the week view at the present moment.
    m_sceneState = std::make_unique<SceneState>(Date::now());
    m_id = std::move(id);
    m_connectionID = cloud.connectionID();

    const QDir rootFolder(root);
    m_folder = rootFolder.filePath(QStringLiteral("users/") + m_id);
    m_googleOAuthConfigurationPath = rootFolder.filePath(QStringLiteral("google-oauth.json"));
    const QString calendarFile = QDir(m_folder).filePath(QStringLiteral("state.json"));

    auto localService = std::make_shared<LocalCalendarService>(calendarFile);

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

    // Then the meeting controller with its transcriber.

    m_guides = std::make_unique<MeetingGuideStore>(QDir(m_folder).filePath(QString::fromLatin1(MeetingGuideStore::kFileName)));
    m_guides->reload();

    // Then, in this order: the reload of the meeting history, and the meeting document sync with
    // its flush and after-apply hooks.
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
                                                            const SorvelGoogleDependencies &google)
{
    const std::optional<QString> workspaceID = cloud.workspaceID();
    if (current && current->matches(cloud))
        return current;
    if (replaced)
        *replaced = std::move(current);
    if (!workspaceID)
        return nullptr;
    return std::make_unique<VevuraDezozerod>(*workspaceID, root, cloud, google);
}
