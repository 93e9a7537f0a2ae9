// The meeting controller's state, selection, record lookup and saving.

#include "Stores/MeetingController.h"

#include "AI/RIRavedStore.h"
#include "Models/CalendarEvent.h"
#include "Models/MeetingSchedule.h"
#include "Platform/UserDefaults.h"
#include "Services/MeetingAssisting.h"
#include "Services/MeetingCapturing.h"
#include "Services/MeetingCloudSync.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingControllerInternals.h"
#include "Stores/SceneState.h"
#include "Support/AsyncGate.h"
#include "Support/AsyncSleep.h"
#include "Support/ObservedValue.h"
#include "Support/SerialExecutor.h"

#include <QDesktopServices>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>

namespace {

QCoro::Task<void> runToEnd(QCoro::Task<void> body, AsyncResult<bool> finished)
{
    try {
        co_await body;
    } catch (...) {
        // Bodies report their own failures; nothing is left to hand on.
    }
    finished.setValue(true);
}

} // namespace

MeetingController::MeetingController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_riRaved(m_deps.riRaved)
    , m_store(m_deps.store)
    , m_sceneState(m_deps.sceneState)
    , m_repository(m_deps.meetingsFolder)
    , m_transcriber(m_deps.transcriber)
    , m_assistant(m_deps.assistant)
    , m_saveGate(std::make_shared<AsyncGate>())
{
    if (!m_deps.writer) {
        // One writer thread: files are written in the order the saves ask for them.
        m_writerThread = std::make_shared<QThreadPool>();
        m_writerThread->setMaxThreadCount(1);
        m_deps.writer = [pool = m_writerThread](
                            std::function<bool()> write) { return QtConcurrent::run(pool.get(), std::move(write)); };
    }
    if (!m_deps.reader)
        // The shared pool: a load may outlive the controller without holding anything up. It waits
        // there for the reads of its files, which the repository runs on threads of its own.
        m_deps.reader = [](std::function<bool()> load) {
            return QtConcurrent::run(QThreadPool::globalInstance(), std::move(load));
        };
    connect(this, &MeetingController::recordsChanged, this, [this] { ++m_recordsVersion; });
    Q_ASSERT(m_store && m_sceneState && m_transcriber && m_assistant);
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    if (!m_deps.now)
        m_deps.now = &Date::now;
    if (!m_deps.sleep)
        m_deps.sleep = &sleepFor;
    if (!m_deps.openURL)
        m_deps.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_deps.calendar)
        m_deps.calendar = &CalendarContext::current;
    // Nothing is assumed before the sound server answered: the answer comes from its own thread.
    m_hasPermissions = m_transcriber->permissionsGranted();
    keep(checkPermissions());
}

MeetingController::~MeetingController()
{
    // Nothing is saved here (quit and sign-out settle the records first); waiting background work
    // is told to end, and finds the controller gone if it runs on.
    for (std::shared_ptr<BackgroundTask> *slot :
        {&m_monitor, &m_refresh, &m_saveTask, &m_supportMonitor, &m_meterTask, &m_creationTask, &m_titleTask,
         &m_historyLoad})
        cancel(*slot);
    QObject::disconnect(m_sleepObserver);
}

// MARK: - Background tasks

std::shared_ptr<MeetingController::BackgroundTask> MeetingController::launch(
    std::shared_ptr<BackgroundTask> &slot, const Body &body)
{
    auto task = std::make_shared<BackgroundTask>();
    task->task = runToEnd(body(task->stop.get_token(), task.get()), task->finished);
    if (!task->finished.isSettled())
        slot = task;
    return task;
}

void MeetingController::release(std::shared_ptr<BackgroundTask> &slot, const BackgroundTask *task)
{
    if (slot.get() == task)
        slot.reset();
}

void MeetingController::cancel(std::shared_ptr<BackgroundTask> &slot)
{
    if (slot) {
        slot->stop.request_stop();
        slot.reset();
    }
}

QCoro::Task<void> MeetingController::waitFor(std::shared_ptr<BackgroundTask> task)
{
    if (task && !task->finished.isSettled())
        co_await task->finished.wait();
}

void MeetingController::keep(QCoro::Task<void> task)
{
    std::erase_if(m_detached, [](const QCoro::Task<void> &held) { return held.isReady(); });
    if (!task.isReady())
        m_detached.push_back(std::move(task));
}

// MARK: - Observed fields

void MeetingController::setIsClosing(bool value)
{
    if (assignIfChanged(m_isClosing, value))
        emit isClosingChanged();
}

MeetingCloudSync *MeetingController::documentSync() const
{
    return m_documentSync.data();
}

void MeetingController::setDocumentSync(MeetingCloudSync *sync)
{
    if (m_documentSync == sync)
        return;
    m_documentSync = sync;
    emit documentSyncChanged();
}

void MeetingController::setEndingIDs(QSet<QUuid> ids)
{
    if (assignIfChanged(m_endingIDs, std::move(ids)))
        emit endingIDsChanged();
}

void MeetingController::setSelectedID(std::optional<QUuid> id)
{
    if (assignIfChanged(m_selectedID, id))
        emit selectedIDChanged();
}

void MeetingController::setActiveID(std::optional<QUuid> id)
{
    if (assignIfChanged(m_activeID, id))
        emit activeIDChanged();
}

void MeetingController::setCaptureState(CaptureState state)
{
    if (assignIfChanged(m_captureState, state))
        emit captureStateChanged();
}

void MeetingController::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void MeetingController::setSaveError(std::optional<QString> message)
{
    if (assignIfChanged(m_saveError, std::move(message)))
        emit saveErrorChanged();
}

void MeetingController::setIsRequestingPermissions(bool value)
{
    if (assignIfChanged(m_isRequestingPermissions, value))
        emit isRequestingPermissionsChanged();
}

void MeetingController::setHasPermissions(bool value)
{
    if (assignIfChanged(m_hasPermissions, value))
        emit hasPermissionsChanged();
}

void MeetingController::setHistoryLoaded(bool value)
{
    if (assignIfChanged(m_historyLoaded, value))
        emit historyLoadedChanged();
}

void MeetingController::setMicrophoneLevel(float level)
{
    if (assignIfChanged(m_microphoneLevel, level))
        emit microphoneLevelChanged();
}

void MeetingController::setSystemLevel(float level)
{
    if (assignIfChanged(m_systemLevel, level))
        emit systemLevelChanged();
}

void MeetingController::setIsCreatingMeeting(bool value)
{
    if (assignIfChanged(m_isCreatingMeeting, value))
        emit isCreatingMeetingChanged();
}

void MeetingController::setNamingIDs(QSet<QUuid> ids)
{
    if (assignIfChanged(m_namingIDs, std::move(ids)))
        emit namingIDsChanged();
}

void MeetingController::setTitleErrors(QHash<QUuid, QString> errors)
{
    if (assignIfChanged(m_titleErrors, std::move(errors)))
        emit titleErrorsChanged();
}

void MeetingController::clearTitleError(const QUuid &id)
{
    if (!m_titleErrors.contains(id))
        return;
    QHash<QUuid, QString> errors = m_titleErrors;
    errors.remove(id);
    setTitleErrors(std::move(errors));
}

// MARK: - Lookup

RIRavedStore *MeetingController::riRaved() const
{
    return m_riRaved.data();
}

AppStore &MeetingController::store() const
{
    return *m_store;
}

SceneState &MeetingController::sceneState() const
{
    return *m_sceneState;
}

Date MeetingController::now() const
{
    return m_deps.now();
}

std::optional<bool> MeetingController::defaultsFlag(const QString &key) const
{
    return UserDefaults::boolean(*m_deps.defaults, key);
}

int MeetingController::indexOf(const QUuid &id) const
{
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records[i].id == id)
            return i;
    return -1;
}

const MeetingRecord *MeetingController::record(const QUuid &id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_records[i];
}

const MeetingRecord *MeetingController::selectedRecord() const
{
    return m_selectedID ? record(*m_selectedID) : nullptr;
}

bool MeetingController::modifyRecord(const QUuid &id, const std::function<void(MeetingRecord &)> &change)
{
    const int i = indexOf(id);
    if (i < 0)
        return false;
    change(m_records[i]);
    emit recordsChanged();
    return true;
}

bool MeetingController::canTranscribe() const
{
    if (!m_riRaved || !m_riRaved->session())
        return false;
    return m_riRaved->session()->offers(QStringLiteral("managed-deepgram"));
}

int MeetingController::recordIndex(const CalendarEvent &event)
{
    const QString key = MeetingSchedule::key(event);
    for (int i = 0; i < m_records.size(); ++i) {
        MeetingRecord &r = m_records[i];
        if (r.occurrenceKey != key)
            continue;
        // While the record's own title or times wait to be written to the calendar, they win.
        if (!m_pendingMetadata.contains(r.id)) {
            r.title = event.title;
            r.start = event.start;
            r.end = event.end;
        }
        r.url = MeetingSchedule::safeURL(event.meetURL);
        emit recordsChanged();
        markDirty(r.id);
        return i;
    }
    MeetingRecord created(event);
    const QUuid id = created.id;
    m_records.prepend(std::move(created));
    emit recordsChanged();
    markDirty(id);
    return 0;
}

// MARK: - Selection and the meetings page

void MeetingController::showMeetings()
{
    std::optional<QUuid> target = m_selectedID;
    if (!target)
        target = m_activeID;
    if (!target && !m_records.isEmpty())
        target = m_records.first().id;
    if (target)
        selectRecord(*target);
    if (!m_sceneState)
        return;
    m_sceneState->selectNavigation(NavigationItem::meetings);
    if (const auto &reveal = m_sceneState->revealMainWindow())
        reveal();
}

void MeetingController::selectRecord(const QUuid &id)
{
    setSelectedID(id);
    const MeetingRecord *selected = selectedRecord();
    if (!selected || !selected->isStandalone() || !m_store)
        return;
    const QUuid eventID = selected->eventID;
    for (const CalendarEvent &event : m_store->events()) {
        if (event.id == eventID) {
            recordIndex(event);
            saveSoon();
            return;
        }
    }
}

void MeetingController::open(const CalendarEvent &event)
{
    if (m_historyLoaded) {
        const int i = recordIndex(event);
        setSelectedID(m_records[i].id);
        saveSoon();
    }
    showMeetings();
}

void MeetingController::joinSelectedMeeting()
{
    std::optional<QUrl> url;
    if (const MeetingRecord *selected = selectedRecord())
        url = MeetingSchedule::safeURL(selected->url);
    if (!url) {
        setErrorMessage(QStringLiteral("有効な会議URLがありません。"));
        return;
    }
    if (!m_deps.openURL(*url))
        setErrorMessage(QStringLiteral("標準ブラウザで会議を開けませんでした。"));
}

void MeetingController::showCloudSettings()
{
    if (!m_sceneState)
        return;
    m_sceneState->setSettingsSection(SettingsSection::riRaved);
    m_sceneState->selectNavigation(NavigationItem::settings);
    if (const auto &reveal = m_sceneState->revealMainWindow())
        reveal();
}

// MARK: - Saving and loading

void MeetingController::markDirty(const QUuid &id)
{
    m_dirtyIDs.insert(id);
    ++m_changeCounts[id];
    if (!m_saveTask)
        launch(m_saveTask, [this](std::stop_token stop, const BackgroundTask *self) { return autosave(stop, self); });
}

QCoro::Task<void> MeetingController::autosave(std::stop_token stop, const BackgroundTask *task)
{
    QPointer<MeetingController> self(this);
    const Sleep sleep = m_deps.sleep;
    try {
        co_await sleep(kAutosaveDelay, stop);
    } catch (const CancellationError &) {
        co_return;
    }
    if (!self || stop.stop_requested())
        co_return;
    release(m_saveTask, task);
    co_await save();
    if (self)
        co_await syncPendingMeetings();
}

void MeetingController::saveSoon()
{
    keep(saveIgnoringResult());
}

QCoro::Task<void> MeetingController::saveIgnoringResult()
{
    co_await save();
}

QCoro::Task<bool> MeetingController::save()
{
    QPointer<MeetingController> self(this);
    cancel(m_saveTask);
    // Held by the frame: the gate and the writer outlive a controller that goes away meanwhile.
    const std::shared_ptr<AsyncGate> gate = m_saveGate;
    const auto writer = m_deps.writer;
    co_await gate->acquire();
    AsyncGate::Holder holder(gate.get());
    if (!self)
        co_return false;

    // The records as they are now; the list cannot be replaced while some of them are unwritten.
    const QList<MeetingRecord> snapshot = m_records;
    const MeetingRepository repository = m_repository;
    for (const MeetingRecord &record : snapshot) {
        if (!m_dirtyIDs.contains(record.id))
            continue;
        const quint64 changes = m_changeCounts.value(record.id);
        // Named, not a temporary of the awaited call: g++ 12 may destroy such temporaries twice.
        const auto write = [repository, record] {
            try {
                repository.save(record);
                return true;
            } catch (const std::exception &) {
                return false;
            }
        };
        QFuture<bool> writing = writer(write);
        const bool written = co_await writing;
        if (!self)
            co_return false;
        if (!written) {
            setSaveError(
                QStringLiteral("会議記録を保存できませんでした。内容は画面に保持しています。空き容量・アクセス権を確認"
                               "して再保存するか、テキストを書き出してください。"));
            co_return false;
        }
        if (m_changeCounts.value(record.id) == changes)
            m_dirtyIDs.remove(record.id);
    }
    if (m_historyLoaded)
        setSaveError(std::nullopt);
    // A record changed while it was written stays changed; its change started the next autosave.
    co_return true;
}

void MeetingController::reloadHistory()
{
    // Changes not yet written win over the stored records.
    if (!m_dirtyIDs.isEmpty())
        return;
    // A load under way is overtaken: whatever it reads is older than what this one reads.
    cancel(m_historyLoad);
    launch(m_historyLoad,
           [this](std::stop_token stop, const BackgroundTask *self) { return loadHistory(stop, self); });
}

QCoro::Task<void> MeetingController::loadHistory(std::stop_token stop, const BackgroundTask *task)
{
    QPointer<MeetingController> self(this);
    const QHash<QUuid, quint64> changesBefore = m_changeCounts;
    const quint64 versionBefore = m_recordsVersion;
    struct Loaded {
        QList<MeetingRecord> records;
        bool unchanged = false;
    };
    auto loaded = std::make_shared<std::optional<Loaded>>();
    // The files are read and compared with the list as it is now on the reader thread; the UI
    // thread only takes the result.
    auto load = [repository = m_repository, before = m_records, loaded]() mutable {
        try {
            QList<MeetingRecord> records = repository.load();
            const bool unchanged = records == before;
            before = {};
            loaded->emplace(Loaded{std::move(records), unchanged});
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    QFuture<bool> loading = m_deps.reader(std::move(load));
    const bool succeeded = co_await loading;
    if (!self || stop.stop_requested())
        co_return;
    release(m_historyLoad, task);

    if (!succeeded) {
        setHistoryLoaded(false);
        setSaveError(
            QStringLiteral("会議記録を読み込めませんでした。保存フォルダのアクセス権とJSONファイルを確認してください。"
                           "既存ファイルは変更していません。"));
        co_return;
    }
    // Records changed in memory while the files were read keep what memory holds (a record that
    // memory no longer holds stays out); those the files do not hold yet stand in front, as new
    // records do.
    QSet<QUuid> changed;
    for (auto it = m_changeCounts.cbegin(); it != m_changeCounts.cend(); ++it)
        if (changesBefore.value(it.key()) != it.value())
            changed.insert(it.key());
    QList<MeetingRecord> records = std::move((*loaded)->records);
    if (!changed.isEmpty()) {
        QSet<QUuid> stored;
        for (const MeetingRecord &r : std::as_const(records))
            if (changed.contains(r.id))
                stored.insert(r.id);
        QList<MeetingRecord> merged;
        for (const MeetingRecord &r : std::as_const(m_records))
            if (changed.contains(r.id) && !stored.contains(r.id))
                merged.append(r);
        for (MeetingRecord &r : records) {
            if (!changed.contains(r.id)) {
                merged.append(std::move(r));
            } else if (const MeetingRecord *own = record(r.id)) {
                merged.append(*own);
            }
        }
        records = std::move(merged);
    }
    if (!changed.isEmpty() || m_recordsVersion != versionBefore || !(*loaded)->unchanged) {
        QList<MeetingRecord> previous = std::exchange(m_records, std::move(records));
        emit recordsChanged();
        // The list it replaced may be large: it is let go of off the UI thread.
        m_deps.reader([previous = std::move(previous)]() mutable {
            previous = {};
            return true;
        });
    }
    setHistoryLoaded(true);
    setSaveError(std::nullopt);
}

QCoro::Task<void> MeetingController::historyLoading()
{
    QPointer<MeetingController> self(this);
    // A newer load may take over while one is waited for.
    while (self && m_historyLoad && !m_historyLoad->finished.isSettled()) {
        const std::shared_ptr<BackgroundTask> running = m_historyLoad;
        co_await waitFor(running);
    }
}

int MeetingController::insertionIndex(Date start) const
{
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records[i].start < start)
            return i;
    return static_cast<int>(m_records.size());
}

void MeetingController::reloadRecords(const QList<MeetingRecord> &written, const QList<QUuid> &removed)
{
    if (written.isEmpty() && removed.isEmpty())
        return;
    if (!m_historyLoaded) {
        reloadHistory();
        return;
    }
    bool changed = false;
    // Each taken record counts as changed, so that a full load under way keeps it.
    for (const QUuid &id : removed) {
        if (m_dirtyIDs.contains(id))
            continue;
        ++m_changeCounts[id];
        const int i = indexOf(id);
        if (i >= 0) {
            releaseInBackground(QThreadPool::globalInstance(), m_records.takeAt(i));
            changed = true;
        }
    }
    for (const MeetingRecord &stored : written) {
        if (m_dirtyIDs.contains(stored.id))
            continue;
        ++m_changeCounts[stored.id];
        const int i = indexOf(stored.id);
        // A replaced note may be large: it is freed off the UI thread.
        if (i >= 0 && m_records[i].start == stored.start) {
            releaseInBackground(QThreadPool::globalInstance(), std::exchange(m_records[i], stored));
        } else {
            if (i >= 0)
                releaseInBackground(QThreadPool::globalInstance(), m_records.takeAt(i));
            m_records.insert(insertionIndex(stored.start), stored);
        }
        changed = true;
    }
    if (changed)
        emit recordsChanged();
}
