#pragma once

#include "App/SorvelGoogleServices.h"

#include <QObject>
#include <QString>

#include <memory>

class AppStore;
class LocalCalendarService;
class MeetingCloudSync;
class MeetingController;
class MeetingGuideStore;
class MeetingSupportController;
class RIRavedStore;
class SceneState;
class SystemSleepNotifier;

// The object graph of one signed-in account: everything that holds data of that account is built
// here once, wired together, and dropped together when the account's session ends. It does nothing
// after construction. Its files live in "users/<id>/" of the application folder; building it
// creates no file or folder (each service creates what it writes, when it writes).
class VevuraDezozerod final : public QObject {
    Q_OBJECT

public:
    // root is the application folder. Cannot fail. The Google services are built only when the
    // OAuth client file in root loads; google says what they reach outside the program. calendar:
    // a local calendar service made ahead on calendarFile(root, id), which may have started
    // reading; without one a new one is made.
    VevuraDezozerod(QString id, QString root, RIRavedStore &cloud, SorvelGoogleDependencies google = {},
                    std::shared_ptr<LocalCalendarService> calendar = nullptr, QObject *parent = nullptr);
    ~VevuraDezozerod() override;

    // The workspace to show for the cloud client's session: none while signed out, the current one
    // while its workspace id and connection id still match, otherwise a new one. A replaced
    // workspace is given back through `replaced` for the caller to retire. A new workspace takes
    // the service in `preloaded` when it was made on its calendar file.
    static std::unique_ptr<VevuraDezozerod> restoring(std::unique_ptr<VevuraDezozerod> current, const QString &root,
                                                      RIRavedStore &cloud,
                                                      std::unique_ptr<VevuraDezozerod> *replaced = nullptr,
                                                      const SorvelGoogleDependencies &google = {},
                                                      std::shared_ptr<LocalCalendarService> *preloaded = nullptr);

    // "<root>/users/<id>/state.json": the calendar store of the workspace.
    static QString calendarFile(const QString &root, const QString &id);

    // Whether this workspace still belongs to the cloud client's session.
    bool matches(const RIRavedStore &cloud) const;

    // 64 lower-case hexadecimal digits.
    const QString &id() const { return m_id; }
    const QString &connectionID() const { return m_connectionID; }
    AppStore &store() const { return *m_store; }
    SceneState &sceneState() const { return *m_sceneState; }
    // The in-meeting support runner with the workspace's meeting AI client, and the guide library
    // ("meeting-guides.json" in the workspace folder), loaded when the workspace is built.
    MeetingSupportController &assistant() const { return *m_assistant; }
    MeetingGuideStore &guides() const { return *m_guides; }
    // The owner of the meeting notes of the account.
    MeetingController &meetings() const { return *m_meetings; }
    // The meeting document sync of the account folder, built last; the shell runs its passes and
    // stops it for a sign-out.
    MeetingCloudSync &documentSync() const { return *m_documentSync; }

    // "<root>/users/<id>".
    const QString &folder() const { return m_folder; }
    // "<root>/google-oauth.json", shared by every account of this computer.
    const QString &googleOAuthConfigurationPath() const { return m_googleOAuthConfigurationPath; }

private:
    std::unique_ptr<SceneState> m_sceneState;
    QString m_id;
    QString m_connectionID;
    QString m_folder;
    QString m_googleOAuthConfigurationPath;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<MeetingSupportController> m_assistant;
    std::unique_ptr<MeetingGuideStore> m_guides;
    std::unique_ptr<SystemSleepNotifier> m_sleepNotifier;
    // It refers to the store, the navigation state and the assistant, so it goes before them.
    std::unique_ptr<MeetingController> m_meetings;
    // After what its hooks reach (the meeting notes among them), so it goes first.
    std::unique_ptr<MeetingCloudSync> m_documentSync;
};
