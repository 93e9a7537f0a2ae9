#pragma once

#include "Models/MeetingRecord.h"
#include "Services/MeetingRepository.h"
#include "Stores/MeetingCaptureState.h"
#include "Support/CalendarContext.h"
#include "Support/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QFuture>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class AppStore;
class AsyncGate;
template <typename T>
class AsyncResult;
class MeetingAssisting;
class MeetingCapturing;
class MeetingCloudSync;
class QSettings;
class QThreadPool;
class RIRavedStore;
class SceneState;
class SystemSleepNotifier;
struct CalendarEvent;

// What the meeting controller reaches outside itself. Empty members take the real thing.
struct MeetingControllerDependencies {
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;

    // The application's cloud client; may be absent.
    RIRavedStore *riRaved = nullptr;
    // The workspace's app store and navigation state; both required and outliving the controller.
    AppStore *store = nullptr;
    SceneState *sceneState = nullptr;
    // The folder of the workspace's meeting files ("users/<id>/meetings").
    QString meetingsFolder;
    // Capture and the in-meeting support runner; required.
    std::shared_ptr<MeetingCapturing> transcriber;
    std::shared_ptr<MeetingAssisting> assistant;
    // The user defaults: "meetingAutoOpen", "meetingAutoTranscribe", "meetingLanguage",
    // "meetingAutoSummary". Empty: UserDefaults::standard().
    std::shared_ptr<QSettings> defaults;
    // Empty: Date::now.
    std::function<Date()> now;
    // Waits for the duration; a stop request ends the wait with CancellationError. Empty: a timer.
    Sleep sleep;
    // Opens a meeting link in the default browser; false when that failed. Empty: the desktop's.
    std::function<bool(const QUrl &)> openURL;
    // Asks where to export a note (a save dialog proposing "会議ノート.txt"); none when cancelled.
    // Empty: nothing is exported.
    std::function<std::optional<QString>()> chooseExportFile;
    // The calendar the export formats its dates in. Empty: the user's.
    std::function<CalendarContext()> calendar;
    // Announces system sleep; none: capture is not stopped on sleep.
    SystemSleepNotifier *sleepNotifier = nullptr;
    // Runs one record write off the UI thread and answers whether it succeeded. Empty: a writer
    // thread of the controller's own (tests may write at once, on the calling thread).
    std::function<QFuture<bool>(std::function<bool()> write)> writer;
    // Runs one history load off the UI thread (the load reads its files on all cores) and answers
    // whether it succeeded. Empty: the global thread pool (tests may load at once, on the calling
    // thread).
    std::function<QFuture<bool>(std::function<bool()> load)> reader;
};

// The owner of all meeting state of a workspace, on the main thread: the meeting records, the
// selection, live capture, the error sentences the meeting screens show, and the background work
// (the meeting monitor, autosave, the support cycle, minutes and chat jobs, calendar write-back of
// meetings of the built-in calendar).
//
// Observed fields notify only on a real change, except that any change made inside `records`
// always notifies. Background tasks hold the controller weakly: once it is gone they do nothing.
// Every wait re-finds its record by id afterwards, since the list may be replaced meanwhile.
class MeetingController final : public QObject {
    Q_OBJECT

public:
    using Dependencies = MeetingControllerDependencies;
    using Sleep = MeetingControllerDependencies::Sleep;

    using CaptureState = MeetingCaptureState;

    static constexpr std::chrono::seconds kAutosaveDelay {1};
    static constexpr std::chrono::seconds kMonitorInterval {5};
    static constexpr std::chrono::seconds kRefreshInterval {60};
    static constexpr std::chrono::seconds kSupportInterval {30};
    static constexpr std::chrono::milliseconds kMeterInterval {200};
    static constexpr qsizetype kMaxTitleLength = 100;
    static constexpr qsizetype kMaxQuestionScalars = 4000;
    static constexpr qsizetype kChatHistoryLength = 12;

    explicit MeetingController(Dependencies dependencies, QObject *parent = nullptr);
    ~MeetingController() override;

    // Observed fields.
    bool isClosing() const { return m_isClosing; }
    // Set back to false by the shell when a sign-out does not go through.
    void setIsClosing(bool value);
    const QSet<QUuid> &endingIDs() const { return m_endingIDs; }
    const QList<MeetingRecord> &records() const { return m_records; }
    const std::optional<QUuid> &selectedID() const { return m_selectedID; }
    // The capture bar selects the active record directly before it shows the meetings page.
    void setSelectedID(std::optional<QUuid> id);
    const std::optional<QUuid> &activeID() const { return m_activeID; }
    CaptureState captureState() const { return m_captureState; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    // The workspace's meeting document sync, set by the workspace right after it builds the
    // controller; null while there is none (or once it is gone). The views find it here.
    MeetingCloudSync *documentSync() const;
    void setDocumentSync(MeetingCloudSync *sync);
    bool isRequestingPermissions() const { return m_isRequestingPermissions; }
    bool hasPermissions() const { return m_hasPermissions; }
    bool historyLoaded() const { return m_historyLoaded; }
    float microphoneLevel() const { return m_microphoneLevel; }
    float systemLevel() const { return m_systemLevel; }
    bool isCreatingMeeting() const { return m_isCreatingMeeting; }
    const QSet<QUuid> &namingIDs() const { return m_namingIDs; }
    const QHash<QUuid, QString> &titleErrors() const { return m_titleErrors; }

    RIRavedStore *riRaved() const;
    AppStore &store() const;
    SceneState &sceneState() const;
    const MeetingRepository &repository() const { return m_repository; }
    MeetingCapturing &transcriber() const { return *m_transcriber; }
    MeetingAssisting &assistant() const { return *m_assistant; }
    // The user defaults the meeting feature reads ("meetingAutoOpen", "meetingLanguage", ...).
    QSettings &defaults() const { return *m_deps.defaults; }

    // The selected record, or null. Valid until the records change.
    const MeetingRecord *selectedRecord() const;
    // The first record with the id, or null. Valid until the records change.
    const MeetingRecord *record(const QUuid &id) const;
    // The session offers live transcription ("managed-deepgram").
    bool canTranscribe() const;
    // Some turn of some record has neither answer nor error.
    bool isChatPending() const;

    // Selection, the meetings page and saving.
    void showMeetings();
    void selectRecord(const QUuid &id);
    void open(const CalendarEvent &event);
    void joinSelectedMeeting();
    // Writes every record changed when it is called, in list order, on a writer thread (the records
    // are handed over as copies, so the UI thread only waits); true when all of them were written.
    // Saves run one after the other. A record changed again while it is written stays changed for
    // the next save.
    QCoro::Task<bool> save();
    // Some record has changes not yet written.
    bool hasUnsavedChanges() const { return !m_dirtyIDs.isEmpty(); }
    // Loads every record from the files, off the UI thread: the list and historyLoaded change once
    // the load is done, and a failed load keeps the list and says so in saveError. Does nothing
    // while some record has changes not yet written. A load overtaken by a newer one is dropped,
    // and a record changed in memory while its file was read keeps what memory holds.
    void reloadHistory();
    // Takes over what the files now hold for some records, as a full reload would: a record whose
    // file was written (given as the file holds it) replaces the record of its id or joins the list
    // by its start, one whose file was removed leaves the list. A record with changes not yet
    // written keeps them. Without a loaded history, the whole history is loaded instead.
    void reloadRecords(const QList<MeetingRecord> &written, const QList<QUuid> &removed);
    // Waits until no history load is under way.
    QCoro::Task<void> historyLoading();

    // The meeting monitor: opens due calendar meetings every 5 s, lets the store refresh Google
    // accounts every 60 s, stops capture when the computer goes to sleep.
    void startMonitoring();

    // Live capture of the selected record.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> endMeeting(QUuid id);
    QCoro::Task<void> requestPermissions();
    // Creates an untitled meeting in the built-in calendar now and records it.
    void beginNewMeeting();

    // Titles and the calendar write-back of meetings of the built-in calendar.
    void editTitle(const QString &title, const QUuid &id);
    QCoro::Task<bool> updateTimes(QUuid id, Date start, Date end);
    QCoro::Task<bool> syncStandaloneMeeting(QUuid id);
    QCoro::Task<void> generateTitle(QUuid id, std::stop_token stop = {});

    // The in-meeting support cycle.
    void selectGuide(const std::optional<MeetingGuide> &guide, const QUuid &id);
    QCoro::Task<void> updateSupport(QUuid id, bool manually);

    // Quit, sign-out and export.
    QCoro::Task<bool> prepareToQuit();
    // Throws MeetingCaptureError with the sentence to show when something could not be settled.
    QCoro::Task<void> prepareForLogout();
    void exportSelected();

    // Minutes and chat.
    QCoro::Task<void> generateNotes(QUuid id);
    // One pass over the open minutes jobs, then the chat jobs; single-flight.
    QCoro::Task<void> pollSummaries(std::stop_token stop = {});
    void updateNotes(const QString &notes, const QUuid &id);
    void updateSummary(const MeetingSummary &summary, const QUuid &id);
    QCoro::Task<bool> askMeeting(QString question, QUuid id);
    QCoro::Task<void> retryChat(QUuid turnID, QUuid id);

signals:
    void isClosingChanged();
    void endingIDsChanged();
    void recordsChanged();
    void selectedIDChanged();
    void activeIDChanged();
    void captureStateChanged();
    void documentSyncChanged();
    void errorMessageChanged();
    void saveErrorChanged();
    void isRequestingPermissionsChanged();
    void hasPermissionsChanged();
    void historyLoadedChanged();
    void microphoneLevelChanged();
    void systemLevelChanged();
    void isCreatingMeetingChanged();
    void namingIDsChanged();
    void titleErrorsChanged();

private:
    // A task started by the controller (MeetingControllerInternals.h).
    struct BackgroundTask;
    // A task body gets its stop token and the identity of its handle (to clear its own slot).
    using Body = std::function<QCoro::Task<void>(std::stop_token, const BackgroundTask *)>;
    // Starts the body and stores its handle in the slot unless it already ended; gives the handle.
    static std::shared_ptr<BackgroundTask> launch(std::shared_ptr<BackgroundTask> &slot, const Body &body);
    // Clears the slot when it still holds the given task.
    static void release(std::shared_ptr<BackgroundTask> &slot, const BackgroundTask *task);
    // Asks the task in the slot to stop and clears the slot.
    static void cancel(std::shared_ptr<BackgroundTask> &slot);
    // Waits until the task ends (at once when there is none).
    static QCoro::Task<void> waitFor(std::shared_ptr<BackgroundTask> task);
    // Runs a task that nobody waits for, bound to the controller.
    void keep(QCoro::Task<void> task);

    int indexOf(const QUuid &id) const;
    // Changes the first record with the id in place and notifies; false when there is none.
    bool modifyRecord(const QUuid &id, const std::function<void(MeetingRecord &)> &change);
    int recordIndex(const CalendarEvent &event);
    void markDirty(const QUuid &id);
    // Saves without looking at the result, bound to the controller.
    void saveSoon();
    QCoro::Task<void> saveIgnoringResult();
    QCoro::Task<void> autosave(std::stop_token stop, const BackgroundTask *self);
    QCoro::Task<void> loadHistory(std::stop_token stop, const BackgroundTask *self);
    // Where a record starting at start joins the list: before the first record that starts earlier.
    int insertionIndex(Date start) const;
    void showCloudSettings();
    Date now() const;
    std::optional<bool> defaultsFlag(const QString &key) const;

    QCoro::Task<void> monitorLoop(std::stop_token stop);
    QCoro::Task<void> refreshLoop(std::stop_token stop);
    QCoro::Task<void> stopOnSleep();
    QCoro::Task<void> checkMeetings(Date now);

    void handleResult(const QUuid &recordID, const MeetingSegment &segment);
    void handleCaptureError(const QUuid &recordID, const QUuid &generation, const QString &message);
    QCoro::Task<void> stopTask(std::optional<QUuid> finishing, Date requestedAt, const BackgroundTask *self);
    QCoro::Task<void> meterLoop(QUuid generation, std::stop_token stop);
    // Finds out again, without prompting, whether capture is permitted, and publishes it.
    QCoro::Task<void> checkPermissions();
    QCoro::Task<void> createMeeting(std::stop_token stop, const BackgroundTask *self);
    QCoro::Task<void> titleTask(QUuid id, std::stop_token stop, const BackgroundTask *self);
    // Waits until the title request under way for the record ends, with its write-back (at once
    // when none is), whether the end of the meeting or the user asked for it.
    QCoro::Task<void> namingFinished(QUuid id);
    // Writes back every meeting whose title or times wait for the calendar, one after another.
    QCoro::Task<void> syncPendingMeetings();

    void startSupportMonitoring();
    QCoro::Task<void> supportLoop(std::stop_token stop);

    QCoro::Task<void> pollChats(QPointer<RIRavedStore> cloud, std::stop_token stop);
    void storeChat(const MeetingChatTurn &turn, const QUuid &recordID);
    MeetingSummaryRequest newRequest(const MeetingRecord &record) const;

    void setEndingIDs(QSet<QUuid> ids);
    void setActiveID(std::optional<QUuid> id);
    void setCaptureState(CaptureState state);
    void setErrorMessage(std::optional<QString> message);
    void setSaveError(std::optional<QString> message);
    void setIsRequestingPermissions(bool value);
    void setHasPermissions(bool value);
    void setHistoryLoaded(bool value);
    void setMicrophoneLevel(float level);
    void setSystemLevel(float level);
    void setIsCreatingMeeting(bool value);
    void setNamingIDs(QSet<QUuid> ids);
    void setTitleErrors(QHash<QUuid, QString> errors);
    void clearTitleError(const QUuid &id);

    Dependencies m_deps;
    QPointer<RIRavedStore> m_riRaved;
    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    MeetingRepository m_repository;
    std::shared_ptr<MeetingCapturing> m_transcriber;
    std::shared_ptr<MeetingAssisting> m_assistant;

    bool m_isClosing = false;
    QSet<QUuid> m_endingIDs;
    std::shared_ptr<BackgroundTask> m_creationTask;
    std::shared_ptr<BackgroundTask> m_titleTask;
    QList<MeetingRecord> m_records;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_activeID;
    CaptureState m_captureState = CaptureState::idle;
    QPointer<MeetingCloudSync> m_documentSync;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_saveError;
    bool m_isRequestingPermissions = false;
    bool m_hasPermissions = false;
    bool m_historyLoaded = false;
    float m_microphoneLevel = 0;
    float m_systemLevel = 0;
    std::shared_ptr<BackgroundTask> m_meterTask;
    bool m_pollingSummary = false;
    std::shared_ptr<BackgroundTask> m_monitor;
    std::shared_ptr<BackgroundTask> m_refresh;
    std::shared_ptr<BackgroundTask> m_saveTask;
    std::shared_ptr<BackgroundTask> m_historyLoad;
    std::shared_ptr<BackgroundTask> m_stopping;
    QUuid m_captureGeneration = QUuid::createUuid();
    QSet<QUuid> m_dirtyIDs;
    // Changes counted per record, so a write or a load tells whether the record changed while it ran.
    QHash<QUuid, quint64> m_changeCounts;
    std::shared_ptr<AsyncGate> m_saveGate;
    std::shared_ptr<QThreadPool> m_writerThread;
    // Counts the announced changes of the records, so a load can tell that none came meanwhile.
    quint64 m_recordsVersion = 0;
    QMetaObject::Connection m_sleepObserver;
    std::shared_ptr<BackgroundTask> m_supportMonitor;
    bool m_isCreatingMeeting = false;
    QSet<QUuid> m_namingIDs;
    // The end of each title request in m_namingIDs, settled when it ends.
    QHash<QUuid, std::shared_ptr<AsyncResult<bool>>> m_namings;
    QHash<QUuid, QString> m_titleErrors;
    QSet<QUuid> m_pendingMetadata;
    std::vector<QCoro::Task<void>> m_detached;
};
