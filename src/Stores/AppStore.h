#pragma once

#include "Models/AppSnapshot.h"
#include "Models/EventDraft.h"
#include "Models/EventListEdit.h"
#include "Services/CalendarServiceTypes.h"
#include "Services/EventListMirroring.h"
#include "Services/GoogleAccountService.h"
#include "Stores/EventEditorState.h"
#include "Stores/EventMutationEngine.h"
#include "Stores/StoreRetryOperation.h"
#include "Support/AsyncGate.h"
#include "Support/CalendarContext.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class CalendarService;

// The one owner and writer of a workspace's calendar state. Lives on the main thread; every
// operation runs there and suspends while the calendar service works.
//
// Every write follows one frame: take the persistence transaction (FIFO, not re-entrant), keep the
// current snapshot as the rollback point, show the change at once, call the service, then show
// its answer or restore the rollback point, and release. Writes answer a Boolean and never throw;
// the sentence that explains a false is in lastError, and at most one retry is remembered.
//
// Observed fields notify only when an assignment changes the value. snapshotChanged() fires with
// any change of the accounts, calendars, events, tags, preferences or snapshot version.
//
// Coroutine arguments are taken by value: a caller's temporaries may be gone when a write resumes.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Account> accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QList<CalendarSource> calendars READ calendars NOTIFY calendarsChanged)
    Q_PROPERTY(QList<CalendarEvent> events READ events NOTIFY eventsChanged)
    Q_PROPERTY(QList<Tag> tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(AppPreferences preferences READ preferences NOTIFY preferencesChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool isGoogleAuthenticationPending READ isGoogleAuthenticationPending NOTIFY
            isGoogleAuthenticationPendingChanged)
    Q_PROPERTY(std::optional<QString> googleAuthenticationMessage READ googleAuthenticationMessage NOTIFY
            googleAuthenticationMessageChanged)
    Q_PROPERTY(bool hasTriedLoading READ hasTriedLoading NOTIFY hasTriedLoadingChanged)

public:
    // googleAccountService is present only when Google accounts are available; the workspace then
    // passes the same Google calendar service as both. Loads nothing and starts no task.
    // calendar is the user's calendar for drafts and the mutation engine.
    AppStore(std::shared_ptr<CalendarService> service, std::shared_ptr<GoogleAccountService> googleAccountService,
        QString googleOAuthConfigurationPath, CalendarContext calendar = CalendarContext::current(),
        EventMutationEngine mutationEngine = EventMutationEngine(), QObject *parent = nullptr);
    ~AppStore() override;

    // Observed state.
    const QList<Account> &accounts() const { return m_accounts; }
    const QList<CalendarSource> &calendars() const { return m_calendars; }
    const QList<CalendarEvent> &events() const { return m_events; }
    const QList<Tag> &tags() const { return m_tags; }
    const AppPreferences &preferences() const { return m_preferences; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isSyncing() const { return m_isSyncing; }
    bool isGoogleAuthenticationPending() const { return m_isGoogleAuthenticationPending; }
    const std::optional<QString> &googleAuthenticationMessage() const { return m_googleAuthenticationMessage; }

    // The current state as one snapshot (sync cursors normalised: one per calendar).
    AppSnapshot snapshot() const;
    bool hasGoogleAccountService() const { return m_googleAccountService != nullptr; }

    // A load from the service has ended, whether it succeeded or not. Until then an empty list of
    // calendars means "not read yet", not "none".
    bool hasTriedLoading() const { return m_hasTriedLoading; }

    // Read by tests and diagnostics; the banner shows the retry control whenever lastError is set.
    bool didLoad() const { return m_didLoad; }
    const std::optional<StoreRetryOperation> &retryOperation() const { return m_retryOperation; }
    bool isPersistenceTransactionActive() const { return m_transaction.isHeld(); }

    // --- Loading ---

    // Fills the state from the service once per store lifetime. Never throws; the outcome is in
    // the fields (a failure leaves its sentence and the retry "load").
    QCoro::Task<void> load(std::stop_token stop = {});

    // --- Persistence transaction and the banner ---

    // True: the caller holds the transaction and must release it exactly once. False happens only
    // when cancellation-aware and stopped before the grant. Not re-entrant.
    QCoro::Task<bool> acquirePersistenceTransaction(bool cancellationAware, std::stop_token stop = {});
    void releasePersistenceTransaction();
    // Removes the banner sentence and the remembered retry.
    void clearPersistenceMessage();
    // Runs the remembered retry once; the sentence stays until the re-run reports.
    QCoro::Task<void> retryLastOperation();
    // Cancels a running Google authorization, then waits for every write queued before the call.
    QCoro::Task<void> prepareForLogout();

    // --- Editor ---

    // The first reason the draft cannot be saved, or nothing. Does not touch the state.
    std::optional<QString> eventValidationMessage(const EventDraft &draft) const;
    // Whether the draft's time is free in the accounts asked. Never throws, takes no transaction;
    // a failed query is failure(), a cancelled one loading().
    QCoro::Task<EventAvailabilityState> eventAvailability(
        EventDraft draft, CalendarContext calendar, std::stop_token stop = {});

    // --- Event group writes ---

    // Creates a group (draft without groupID) or edits the group of editingEventID.
    QCoro::Task<bool> saveEvent(EventDraft draft, std::optional<QUuid> editingEventID);
    // Moves the whole group of the event (a busy block moves the event it mirrors).
    QCoro::Task<bool> moveEvent(QUuid eventID, DateInterval interval);
    QCoro::Task<bool> deleteEvent(QUuid eventID);
    QCoro::Task<bool> toggleTaskCompletion(QUuid eventID);

    // --- Standalone meetings (events in the built-in calendar only) ---

    // The created event, or nothing. The caller must not hold the transaction.
    QCoro::Task<std::optional<CalendarEvent>> createStandaloneMeeting(QString title, Date start, Date end);
    // True when the event already had these values or the change was saved.
    QCoro::Task<bool> updateStandaloneMeeting(QUuid eventID, QString title, Date start, Date end);

    // --- Visibility and preferences ---

    QCoro::Task<bool> toggleCalendarVisibility(QUuid calendarID);
    // The caller must hold the persistence transaction (read the preferences only after the grant).
    QCoro::Task<bool> updatePreferencesNow(AppPreferences preferences);
    QCoro::Task<bool> setPastSearchResultsIncluded(bool isIncluded);

    // --- Tags ---

    QCoro::Task<bool> addTag(Tag tag);
    QCoro::Task<bool> updateTag(Tag tag);
    QCoro::Task<bool> deleteTag(QUuid tagID);
    // Positions are counted in tags() at the moment of the call.
    QCoro::Task<bool> moveTags(QSet<int> fromOffsets, int toOffset);

    // --- Google accounts ---

    // At most once per 300 s (the instant is recorded before the refresh runs, whatever it does).
    QCoro::Task<bool> refreshGoogleAccountsIfNeeded(Date now);
    // Loads if needed, then synchronises every Google account; true also with nothing to do.
    QCoro::Task<bool> refreshGoogleAccounts(std::stop_token stop = {});
    QCoro::Task<bool> syncAllGoogleAccounts(std::stop_token stop = {});
    QCoro::Task<bool> syncGoogleAccount(QUuid accountID, std::stop_token stop = {});
    QCoro::Task<bool> disconnectGoogleAccount(QUuid accountID, std::stop_token stop = {});

    GoogleSyncStatus googleSyncStatus(const QUuid &accountID) const;
    QList<GoogleSyncWarning> googleSyncWarnings(const QUuid &accountID) const;
    // The status line of an account card.
    QString googleStatusMessage(const QUuid &accountID) const;
    // The hint shown when Google is not configured; nothing when it is.
    std::optional<QString> googleConfigurationMessage() const;

    // Browser authorization. Each does nothing while an authorization or a Google action runs.
    void connectGoogleAccount();
    void reconnectGoogleAccount(QUuid accountID);
    // Stops the running authorization; the attempt settles the state itself when it ends.
    void cancelGoogleAuthentication();

signals:
    void accountsChanged();
    void calendarsChanged();
    void eventsChanged();
    void tagsChanged();
    void preferencesChanged();
    void lastErrorChanged();
    void isSyncingChanged();
    void isGoogleAuthenticationPendingChanged();
    void googleAuthenticationMessageChanged();
    void hasTriedLoadingChanged();
    void snapshotChanged();
    void googleSyncStatusesChanged();
    void googleSyncWarningsChanged();

private:
    // Settles authorization attempts that are no longer current, which no public path can produce.
    friend class AppStoreTestProbe;

    class TransactionLease;
    struct GoogleAuthenticationAttempt;
    enum class GoogleStoreAction { connect, sync, reconnect, disconnect };
    struct GoogleAuthenticationRequest {
        // Absent: connect a new account. Present: reconnect that account.
        std::optional<QUuid> reconnectAccountID;
        QList<QUuid> accountIDs() const;
        GoogleStoreAction action() const;
    };
    using GoogleOperation = std::function<QCoro::Task<void>(GoogleAccountService &, std::stop_token)>;

    // Setters of the observed fields: they store the value and notify only on a real change.
    void setSnapshotVersion(int version);
    void setAccounts(QList<Account> accounts);
    void setCalendars(QList<CalendarSource> calendars);
    void setEvents(QList<CalendarEvent> events);
    void setTags(QList<Tag> tags);
    void setPreferences(AppPreferences preferences);
    void setLastError(std::optional<QString> text);
    void setIsSyncing(bool isSyncing);
    void setIsGoogleAuthenticationPending(bool pending);
    void setGoogleAuthenticationMessage(std::optional<QString> text);
    void noteLoadTried();
    void setGoogleSyncStatuses(QHash<QUuid, GoogleSyncStatus> statuses);
    void setGoogleSyncWarnings(QHash<QUuid, QList<GoogleSyncWarning>> warnings);

    QCoro::Task<TransactionLease> takeTransaction(bool cancellationAware, std::stop_token stop = {});

    void apply(const AppSnapshot &snapshot);
    // Throws the service's error; the caller holds the transaction.
    QCoro::Task<std::optional<CalendarServiceWarning>> reloadSnapshotFromService();
    // Saves the current state; on failure restores previous and remembers retry. eventsUndo: the
    // events were changed in place since previous was taken (its events are not read) and this
    // edit puts them back.
    QCoro::Task<bool> persistOrRollBack(AppSnapshot previous, std::optional<StoreRetryOperation> retry,
        std::optional<EventListEdit> eventsUndo = std::nullopt);
    // Changes the events in place by edit, then saves as persistOrRollBack. previous: the rollback
    // point for everything but the events (its events are not read).
    QCoro::Task<bool> persistEventEdit(AppSnapshot previous, EventListEdit edit);
    // Changes the event list in place and tells its readers, when the edit changes it (a group-write
    // edit or the undo of one, see EventListEdit::changes). Answers the edit that puts the list back,
    // or nothing when nothing changed. A list that a reader shares (a view's search on a worker) is
    // copied and changed on a worker thread instead, and the change shows when that is done.
    QCoro::Task<std::optional<EventListEdit>> showEventEdit(EventListEdit edit);
    void recordMessage(QString text);
    void recordMutationFailure(const std::exception_ptr &error, std::optional<StoreRetryOperation> retry);
    // Shows the service's answer to a confirmed group write: its complete list, or the correction of
    // the list as the write changed it.
    QCoro::Task<void> showWriteAnswer(EventListMirroring::WriteAnswer answer);
    // After a failed group write: puts the list back with undo (the edit showEventEdit answered),
    // then reports the failure or hands a partial Google write on.
    QCoro::Task<bool> finishGroupWrite(std::exception_ptr error, std::optional<QUuid> groupID,
        QList<CalendarEvent> desiredEvents, std::optional<EventListEdit> undo, std::optional<StoreRetryOperation> retry);

    QCoro::Task<bool> saveEventHoldingTransaction(EventDraft draft, std::optional<QUuid> editingEventID);
    QCoro::Task<bool> setTaskCompletion(QUuid eventID, bool isCompleted);
    QCoro::Task<bool> setCalendarVisibility(QUuid calendarID, bool isVisible);
    std::optional<QString> validatedTagName(const QString &name, const std::optional<QUuid> &excluding);
    void normalizeTagOrder();
    QCoro::Task<bool> setTagOrder(QList<QUuid> order);

    QCoro::Task<bool> handlePartialGoogleMutation(std::exception_ptr error, std::optional<QUuid> groupID,
        QList<CalendarEvent> completeDesiredEvents, AppSnapshot previous);
    QCoro::Task<void> retryGoogleMutation(PendingGoogleMutation pending);
    QCoro::Task<void> refreshGoogleState();
    QCoro::Task<bool> performGoogleAction(
        GoogleStoreAction action, QList<QUuid> accountIDs, GoogleOperation operation, std::stop_token stop);
    void recordGoogleActionFailure(
        const std::exception_ptr &error, GoogleStoreAction action, const QList<QUuid> &accountIDs);
    QList<QUuid> googleAccountIDs() const;

    std::shared_ptr<GoogleAuthenticationAttempt> beginGoogleAuthentication(GoogleAuthenticationRequest request);
    static QCoro::Task<void> runGoogleAuthentication(QPointer<AppStore> store,
        std::shared_ptr<GoogleAuthenticationAttempt> attempt, std::shared_ptr<GoogleAccountService> google);
    QCoro::Task<bool> completeGoogleAuthentication(std::shared_ptr<GoogleAuthenticationAttempt> attempt,
        std::exception_ptr providerError, bool ownsPersistenceTransaction);
    void restoreAuthenticationStatuses(const QHash<QUuid, GoogleSyncStatus> &previous, bool onlyWhenStillSyncing);
    QCoro::Task<bool> waitForGoogleAuthentication(std::shared_ptr<GoogleAuthenticationAttempt> attempt);

    const std::shared_ptr<CalendarService> m_service;
    const std::shared_ptr<GoogleAccountService> m_googleAccountService;
    const QString m_googleOAuthConfigurationPath;
    const CalendarContext m_calendar;
    const EventMutationEngine m_mutationEngine;

    int m_snapshotVersion = AppSnapshot::currentVersion;
    QList<GoogleCalendarSyncState> m_googleSyncStates;
    AsyncGate m_transaction;
    bool m_didLoad = false;
    bool m_hasTriedLoading = false;
    std::optional<StoreRetryOperation> m_retryOperation;
    std::shared_ptr<GoogleAuthenticationAttempt> m_googleAuthenticationTask;
    std::optional<QUuid> m_googleAuthenticationGeneration;
    std::optional<Date> m_lastAutomaticGoogleRefresh;
    QHash<QUuid, GoogleSyncStatus> m_googleSyncStatuses;
    QHash<QUuid, QList<GoogleSyncWarning>> m_googleSyncWarnings;

    QList<Account> m_accounts;
    QList<CalendarSource> m_calendars;
    QList<CalendarEvent> m_events;
    QList<Tag> m_tags;
    AppPreferences m_preferences = AppPreferences::defaults();
    std::optional<QString> m_lastError;
    bool m_isSyncing = false;
    bool m_isGoogleAuthenticationPending = false;
    std::optional<QString> m_googleAuthenticationMessage;
};
