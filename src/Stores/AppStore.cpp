/*
 * Holds the calendar state (snapshot version, accounts, calendars, events, tags, preferences, sync
 * states and statuses) as observed fields whose setters emit signals only when a value really
 * changes, and persists that state through a CalendarService. Loading and every write are
 * serialized by one persistence transaction, taken as a TransactionLease. The AppStoreDetail
 * helpers route services that implement EventListMirroring to their mirrored calls. Event edits
 * are applied in place when that is cheap, and otherwise on a copy made on a worker thread.
 * persistOrRollBack saves the snapshot; on failure it undoes the edit, restores the previous
 * state, shows the error and keeps a retry operation for retryLastOperation.
 */
#include "Stores/AppStore.h"

#include "Services/BackgroundJob.h"
#include "Services/CalendarService.h"
#include "Services/EventListMirroring.h"
#include "Stores/AppStoreInternals.h"
#include "Support/ObservedValue.h"
#include "Support/SerialExecutor.h"
#include "Support/StartLog.h"

namespace AppStoreDetail {

// A null pointer or an exception outside the common error base yields the generic calendar-service
// sentence, so callers always get some text.
QString describe(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SorvelError &known) {
        return known.localizedDescription();
    } catch (...) {
    }
    return CalendarServiceError().localizedDescription();
}

// Only a partial Google mutation failure yields a value, carrying its operation and its remaining
// and conflicting destinations; every other error gives nullopt.
std::optional<PartialWrite> partialWrite(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const GoogleMutationPartialFailure &failure) {
        return PartialWrite{failure.operation(), failure.remainingDestinations(), failure.conflictingDestinations()};
    } catch (...) {
    }
    return std::nullopt;
}

std::exception_ptr cancellation()
{
    return std::make_exception_ptr(CancellationError(CancellationError::Reason::taskCancelled));
}

// Keeps the events of one group in their list order.
QList<CalendarEvent> groupEvents(const QList<CalendarEvent> &events, const QUuid &groupID)
{
    QList<CalendarEvent> group;
    for (const CalendarEvent &event : events)
        if (event.groupID == groupID)
            group.append(event);
    return group;
}

// Lists at or below kEventsCopiedOnUiThread are freed here. Larger ones go to the global pool so
// that destroying them does not stall the UI thread.
void releaseInBackground(QList<CalendarEvent> events)
{
    if (events.size() <= kEventsCopiedOnUiThread)
        return;
    ::releaseInBackground(QThreadPool::globalInstance(), std::move(events));
}

// Only a mirroring service receives the group positions. A plain service gets the matching create,
// update or delete call, and its answer carries only the events.
QCoro::Task<EventListMirroring::WriteAnswer> writeGroup(std::shared_ptr<CalendarService> service, GroupWrite write,
    QUuid groupID, QList<CalendarEvent> events, QList<qsizetype> groupPositions)
{
    if (auto *mirroring = dynamic_cast<EventListMirroring *>(service.get()))
        co_return co_await mirroring->writeMirroredGroup(write, groupID, std::move(events), std::move(groupPositions));
    EventListMirroring::WriteAnswer answer;
    switch (write) {
    case GroupWrite::create:
        answer.events = co_await service->createEvents(std::move(events));
        break;
    case GroupWrite::update:
        answer.events = co_await service->updateEvents(groupID, std::move(events));
        break;
    case GroupWrite::remove:
        answer.events = co_await service->deleteEvents(groupID);
        break;
    }
    co_return answer;
}

// eventsUnchanged reaches only a mirroring service; a plain service always saves the whole
// snapshot.
QCoro::Task<void> saveSnapshot(std::shared_ptr<CalendarService> service, AppSnapshot snapshot, bool eventsUnchanged)
{
    if (auto *mirroring = dynamic_cast<EventListMirroring *>(service.get()))
        co_await mirroring->saveMirrored(std::move(snapshot), eventsUnchanged);
    else
        co_await service->save(std::move(snapshot));
}

// A mirroring service answers from its mirror instead of running a query.
QCoro::Task<QList<CalendarEvent>> fetchAllEvents(std::shared_ptr<CalendarService> service)
{
    if (auto *mirroring = dynamic_cast<EventListMirroring *>(service.get()))
        co_return co_await mirroring->fetchMirroredEvents();
    co_return co_await service->fetchEvents(CalendarEventQuery{std::nullopt, std::nullopt, true});
}

} // namespace AppStoreDetail

using namespace AppStoreDetail;

AppStore::AppStore(std::shared_ptr<CalendarService> service, std::shared_ptr<GoogleAccountService> googleAccountService,
    QString googleOAuthConfigurationPath, CalendarContext calendar, EventMutationEngine mutationEngine, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_googleAccountService(std::move(googleAccountService))
    , m_googleOAuthConfigurationPath(std::move(googleOAuthConfigurationPath))
    , m_calendar(std::move(calendar))
    , m_mutationEngine(std::move(mutationEngine))
{
    // Every method uses m_service without a null check.
    Q_ASSERT(m_service);
}

AppStore::~AppStore()
{
    // The attempt holds the store weakly and ends at its next step.
    if (m_googleAuthenticationTask)
        m_googleAuthenticationTask->stop.request_stop();
}

// --- Observed fields ---

void AppStore::setSnapshotVersion(int version)
{
    // The version belongs only to the snapshot, so it emits no signal of its own.
    if (!assignIfChanged(m_snapshotVersion, version))
        return;
    emit snapshotChanged();
}

void AppStore::setAccounts(QList<Account> accounts)
{
    if (!assignIfChanged(m_accounts, std::move(accounts)))
        return;
    emit accountsChanged();
    emit snapshotChanged();
}

void AppStore::setCalendars(QList<CalendarSource> calendars)
{
    if (!assignIfChanged(m_calendars, std::move(calendars)))
        return;
    emit calendarsChanged();
    emit snapshotChanged();
}

void AppStore::setEvents(QList<CalendarEvent> events)
{
    if (!assignIfChanged(m_events, std::move(events)))
        return;
    emit eventsChanged();
    emit snapshotChanged();
}

void AppStore::setTags(QList<Tag> tags)
{
    if (!assignIfChanged(m_tags, std::move(tags)))
        return;
    emit tagsChanged();
    emit snapshotChanged();
}

void AppStore::setPreferences(AppPreferences preferences)
{
    if (!assignIfChanged(m_preferences, std::move(preferences)))
        return;
    emit preferencesChanged();
    emit snapshotChanged();
}

// The error text is not part of the snapshot, so snapshotChanged is not emitted here.
void AppStore::setLastError(std::optional<QString> text)
{
    if (!assignIfChanged(m_lastError, std::move(text)))
        return;
    emit lastErrorChanged();
}

void AppStore::setIsSyncing(bool isSyncing)
{
    if (!assignIfChanged(m_isSyncing, isSyncing))
        return;
    emit isSyncingChanged();
}

void AppStore::setIsGoogleAuthenticationPending(bool pending)
{
    if (!assignIfChanged(m_isGoogleAuthenticationPending, pending))
        return;
    emit isGoogleAuthenticationPendingChanged();
}

void AppStore::setGoogleAuthenticationMessage(std::optional<QString> text)
{
    if (!assignIfChanged(m_googleAuthenticationMessage, std::move(text)))
        return;
    emit googleAuthenticationMessageChanged();
}

// A one-way flag: once true, later calls emit nothing.
void AppStore::noteLoadTried()
{
    if (!assignIfChanged(m_hasTriedLoading, true))
        return;
    emit hasTriedLoadingChanged();
}

void AppStore::setGoogleSyncStatuses(QHash<QUuid, GoogleSyncStatus> statuses)
{
    if (!assignIfChanged(m_googleSyncStatuses, std::move(statuses)))
        return;
    emit googleSyncStatusesChanged();
}

void AppStore::setGoogleSyncWarnings(QHash<QUuid, QList<GoogleSyncWarning>> warnings)
{
    if (!assignIfChanged(m_googleSyncWarnings, std::move(warnings)))
        return;
    emit googleSyncWarningsChanged();
}

// --- Snapshot and loading ---

AppSnapshot AppStore::snapshot() const
{
    // The sync states are taken as they are; they have no setter and no signal.
    return AppSnapshot(m_snapshotVersion, m_accounts, m_calendars, m_events, m_tags, m_preferences, m_googleSyncStates);
}

// Each setter emits only for a field that changed. The sync states are assigned silently, since no
// observer watches them.
void AppStore::apply(const AppSnapshot &snapshot)
{
    setSnapshotVersion(snapshot.version);
    setAccounts(snapshot.accounts);
    setCalendars(snapshot.calendars);
    setEvents(snapshot.events);
    setTags(snapshot.tags);
    setPreferences(snapshot.preferences);
    m_googleSyncStates = snapshot.googleSyncStates;
}

QCoro::Task<std::optional<CalendarServiceWarning>> AppStore::reloadSnapshotFromService()
{
    // Nothing is applied until all four reads succeeded, so views never see a half-read state.
    const QPointer<AppStore> self(this);
    const std::shared_ptr<CalendarService> service = m_service;
    // The four reads run in order. A throw from any of them skips apply, so the store keeps its
    // old state.
    CalendarLoadResult loaded = co_await service->load();
    QList<Account> accounts = co_await service->fetchAccounts();
    QList<CalendarSource> calendars = co_await service->fetchCalendars(std::nullopt);
    QList<CalendarEvent> events = co_await fetchAllEvents(service);
    // Checked once after all four reads, because no field is touched before then.
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    AppSnapshot snapshot = std::move(loaded.snapshot);
    snapshot.accounts = std::move(accounts);
    snapshot.calendars = std::move(calendars);
    snapshot.events = std::move(events);
    apply(snapshot);
    co_return loaded.warning;
}

QCoro::Task<void> AppStore::load(std::stop_token stop)
{
    const QPointer<AppStore> self(this);
    // The transaction is taken cancellation-aware. A lease that was not granted, a fired token or
    // an earlier successful load ends the call quietly, so only the first successful load applies
    // anything.
    TransactionLease lease = co_await takeTransaction(true, stop);
    if (!lease.holds() || stop.stop_requested() || m_didLoad)
        co_return;

    std::optional<CalendarServiceWarning> warning;
    std::exception_ptr error;
    try {
        warning = co_await reloadSnapshotFromService();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed load becomes the retry operation, and the attempt is marked as tried so views can
    // show the error.
    if (error) {
        m_retryOperation = StoreRetryOperation::load();
        setLastError(describe(error));
        noteLoadTried();
        co_return;
    }
    // Set before the Google refresh, so a load retried after that refresh still ends early.
    m_didLoad = true;
    qCInfo(lcStart) << "calendar loaded:" << m_events.size() << "events";
    noteLoadTried();
    if (dynamic_cast<EventListMirroring *>(m_service.get())) {
        // The mirror came as the service's own list, which the service replaces on its worker
        // before its next operation; awaiting one keeps a first write from copying every event.
        co_await m_service->fetchAccounts();
        if (!self)
            co_return;
    }
    co_await refreshGoogleState();
    if (!self)
        co_return;
    // The retry is cleared, and the error replaced by the load warning or cleared, only after the
    // Google refresh has finished.
    m_retryOperation.reset();
    if (warning)
        setLastError(warning->localizedDescription());
    else
        setLastError(std::nullopt);
}

// --- Transaction ---

QCoro::Task<bool> AppStore::acquirePersistenceTransaction(bool cancellationAware, std::stop_token stop)
{
    // An already-fired token refuses the transaction without joining the queue.
    if (cancellationAware && stop.stop_requested())
        co_return false;
    // Without cancellation awareness the wait ignores the caller's token entirely. (No conditional
    // expressions with temporaries in coroutines: g++ 12 destroys such temporaries twice.)
    std::stop_token token;
    if (cancellationAware)
        token = std::move(stop);
    bool granted = true;
    // A cancelled wait throws CancellationError, which becomes false. Any other exception leaves
    // this coroutine.
    try {
        co_await m_transaction.acquire(token);
    } catch (const CancellationError &) {
        granted = false;
    }
    co_return granted;
}

void AppStore::releasePersistenceTransaction()
{
    m_transaction.release();
}

QCoro::Task<AppStore::TransactionLease> AppStore::takeTransaction(bool cancellationAware, std::stop_token stop)
{
    // An empty lease is returned when not granted; callers test holds() before writing.
    const bool granted = co_await acquirePersistenceTransaction(cancellationAware, std::move(stop));
    TransactionLease lease;
    if (granted)
        lease = TransactionLease(this);
    co_return lease;
}

// --- Saving, messages and the retry ---

QCoro::Task<std::optional<EventListEdit>> AppStore::showEventEdit(EventListEdit edit)
{
    // An edit that changes nothing returns nullopt, which callers read as nothing to undo.
    if (!edit.changes(m_events))
        co_return std::nullopt;
    // An unshared or small list is edited in place, and the returned edit undoes the change.
    if (m_events.isDetached() || m_events.size() <= kEventsCopiedOnUiThread) {
        EventListEdit undo = edit.apply(m_events);
        emit eventsChanged();
        emit snapshotChanged();
        co_return undo;
    }
    // A reader shares the list: changing it here would copy every event on the UI thread. The
    // readers keep the list they have; the store takes a changed copy made on a worker. Writers
    // hold the transaction, so the list does not change meanwhile.
    const QPointer<AppStore> self(this);
    // The capture shares the list without copying its events. separateCopy makes the deep copy on
    // the worker, and clearing events drops the worker's share before the edit.
    auto copyAndEdit = [events = m_events, edit = std::move(edit)]() mutable {
        QList<CalendarEvent> copy = EventListEdit::separateCopy(events);
        events = {};
        EventListEdit undo = edit.apply(copy);
        return std::make_pair(std::move(copy), std::move(undo));
    };
    std::pair<QList<CalendarEvent>, EventListEdit> edited
        = co_await runInBackground(QThreadPool::globalInstance(), std::move(copyAndEdit));
    // When the store is gone, the edited copy is freed off the UI thread and nothing is returned
    // to undo.
    if (!self) {
        releaseInBackground(std::move(edited.first));
        co_return std::nullopt;
    }
    // After the swap, edited.first holds the old list, which is freed in the background.
    std::swap(m_events, edited.first);
    // The readers may be done meanwhile and the old list ours alone.
    releaseInBackground(std::move(edited.first));
    emit eventsChanged();
    emit snapshotChanged();
    co_return std::move(edited.second);
}

QCoro::Task<bool> AppStore::persistOrRollBack(AppSnapshot previous, std::optional<StoreRetryOperation> retry,
    std::optional<EventListEdit> eventsUndo)
{
    const QPointer<AppStore> self(this);
    const std::shared_ptr<CalendarService> service = m_service;
    // Unchanged events are the very list taken as the rollback point (any change made a new one
    // or is undone by eventsUndo).
    const bool eventsUnchanged = !eventsUndo && previous.events.isSharedWith(m_events);
    std::exception_ptr error;
    try {
        co_await saveSnapshot(service, snapshot(), eventsUnchanged);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!error) {
        clearPersistenceMessage();
        co_return true;
    }
    // The edit is undone through showEventEdit, and previous.events is refilled from the result.
    // In persistEventEdit it was emptied, so apply would otherwise wipe the events.
    if (eventsUndo) {
        co_await showEventEdit(std::move(*eventsUndo));
        if (!self)
            co_return false;
        previous.events = m_events;
    }
    apply(previous);
    setLastError(describe(error));
    // Stored only on failure; a successful save clears both the message and the retry.
    m_retryOperation = std::move(retry);
    co_return false;
}

QCoro::Task<bool> AppStore::persistEventEdit(AppSnapshot previous, EventListEdit edit)
{
    const QPointer<AppStore> self(this);
    // Holding the list across the edit would make it copy every event.
    previous.events = {};
    std::optional<EventListEdit> undo = co_await showEventEdit(std::move(edit));
    if (!self)
        co_return false;
    // For an edit that changes nothing, the current list is the rollback point and also makes
    // eventsUnchanged true.
    if (!undo)
        previous.events = m_events;
    co_return co_await persistOrRollBack(std::move(previous), std::nullopt, std::move(undo));
}

// The text is shown without a retry, so retryLastOperation does nothing for it.
void AppStore::recordMessage(QString text)
{
    setLastError(std::move(text));
    m_retryOperation.reset();
}

void AppStore::clearPersistenceMessage()
{
    setLastError(std::nullopt);
    m_retryOperation.reset();
}

QCoro::Task<void> AppStore::retryLastOperation()
{
    if (!m_retryOperation)
        co_return;
    // The sentence stays visible until the re-run succeeds or reports something else.
    const StoreRetryOperation operation = *std::exchange(m_retryOperation, std::nullopt);

    if (const auto *visibility = operation.as<StoreRetryOperation::SetCalendarVisibility>()) {
        co_await setCalendarVisibility(visibility->id, visibility->isVisible);
    } else if (const auto *preferences = operation.as<StoreRetryOperation::UpdatePreferences>()) {
        // This rerun takes the transaction itself, without cancellation, and updatePreferencesNow
        // runs under it.
        TransactionLease lease = co_await takeTransaction(false);
        co_await updatePreferencesNow(preferences->preferences);
    } else if (const auto *past = operation.as<StoreRetryOperation::IncludePastSearchResults>()) {
        co_await setPastSearchResultsIncluded(past->isIncluded);
    } else if (const auto *task = operation.as<StoreRetryOperation::SetTaskCompletion>()) {
        co_await setTaskCompletion(task->eventID, task->isCompleted);
    } else if (const auto *sync = operation.as<StoreRetryOperation::SyncGoogleAccount>()) {
        co_await syncGoogleAccount(sync->accountID);
    } else if (const auto *reconnect = operation.as<StoreRetryOperation::ReconnectGoogleAccount>()) {
        // The wait happens only when an attempt was begun.
        if (auto attempt = beginGoogleAuthentication(GoogleAuthenticationRequest{reconnect->accountID}))
            co_await waitForGoogleAuthentication(std::move(attempt));
    } else if (const auto *mutation = operation.as<StoreRetryOperation::GoogleMutation>()) {
        co_await retryGoogleMutation(mutation->pending);
    } else if (operation.as<StoreRetryOperation::Load>()) {
        // Rerunning the load does nothing once an earlier load has succeeded.
        co_await load();
    } else if (operation.as<StoreRetryOperation::ConnectGoogleAccount>()) {
        if (auto attempt = beginGoogleAuthentication(GoogleAuthenticationRequest{std::nullopt}))
            co_await waitForGoogleAuthentication(std::move(attempt));
    } else if (operation.as<StoreRetryOperation::SyncAllGoogleAccounts>()) {
        co_await syncAllGoogleAccounts();
    }
}

QCoro::Task<void> AppStore::prepareForLogout()
{
    const QPointer<AppStore> self(this);
    // A pending Google sign-in is stopped and awaited before the transaction is queued, so it
    // cannot write after logout prepares.
    if (std::shared_ptr<GoogleAuthenticationAttempt> attempt = m_googleAuthenticationTask) {
        attempt->stop.request_stop();
        co_await waitForGoogleAuthentication(attempt);
        if (!self)
            co_return;
    }
    // Queued behind every write asked for before this call.
    TransactionLease lease = co_await takeTransaction(false);
}
