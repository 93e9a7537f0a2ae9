// The Google calendar service: construction, the gate, the save path, the pass-through reads, the
// app store's mirror and the account status reads.

#include "Services/GoogleCalendarService.h"

#include "Google/GoogleCredential.h"
#include "Services/BackgroundJob.h"
#include "Services/EventListEditing.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/GoogleProviderState.h"
#include "Services/GoogleSyncIdentity.h"

#include <QThreadPool>

#include <algorithm>

// m_localService is declared before m_editing, so it is initialised first and the cast reads the
// moved-in pointer; reordering those members would cast an empty pointer. The cast leaves
// m_editing null when the local service does not take edits, and an empty clock falls back to
// Date::now.
GoogleCalendarService::GoogleCalendarService(std::shared_ptr<CalendarService> localService, IdentityActions actions,
                                             Clock now)
    : m_localService(std::move(localService)),
      m_editing(dynamic_cast<EventListEditing *>(m_localService.get())),
      m_actions(std::move(actions)),
      m_now(now ? std::move(now) : Clock(&Date::now)),
      m_workers(std::make_unique<QThreadPool>())
{
    // With one worker thread, the background merges and copies run one at a time and never
    // overlap.
    m_workers->setMaxThreadCount(1);
}

GoogleCalendarService::~GoogleCalendarService()
{
    // Waits here, before any member is destroyed, so that a job still queued or running finishes
    // first.
    m_workers->waitForDone();
}

QCoro::Task<void> GoogleCalendarService::acquireGate(std::stop_token stop)
{
    co_await m_transactionGate.acquire(stop);
    // A caller stopped while the gate was being handed to it gives it up at once.
    if (stop.stop_requested()) {
        // Without this release the gate would stay held by a caller that has already left, and
        // every later gated operation would wait forever.
        m_transactionGate.release();
        throw CancellationError();
    }
}

QCoro::Task<AppSnapshot> GoogleCalendarService::loadSnapshot()
{
    // No stop token is passed, so this load always runs to completion.
    CalendarLoadResult loaded = co_await m_localService->load();
    co_return std::move(loaded.snapshot);
}

// --- CalendarService ---

QCoro::Task<CalendarLoadResult> GoogleCalendarService::load(std::stop_token stop)
{
    return m_localService->load(std::move(stop));
}

QCoro::Task<void> GoogleCalendarService::save(AppSnapshot snapshot, std::stop_token stop)
{
    co_await acquireGate(stop);
    // The holder releases the gate when the coroutine leaves this scope, including when
    // saveUngated throws.
    const AsyncGate::Holder hold(&m_transactionGate);
    co_await saveUngated(std::move(snapshot));
}

QCoro::Task<void> GoogleCalendarService::saveUngated(AppSnapshot snapshot)
{
    AppSnapshot stored = co_await loadSnapshot();
    // Both snapshots move into the job, so the worker owns its data and this thread is free while
    // the merge runs. The merge keeps the stored Google content and sync states and takes the rest
    // from the caller.
    auto merge = [sent = std::move(snapshot), stored = std::move(stored)] {
        return GoogleProviderState::preservingProviderState(sent, stored);
    };
    AppSnapshot merged = co_await runInBackground(m_workers.get(), std::move(merge));
    co_await m_localService->save(std::move(merged));
}

QCoro::Task<QList<Account>> GoogleCalendarService::fetchAccounts(std::stop_token stop)
{
    return m_localService->fetchAccounts(std::move(stop));
}

QCoro::Task<QList<CalendarSource>> GoogleCalendarService::fetchCalendars(std::optional<QSet<QUuid>> accountIDs,
                                                                        std::stop_token stop)
{
    return m_localService->fetchCalendars(std::move(accountIDs), std::move(stop));
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::fetchEvents(CalendarEventQuery query, std::stop_token stop)
{
    return m_localService->fetchEvents(std::move(query), std::move(stop));
}

// --- The app store's mirror ---

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::fetchMirroredEvents()
{
    if (m_editing)
        co_return co_await m_editing->fetchMirroredEvents();
    // Without edit support, this reads the whole stored list from the local service, and a
    // separate copy is made on the worker thread.
    QList<CalendarEvent> events = co_await m_localService->fetchEvents(CalendarEventQuery{std::nullopt, std::nullopt, true});
    auto copy = [events = std::move(events)] { return EventListEdit::separateCopy(events); };
    co_return co_await runInBackground(m_workers.get(), std::move(copy));
}

QCoro::Task<void> GoogleCalendarService::saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged)
{
    // An empty stop token means this write is never cancelled while it waits for the gate.
    co_await acquireGate({});
    const AsyncGate::Holder hold(&m_transactionGate);
    AppSnapshot stored = co_await loadSnapshot();
    auto merge = [sent = std::move(snapshot), stored = std::move(stored)] {
        AppSnapshot merged = GoogleProviderState::preservingProviderState(sent, stored);
        // This is true only when the merge left the caller's events exactly as sent; only then may
        // the edit path keep the caller's list as the mirror.
        const bool keepsEvents = merged.events == sent.events;
        return std::make_pair(std::move(merged), keepsEvents);
    };
    std::pair<AppSnapshot, bool> merged = co_await runInBackground(m_workers.get(), std::move(merge));
    if (m_editing && merged.second)
        co_await m_editing->saveMirrored(std::move(merged.first), mirrorUnchanged);
    else
        co_await m_localService->save(std::move(merged.first));
}

// --- Status reads ---

QCoro::Task<GoogleSyncStatus> GoogleCalendarService::googleSyncStatus(QUuid accountID)
{
    // A status recorded by this run wins over the stored account.
    if (const auto recorded = m_statuses.constFind(accountID); recorded != m_statuses.cend())
        co_return *recorded;
    // Without a status of this run, the stored account tells.
    std::optional<Account> stored;
    try {
        stored = co_await account(accountID);
    } catch (...) {
        co_return GoogleSyncStatus::idle;
    }
    // An account without a Google subject is a local account, so it is idle.
    if (!stored->googleSubject)
        co_return GoogleSyncStatus::idle;
    co_return stored->isConnected ? GoogleSyncStatus::connected : GoogleSyncStatus::reconnectRequired;
}

QCoro::Task<QList<GoogleSyncWarning>> GoogleCalendarService::googleSyncWarnings(QUuid accountID)
{
    // For an account with no recorded warnings, value() answers an empty list.
    co_return m_warnings.value(accountID);
}

// --- Account records ---

QCoro::Task<Account> GoogleCalendarService::account(QUuid accountID)
{
    const AppSnapshot snapshot = co_await loadSnapshot();
    // The scan answers the first account with the id.
    for (const Account &candidate : snapshot.accounts)
        if (candidate.id == accountID)
            co_return candidate;
    throw GoogleCalendarServiceError::accountNotFound();
}

QCoro::Task<void> GoogleCalendarService::markAccountDisconnected(QUuid accountID)
{
    AppSnapshot snapshot = co_await loadSnapshot();
    const auto found = std::find_if(snapshot.accounts.cbegin(), snapshot.accounts.cend(),
                                    [&](const Account &candidate) { return candidate.id == accountID; });
    // An unknown account is left alone and nothing is saved.
    if (found == snapshot.accounts.cend())
        co_return;
    // The const iterator is turned into an index so the flag can be written through the list.
    snapshot.accounts[found - snapshot.accounts.cbegin()].isConnected = false;
    co_await m_localService->save(std::move(snapshot));
}
