// Synchronisation of Google accounts: one account or all of them, the calendar list and the event
// listings of the selected calendars, and the pagers that follow listings to their last page.

#include "Services/GoogleCalendarService.h"

#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleLog.h"
#include "Services/BackgroundJob.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/GoogleSyncEngine.h"
#include "Services/GoogleSyncIdentity.h"

#include <QSet>

using GoogleSyncIdentity::nonempty;

namespace {

using APIKind = GoogleCalendarAPIError::Kind;

// Maps each error kind to its enumerator's spelling for the log; a value outside the listed cases
// leaves the switch and gives "unknown".
const char *caseName(APIKind kind)
{
    switch (kind) {
    case APIKind::httpFailure:
        return "httpFailure";
    case APIKind::reconnectRequired:
        return "reconnectRequired";
    case APIKind::authorizationFailure:
        return "authorizationFailure";
    case APIKind::unauthorized:
        return "unauthorized";
    case APIKind::insufficientScope:
        return "insufficientScope";
    case APIKind::quotaExceeded:
        return "quotaExceeded";
    case APIKind::rateLimited:
        return "rateLimited";
    case APIKind::permissionDenied:
        return "permissionDenied";
    case APIKind::partialFreeBusyFailure:
        return "partialFreeBusyFailure";
    case APIKind::syncTokenExpired:
        return "syncTokenExpired";
    case APIKind::preconditionFailed:
        return "preconditionFailed";
    case APIKind::invalidResponse:
        return "invalidResponse";
    case APIKind::transportFailure:
        return "transportFailure";
    }
    return "unknown";
}

// The case of a calendar-API error (with its status), for the log; never a token or a body.
QByteArray describeForLog(const std::exception_ptr &error)
{
    // The stored exception is rethrown so that its type can be tested. Only httpFailure gets its
    // status appended; for example, a 404 failure logs as "httpFailure(404)".
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarAPIError &apiError) {
        QByteArray text = caseName(apiError.kind());
        if (apiError.kind() == APIKind::httpFailure)
            text += '(' + QByteArray::number(apiError.statusCode()) + ')';
        return text;
    } catch (...) {
        return "not a calendar API error";
    }
}

// Whether Google refused the account's authorisation, so that it must sign in again.
bool asksForReconnection(const std::exception_ptr &error)
{
    // Both reconnectRequired and unauthorized count as a refused authorisation; any other kind,
    // and any exception of another type, gives false.
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarAPIError &apiError) {
        return apiError.kind() == APIKind::reconnectRequired || apiError.kind() == APIKind::unauthorized;
    } catch (...) {
        return false;
    }
}

// Tests for one error kind by rethrowing; an exception that is not a GoogleCalendarAPIError never
// matches any kind.
bool isAPIError(const std::exception_ptr &error, APIKind kind)
{
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarAPIError &apiError) {
        return apiError.kind() == kind;
    } catch (...) {
        return false;
    }
}

// The trimmed next-page token, or nothing at the end of a listing. A token seen before in the
// same listing would never end it: that fails the listing.
std::optional<QString> nextPageToken(const std::optional<QString> &token, QSet<QString> &seen)
{
    // A token that nonempty reports as absent ends the listing, so the pager's loop stops.
    const std::optional<QString> next = nonempty(token);
    if (!next)
        return std::nullopt;
    // With tokens A, B, A across three pages, the third page throws here instead of requesting B
    // and A again forever.
    if (seen.contains(*next))
        throw GoogleCalendarAPIError(APIKind::invalidResponse);
    // The set is per listing, because each pager creates its own; a token may reappear in another
    // calendar's listing without error.
    seen.insert(*next);
    return next;
}

// An absent or empty identifier gives a default QTimeZone, which is invalid, and an identifier the
// system does not know also gives an invalid zone, so callers test isValid rather than the
// optional.
QTimeZone knownZone(const std::optional<QString> &identifier)
{
    if (!identifier || identifier->isEmpty())
        return {};
    return QTimeZone(identifier->toUtf8());
}

} // namespace

// --- Pagers ---

QCoro::Task<GoogleCalendarService::CalendarFetchResult> GoogleCalendarService::fetchAllCalendars(
    GoogleCalendarAPIClient client, std::stop_token stop)
{
    CalendarFetchResult result;
    QSet<QString> seen;
    std::optional<QString> pageToken;
    do {
        // Cancellation is checked before every page request, so a stop between pages sends no
        // further request.
        throwIfCancelled(stop);
        const GoogleCalendarListPage page = co_await client.listCalendars(pageToken, stop);
        result.entries.append(page.entries);
        // Skipped items are summed over all pages, and entries are appended in page order.
        result.skippedItemCount += page.skippedItemCount;
        pageToken = nextPageToken(page.nextPageToken, seen);
    } while (pageToken);
    co_return result;
}

QCoro::Task<QList<GoogleEventPage>> GoogleCalendarService::fetchAllEventPages(GoogleCalendarAPIClient client,
                                                                             QString googleCalendarID,
                                                                             std::optional<QString> syncToken,
                                                                             std::stop_token stop)
{
    // Pages are kept whole rather than flattened, because the merge and the zone lookup read each
    // page's own fields. The same sync token goes with every page request of the listing.
    QList<GoogleEventPage> pages;
    QSet<QString> seen;
    std::optional<QString> pageToken;
    do {
        throwIfCancelled(stop);
        pages.append(co_await client.listEvents(googleCalendarID, syncToken, pageToken, stop));
        pageToken = nextPageToken(pages.last().nextPageToken, seen);
    } while (pageToken);
    co_return pages;
}

QCoro::Task<QList<GoogleEventPage>> GoogleCalendarService::fetchAllAvailabilityEventPages(
    GoogleCalendarAPIClient client, QString googleCalendarID, DateInterval interval, std::stop_token stop)
{
    // The same paging as the event listing, but bounded by the interval's start and end and sent
    // without a sync token.
    QList<GoogleEventPage> pages;
    QSet<QString> seen;
    std::optional<QString> pageToken;
    do {
        throwIfCancelled(stop);
        pages.append(co_await client.listEvents(googleCalendarID, interval.start, interval.end, pageToken, stop));
        pageToken = nextPageToken(pages.last().nextPageToken, seen);
    } while (pageToken);
    co_return pages;
}

QTimeZone GoogleCalendarService::calendarTimeZone(const std::optional<QString> &listedZone,
                                                  const CalendarSource &calendar) const
{
    // Precedence: the zone named by the calendar list entry, then the identifier stored on the
    // calendar record, then a zone remembered from an earlier sync in m_calendarTimeZones, then
    // the system zone. Each candidate is used only if valid.
    if (const QTimeZone listed = knownZone(listedZone); listed.isValid())
        return listed;
    if (const QTimeZone stored = knownZone(calendar.googleTimeZoneIdentifier); stored.isValid())
        return stored;
    if (const auto reported = m_calendarTimeZones.constFind(calendar.id); reported != m_calendarTimeZones.cend())
        return *reported;
    return QTimeZone::systemTimeZone();
}

// --- One account against the calendar API ---

QCoro::Task<GoogleCalendarService::AccountSyncOutcome> GoogleCalendarService::synchronizeAccount(
    QUuid accountID, AppSnapshot snapshot, std::stop_token stop)
{
    // An account missing from the snapshot and an account without a non-empty Google subject both
    // end in accountNotFound.
    std::optional<QString> subject;
    for (const Account &account : std::as_const(snapshot.accounts)) {
        if (account.id == accountID) {
            subject = nonempty(account.googleSubject);
            break;
        }
    }
    if (!subject)
        throw GoogleCalendarServiceError::accountNotFound();
    const GoogleCalendarAPIClient client = m_actions.makeAPIClient(*subject);

    std::optional<CalendarFetchResult> list;
    std::exception_ptr listError;
    try {
        list = co_await fetchAllCalendars(client, stop);
    } catch (...) {
        listError = std::current_exception();
    }
    if (listError) {
        // The checks run in this order, so a cancelled listing is never reported as needing
        // sign-in or as a failed sync. Only the remaining errors are logged, and only by their
        // kind.
        if (isCancellation(listError))
            throw CancellationError();
        if (asksForReconnection(listError))
            throw GoogleCalendarServiceError::reconnectRequired(accountID);
        qCCritical(sorvelSyncLog, "Calendar list failed: %s", describeForLog(listError).constData());
        throw GoogleCalendarServiceError::syncFailed(accountID);
    }

    AccountSyncOutcome outcome;
    // The lambda owns copies of the entries and the moved snapshot, so the worker does not depend
    // on this coroutine's locals while it is suspended; mutable lets the snapshot be moved on into
    // mergingCalendars.
    auto mergeCalendars = [entries = list->entries, accountID, skipped = list->skippedItemCount,
                           snapshot = std::move(snapshot)]() mutable {
        return GoogleSyncEngine::mergingCalendars(entries, accountID, skipped, std::move(snapshot));
    };
    GoogleSyncMergeResult calendars = co_await runInBackground(m_workers.get(), std::move(mergeCalendars));
    AppSnapshot working = std::move(calendars.snapshot);
    outcome.warnings = std::move(calendars.warnings);

    // One calendar after another; while a calendar's listing merges on the worker thread, the next
    // calendar is read. A calendar's record and sync state change only through its own merge, so
    // they are taken as they were before the first merge.
    const QList<GoogleCalendarListEntryDTO> selected = GoogleSyncEngine::uniqueSelectedEntries(list->entries);
    const QList<GoogleCalendarSyncState> syncStates = working.googleSyncStates;
    const QList<CalendarSource> calendarsBefore = working.calendars;
    // The merge still running on the worker, the calendar it belongs to, and a copy of its pages
    // for reading the zone once the merge is done.
    struct PendingMerge {
        QCoro::Task<GoogleSyncMergeResult> task;
        QUuid calendarID;
        QList<GoogleEventPage> pages;
    };
    std::optional<PendingMerge> pending;
    // The loop makes one extra pass that reads nothing and only takes in the last pending merge.
    // For example, with three selected calendars, passes 0 to 2 read and pass 3 only awaits
    // calendar 2's merge.
    for (qsizetype i = 0; i <= selected.size(); ++i) {
        // Read calendar i, unless every calendar has been read.
        std::optional<CalendarSource> calendar;
        QList<GoogleEventPage> pages;
        GoogleSyncMode mode = GoogleSyncMode::full;
        bool tokenExpired = false;
        std::exception_ptr readError;
        if (i < selected.size()) {
            try {
                throwIfCancelled(stop);
                const GoogleCalendarListEntryDTO &entry = selected.at(i);
                // entry.id is dereferenced without a check, so every entry that
                // uniqueSelectedEntries returns must carry an id.
                const QString googleID = entry.id->trimmed();
                // Matched by account and trimmed Google id against the records from before any
                // event merge. A selected entry with no local record leaves calendar empty and is
                // passed over without a warning.
                for (const CalendarSource &candidate : calendarsBefore) {
                    if (candidate.accountID == accountID && candidate.googleCalendarID == googleID) {
                        calendar = candidate;
                        break;
                    }
                }
                if (calendar) {
                    // The zone is recorded before reading, because the merge lambda takes it from
                    // outcome.calendarTimeZones. A valid zone found on the pages later replaces
                    // it.
                    outcome.calendarTimeZones.insert(calendar->id, calendarTimeZone(entry.timeZone, *calendar));
                    std::optional<QString> syncToken;
                    for (const GoogleCalendarSyncState &state : syncStates) {
                        if (state.calendarID == calendar->id) {
                            syncToken = nonempty(state.syncToken);
                            break;
                        }
                    }
                    // A stored non-empty sync token makes this an incremental read; without one
                    // the calendar is read in full.
                    mode = syncToken ? GoogleSyncMode::incremental : GoogleSyncMode::full;
                    std::exception_ptr firstReadError;
                    try {
                        pages = co_await fetchAllEventPages(client, googleID, syncToken, stop);
                    } catch (...) {
                        firstReadError = std::current_exception();
                    }
                    if (firstReadError) {
                        // Only an expired token earns the second read. Any other error, and any
                        // failure of the full re-read itself, goes to the outer catch and becomes
                        // readError.
                        if (!isAPIError(firstReadError, APIKind::syncTokenExpired))
                            std::rethrow_exception(firstReadError);
                        // Google no longer knows the token: read the calendar in full, once.
                        tokenExpired = true;
                        mode = GoogleSyncMode::full;
                        pages = co_await fetchAllEventPages(client, googleID, std::nullopt, stop);
                    }
                }
            } catch (...) {
                // A read error is held until the previous calendar's merge has been taken in, so
                // working is a whole snapshot again before the error is acted on.
                readError = std::current_exception();
            }
        }

        // Take in the merge of the calendar before.
        if (pending) {
            std::optional<GoogleSyncMergeResult> merged;
            std::exception_ptr mergeError;
            try {
                merged = co_await std::move(pending->task);
            } catch (...) {
                mergeError = std::current_exception();
            }
            // The pending merge is moved out and cleared before a merge error is rethrown, so
            // pending is empty for the next pass.
            const PendingMerge finished = std::move(*pending);
            pending.reset();
            // Without its working snapshot the account cannot go on.
            if (mergeError)
                std::rethrow_exception(mergeError);
            working = std::move(merged->snapshot);
            outcome.warnings.append(merged->warnings);
            // The last page that names a zone the system knows tells the calendar's zone.
            QTimeZone pageZone;
            // Walks the pages from last to first and stops at the first valid zone. For example,
            // if only the first of three pages names a known zone, that zone is used.
            for (auto page = finished.pages.crbegin(); page != finished.pages.crend() && !pageZone.isValid(); ++page)
                pageZone = knownZone(page->timeZone);
            if (pageZone.isValid()) {
                for (CalendarSource &stored : working.calendars) {
                    if (stored.id == finished.calendarID) {
                        // Storing the identifier on the merged record lets calendarTimeZone find
                        // it on a later sync even when the list entry names no zone.
                        stored.googleTimeZoneIdentifier = QString::fromUtf8(pageZone.id());
                        break;
                    }
                }
                outcome.calendarTimeZones.insert(finished.calendarID, pageZone);
            }
        }
        // The final pass ends here, and so does a calendar without a local record that read
        // without error. A read error with no record still goes on to the error handling.
        if (i == selected.size() || (!calendar && !readError))
            continue;

        std::exception_ptr calendarError = readError;
        // The expired token is cleared even when the listing check below fails, so a failed
        // calendar does not keep a token Google has dropped.
        if (calendar && tokenExpired)
            working = GoogleSyncEngine::clearingSyncToken(calendar->id, std::move(working));
        if (!calendarError) {
            try {
                throwIfCancelled(stop);
                // Refused listings change nothing; what passes this test merges without failing,
                // so the working snapshot can be handed over instead of copied.
                GoogleSyncEngine::checkListing(pages);
                // working is moved into the worker here. It stays moved-from in this coroutine
                // until the next pass takes in this merge and reassigns it. The completion time is
                // taken when the merge is scheduled.
                auto mergeEvents = [pages, calendar = *calendar, zone = outcome.calendarTimeZones.value(calendar->id),
                                    mode, completedAt = m_now(), working = std::move(working)]() mutable {
                    return GoogleSyncEngine::mergingEventPages(pages, calendar, zone, mode, completedAt,
                                                               std::move(working));
                };
                // The pages are copied into the pending record as well as into the lambda, because
                // the zone scan runs after the lambda's copy has been consumed.
                pending.emplace(PendingMerge{runInBackground(m_workers.get(), std::move(mergeEvents)), calendar->id, pages});
            } catch (...) {
                calendarError = std::current_exception();
            }
        }
        // Cancellation and refused authorisation end the whole account. An error without a matched
        // calendar is rethrown and fails the account. Otherwise the calendar is recorded as failed
        // with a warning, and the loop goes on to the next calendar.
        if (calendarError) {
            if (isCancellation(calendarError))
                throw CancellationError();
            if (asksForReconnection(calendarError))
                throw GoogleCalendarServiceError::reconnectRequired(accountID);
            if (!calendar)
                std::rethrow_exception(calendarError);
            outcome.warnings.append(GoogleSyncWarning::calendarFailed(calendar->id));
            outcome.failedCalendarIDs.append(calendar->id);
        }
    }
    // Checked once more after the last merge has been taken in, so a stop during that merge still
    // cancels before anything is returned.
    throwIfCancelled(stop);

    // A calendar can only fail once per pass, but duplicates are still dropped here, keeping the
    // first occurrence's order.
    outcome.failedCalendarIDs = GoogleSyncIdentity::uniqueInOrder(outcome.failedCalendarIDs);
    // The last-sync time and connected flag are set only when no calendar failed; a partial sync
    // still returns its merged snapshot, but the account is left as it was.
    if (outcome.failedCalendarIDs.isEmpty()) {
        for (Account &account : working.accounts) {
            if (account.id == accountID) {
                account.lastSync = m_now();
                account.isConnected = true;
                break;
            }
        }
    }
    outcome.snapshot = std::move(working);
    co_return outcome;
}

// --- Sync of one account and of all ---

QCoro::Task<void> GoogleCalendarService::syncGoogleAccount(QUuid accountID, std::stop_token stop)
{
    // The Holder lives until this coroutine finishes, whether it returns or throws, so the gate is
    // held across the whole sync.
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_await syncGoogleAccountUngated(accountID, stop);
}

// The ungated body, also called per account by syncAllGoogleAccountsUngated while that caller
// already holds the gate.
QCoro::Task<void> GoogleCalendarService::syncGoogleAccountUngated(QUuid accountID, std::stop_token stop)
{
    // A cancelled sync puts back the status it found, so an account that must sign in again never
    // reads as connected.
    std::optional<GoogleSyncStatus> earlier;
    if (const auto found = m_statuses.constFind(accountID); found != m_statuses.cend())
        earlier = *found;
    m_statuses.insert(accountID, GoogleSyncStatus::syncing);
    // The account's status becomes syncing and its warnings are cleared before any work, so an
    // earlier run's warnings never survive a new one.
    m_warnings.insert(accountID, {});

    std::exception_ptr error;
    try {
        AppSnapshot snapshot = co_await loadSnapshot();
        AccountSyncOutcome outcome = co_await synchronizeAccount(accountID, std::move(snapshot), stop);
        // A copy is kept because the original is moved into save, and the partialSync error below
        // carries the saved state.
        const AppSnapshot stored = outcome.snapshot;
        co_await m_localService->save(std::move(outcome.snapshot));
        // Zones reach the service-wide map only after the save has succeeded.
        for (auto zone = outcome.calendarTimeZones.cbegin(); zone != outcome.calendarTimeZones.cend(); ++zone)
            m_calendarTimeZones.insert(zone.key(), zone.value());
        m_warnings.insert(accountID, outcome.warnings);
        // A partial sync has already been saved and its warnings and zones recorded. The thrown
        // error then goes through the same handling below as any other.
        if (!outcome.failedCalendarIDs.isEmpty())
            throw GoogleCalendarServiceError::partialSync(stored, {accountID}, outcome.failedCalendarIDs);
        m_statuses.insert(accountID, GoogleSyncStatus::connected);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }

    // On cancellation the previous status is restored, or the entry removed if there was none, and
    // the syncing status is not left behind.
    if (isCancellation(error)) {
        if (earlier)
            m_statuses.insert(accountID, *earlier);
        else
            m_statuses.remove(accountID);
        throw CancellationError();
    }
    std::optional<GoogleCalendarServiceError> serviceError;
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarServiceError &known) {
        serviceError = known;
    } catch (...) {
    }
    // For a reconnect error the status is set first. A failure to mark the account disconnected is
    // swallowed, so the caller still receives the reconnect error.
    if (serviceError && serviceError->kind() == GoogleCalendarServiceError::Kind::reconnectRequired) {
        m_statuses.insert(accountID, GoogleSyncStatus::reconnectRequired);
        try {
            co_await markAccountDisconnected(accountID);
        } catch (...) {
        }
        throw *serviceError;
    }
    m_statuses.insert(accountID, GoogleSyncStatus::failed);
    if (serviceError)
        throw *serviceError;
    // An error that is not a service error, for example one from loading or saving the snapshot,
    // is reported as syncFailed for this account.
    throw GoogleCalendarServiceError::syncFailed(accountID);
}

QCoro::Task<void> GoogleCalendarService::syncAllGoogleAccounts(std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_await syncAllGoogleAccountsUngated(stop);
}

QCoro::Task<void> GoogleCalendarService::syncAllGoogleAccountsUngated(std::stop_token stop)
{
    const AppSnapshot snapshot = co_await loadSnapshot();
    QList<QUuid> accountIDs;
    // Every account whose googleSubject holds a value is synced; one holding an empty subject is
    // still attempted and fails in synchronizeAccount with accountNotFound.
    for (const Account &account : snapshot.accounts)
        if (account.googleSubject)
            accountIDs.append(account.id);

    QList<QUuid> failedAccounts;
    QList<QUuid> failedCalendars;
    // Accounts are synced one after another. A failed account does not stop the rest; only
    // cancellation ends the loop early.
    for (const QUuid &accountID : std::as_const(accountIDs)) {
        throwIfCancelled(stop);
        std::exception_ptr error;
        try {
            co_await syncGoogleAccountUngated(accountID, stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            continue;
        if (isCancellation(error))
            throw CancellationError();
        // The failed accounts are taken from the error's own account and its failed-account list.
        // If the error names none, the account being synced is used, so every failure is counted.
        QList<QUuid> named;
        try {
            std::rethrow_exception(error);
        } catch (const GoogleCalendarServiceError &serviceError) {
            if (serviceError.accountID())
                named.append(*serviceError.accountID());
            named.append(serviceError.failedAccountIDs());
            failedCalendars.append(serviceError.failedCalendarIDs());
        } catch (...) {
        }
        if (named.isEmpty())
            named.append(accountID);
        failedAccounts.append(named);
    }
    // One combined partialSync carries an empty snapshot and the de-duplicated account and
    // calendar lists; it is thrown only when something failed.
    if (!failedAccounts.isEmpty() || !failedCalendars.isEmpty())
        throw GoogleCalendarServiceError::partialSync(AppSnapshot(), GoogleSyncIdentity::uniqueInOrder(failedAccounts),
                                                      GoogleSyncIdentity::uniqueInOrder(failedCalendars));
}
