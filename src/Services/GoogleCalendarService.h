#pragma once

#include "Google/GoogleCalendarAPIClient.h"
#include "Services/CalendarService.h"
#include "Services/EventListMirroring.h"
#include "Services/GoogleAccountService.h"
#include "Services/GoogleMutationAccounting.h"
#include "Services/GoogleSnapshotEdits.h"
#include "Support/AsyncGate.h"
#include "Support/Date.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class EventListEditing;
class QThreadPool;
struct GoogleCalendarListEntryDTO;
struct GoogleIdentity;

// The calendar back end of a workspace with Google accounts: it wraps the local calendar service,
// which alone reads and writes the stored snapshot, and adds Google accounts (connect, reconnect,
// disconnect), their synchronisation, writes of event groups to Google and free/busy across
// accounts. The status and warnings of each account and the time zone Google reported for each
// calendar are kept in memory only.
//
// The object lives on the thread that creates it, and so do its operations; the pure merges run on
// a worker thread of its own so that large snapshots never hold up that thread. Every operation
// that writes the snapshot or acts on an account (save, the event-group writes and their retry,
// connect, reconnect, disconnect, sync) holds one FIFO gate for its whole run, a browser sign-in
// or the requests to Google included; operations asked for meanwhile wait their turn. Loads,
// fetches, free/busy and the status reads never wait for the gate. The gate is not re-entrant: a
// gated operation runs the other operations' bodies, never the gated operations themselves.
//
// The app store keeps a mirror of the stored events (EventListMirroring): the service relays the
// local service's and corrects it with what Google confirmed, which the local service stores as an
// edit of its list (EventListEditing). Over a calendar service that takes no edits, mirrored
// writes answer the complete list.
class GoogleCalendarService final : public CalendarService, public GoogleAccountService, public EventListMirroring {
public:
    // What the service reaches of the Google sign-in layer, supplied by the workspace.
    struct IdentityActions {
        // Signs a new account in through the browser; stores its credential.
        std::function<QCoro::Task<GoogleIdentity>(std::stop_token)> connect;
        // Signs the account with this subject in again.
        std::function<QCoro::Task<GoogleIdentity>(QString subject, std::stop_token)> reconnect;
        // Forgets the stored credential of the subject (a missing one counts as forgotten).
        std::function<QCoro::Task<void>(QString subject, std::stop_token)> disconnect;
        // A new REST client for the subject, with a token provider of its own; sends nothing.
        std::function<GoogleCalendarAPIClient(QString subject)> makeAPIClient;
    };
    using Clock = std::function<Date()>;

    GoogleCalendarService(std::shared_ptr<CalendarService> localService, IdentityActions actions, Clock now = &Date::now);
    ~GoogleCalendarService() override;

    GoogleCalendarService(const GoogleCalendarService &) = delete;
    GoogleCalendarService &operator=(const GoogleCalendarService &) = delete;

    // --- CalendarService ---

    // Exactly what the local service answers, warning included.
    QCoro::Task<CalendarLoadResult> load(std::stop_token stop = {}) override;
    // Stores the app's own fields of Google records and every local record; Google's own content
    // and the sync states stay as stored (see GoogleProviderState).
    QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token stop = {}) override;
    QCoro::Task<QList<Account>> fetchAccounts(std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarSource>> fetchCalendars(std::optional<QSet<QUuid>> accountIDs,
                                                      std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery query, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent> events, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                   std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid groupID, std::stop_token stop = {}) override;
    // Local calendars answer from the stored events; Google calendars from Google's free/busy
    // query refined by their event listing for the interval (one request per 50 calendars of an
    // account and one listing per calendar). The first failing account fails the whole query.
    QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
                                                      std::optional<QUuid> excludingGroupID,
                                                      std::stop_token stop = {}) override;

    // --- GoogleAccountService ---

    QCoro::Task<QList<CalendarEvent>> retryGoogleMutation(GoogleMutationOperation operation, QUuid groupID,
                                                          QList<CalendarEvent> events,
                                                          QList<GoogleMutationDestination> targets,
                                                          std::stop_token stop = {}) override;
    // Signs an account in and records it; its calendars and events arrive with its next sync.
    QCoro::Task<Account> connectGoogleAccount(std::stop_token stop = {}) override;
    QCoro::Task<void> syncGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    // One account after another under one hold of the gate; every failure is reported together at
    // the end as partialSync.
    QCoro::Task<void> syncAllGoogleAccounts(std::stop_token stop = {}) override;
    QCoro::Task<Account> reconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    // Forgets the credential, then removes the account, its calendars, their events and sync
    // states. Nothing is sent to Google.
    QCoro::Task<void> disconnectGoogleAccount(QUuid accountID, std::stop_token stop = {}) override;
    QCoro::Task<GoogleSyncStatus> googleSyncStatus(QUuid accountID) override;
    QCoro::Task<QList<GoogleSyncWarning>> googleSyncWarnings(QUuid accountID) override;

    // --- EventListMirroring ---

    QCoro::Task<QList<CalendarEvent>> fetchMirroredEvents() override;
    // The gated group writes; the group's positions are not needed.
    QCoro::Task<WriteAnswer> writeMirroredGroup(GroupWrite write, QUuid groupID, QList<CalendarEvent> events,
                                                QList<qsizetype> groupPositions) override;
    // save(): when Google's content changes none of the caller's events, the caller's list stays
    // the mirror.
    QCoro::Task<void> saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged) override;

private:
    // One account's synchronisation, not yet stored.
    struct AccountSyncOutcome {
        AppSnapshot snapshot;
        QList<GoogleSyncWarning> warnings;
        QList<QUuid> failedCalendarIDs;
        QHash<QUuid, QTimeZone> calendarTimeZones;
    };
    struct CalendarFetchResult {
        QList<GoogleCalendarListEntryDTO> entries;
        qint64 skippedItemCount = 0;
    };

    // How one Google calendar is reached: its trimmed Google id, the zone its events are written
    // in, and a REST client of its account.
    struct ProviderContext {
        QString googleCalendarID;
        QTimeZone timeZone;
        GoogleCalendarAPIClient client;
    };

    // For a mirrored write: the group and the events the caller's mirror took by the rule.
    struct MirroredGroup {
        QUuid groupID;
        QList<CalendarEvent> events;
    };

    // One event write under way: its changes to the snapshot, which destinations remain, the
    // conflicts it found and whether a cancellation stopped it.
    struct MutationRun {
        MutationRun(const std::optional<QList<GoogleMutationDestination>> &targeting, std::optional<MirroredGroup> mirror)
            : accounting(targeting), mirrored(std::move(mirror))
        {
        }
        GoogleSnapshotEdits edits;
        GoogleMutationAccounting accounting;
        QList<GoogleMutationDestination> conflicts;
        bool cancelled = false;
        std::optional<MirroredGroup> mirrored;
    };

    // What a run hands back: the complete event list, or for a mirrored write the answer to the
    // caller's mirror.
    struct RunAnswer {
        QList<CalendarEvent> events;
        WriteAnswer mirrored;
    };

    // Holds the gate, or throws CancellationError (releasing a gate granted to a stopped caller).
    QCoro::Task<void> acquireGate(std::stop_token stop);
    QCoro::Task<AppSnapshot> loadSnapshot();
    QCoro::Task<void> saveUngated(AppSnapshot snapshot);
    QCoro::Task<Account> connectGoogleAccountUngated(std::stop_token stop);
    QCoro::Task<Account> reconnectGoogleAccountUngated(QUuid accountID, std::stop_token stop);
    QCoro::Task<void> disconnectGoogleAccountUngated(QUuid accountID, std::stop_token stop);
    QCoro::Task<void> syncGoogleAccountUngated(QUuid accountID, std::stop_token stop);
    QCoro::Task<void> syncAllGoogleAccountsUngated(std::stop_token stop);

    // The event writes; targeting absent is a first attempt, a list a retry of exactly those.
    // mirrored: the caller keeps a mirror, which the answer corrects.
    QCoro::Task<RunAnswer> createEventsUngated(QList<CalendarEvent> events,
                                               std::optional<QList<GoogleMutationDestination>> targeting,
                                               bool mirrored, std::stop_token stop);
    QCoro::Task<RunAnswer> updateEventsUngated(QUuid groupID, QList<CalendarEvent> events,
                                               std::optional<QList<GoogleMutationDestination>> targeting,
                                               bool mirrored, std::stop_token stop);
    QCoro::Task<RunAnswer> deleteEventsUngated(QUuid groupID, std::optional<QList<GoogleMutationDestination>> targeting,
                                               bool mirrored, std::stop_token stop);
    // None for a calendar that lives only here. Throws accountNotFound for a Google calendar
    // without account, reconnectRequired when its account is gone or has no subject, and what
    // the client factory throws.
    std::optional<ProviderContext> providerContext(const CalendarEvent &event, const AppSnapshot &snapshot) const;
    // Google's copy of the event mapped onto the local one's identity and app-owned fields; none
    // when Google answers that it is gone (404, 410).
    QCoro::Task<std::optional<CalendarEvent>> currentRemoteEventIfPresent(ProviderContext context, QString googleEventID,
                                                                          CalendarEvent local, std::stop_token stop);
    // After an error that says the account must sign in again: its status, and its stored flag
    // with the write's save.
    void markReconnectIfNeeded(const std::exception_ptr &error, const QUuid &accountID, GoogleSnapshotEdits &edits);
    // Deletes the member at Google with its etag; after a refused etag, a copy gone counts as
    // deleted, a copy changed since is a conflict (taken in here), an unchanged one is deleted once
    // more. Other failures are thrown. The run lives in the caller's frame.
    QCoro::Task<void> deleteAtGoogle(ProviderContext context, QString googleEventID, CalendarEvent member,
                                     GoogleMutationDestination destination, MutationRun &run, std::stop_token stop);
    // Records a failed step; answers true for a cancellation, which stops the run.
    bool recordStepFailure(const std::exception_ptr &error, const GoogleMutationDestination &destination,
                           MutationRun &run);
    // Ends a run: the plain cancellation when a first attempt was stopped before anything changed,
    // else one save of the loaded snapshot with the run's changes, then the partial-write report
    // when destinations remain. Answers the saved events (or the caller's correction). The caller
    // hands the loaded snapshot over: the local service then changes its list in place.
    QCoro::Task<RunAnswer> finishRun(GoogleMutationOperation operation, AppSnapshot loaded, MutationRun run);

    QCoro::Task<AccountSyncOutcome> synchronizeAccount(QUuid accountID, AppSnapshot snapshot, std::stop_token stop);
    QCoro::Task<CalendarFetchResult> fetchAllCalendars(GoogleCalendarAPIClient client, std::stop_token stop);
    QCoro::Task<QList<GoogleEventPage>> fetchAllEventPages(GoogleCalendarAPIClient client, QString googleCalendarID,
                                                           std::optional<QString> syncToken, std::stop_token stop);
    QCoro::Task<QList<GoogleEventPage>> fetchAllAvailabilityEventPages(GoogleCalendarAPIClient client,
                                                                       QString googleCalendarID, DateInterval interval,
                                                                       std::stop_token stop);
    // The zone for mapping a calendar's events: the listed zone, the stored one, the one the last
    // sync reported, else the system's.
    QTimeZone calendarTimeZone(const std::optional<QString> &listedZone, const CalendarSource &calendar) const;

    // The first account with the id; throws accountNotFound.
    QCoro::Task<Account> account(QUuid accountID);
    // Stores the account as needing a new sign-in; nothing when there is no such account.
    QCoro::Task<void> markAccountDisconnected(QUuid accountID);

    const std::shared_ptr<CalendarService> m_localService;
    // The same service when it takes group writes as edits (the local one does).
    EventListEditing *const m_editing;
    const IdentityActions m_actions;
    const Clock m_now;
    AsyncGate m_transactionGate;
    QHash<QUuid, GoogleSyncStatus> m_statuses;
    QHash<QUuid, QList<GoogleSyncWarning>> m_warnings;
    QHash<QUuid, QTimeZone> m_calendarTimeZones;
    // Last member: destroyed first, after its running job has finished.
    std::unique_ptr<QThreadPool> m_workers;
};
