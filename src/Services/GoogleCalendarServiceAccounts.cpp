// Connecting, reconnecting and disconnecting Google accounts.

#include "Services/GoogleCalendarService.h"

#include "Google/GoogleCredential.h"
#include "Services/BackgroundJob.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/GoogleSyncEngine.h"
#include "Services/GoogleSyncIdentity.h"

#include <algorithm>

namespace {

// A failure of the sign-in itself: cancellation passes as such, everything else is one error.
[[noreturn]] void throwSignInFailure(const std::exception_ptr &error)
{
    // Every failure other than a cancellation becomes authorizationFailed, so callers never see
    // the sign-in layer's own error.
    if (isCancellation(error))
        throw CancellationError();
    throw GoogleCalendarServiceError::authorizationFailed();
}

// This answers the position of the first account with the id, or -1 when there is none.
qsizetype indexOfAccount(const AppSnapshot &snapshot, const QUuid &accountID)
{
    const auto found = std::find_if(snapshot.accounts.cbegin(), snapshot.accounts.cend(),
                                    [&](const Account &account) { return account.id == accountID; });
    return found == snapshot.accounts.cend() ? -1 : found - snapshot.accounts.cbegin();
}

} // namespace

QCoro::Task<Account> GoogleCalendarService::connectGoogleAccount(std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_return co_await connectGoogleAccountUngated(stop);
}

QCoro::Task<Account> GoogleCalendarService::connectGoogleAccountUngated(std::stop_token stop)
{
    // The snapshot is loaded and the stop token checked before the browser opens, so a caller
    // stopped while waiting never sees a sign-in.
    const AppSnapshot loaded = co_await loadSnapshot();
    throwIfCancelled(stop);

    // The browser sign-in happens here, only once the snapshot loaded.
    std::optional<GoogleIdentity> identity;
    // The error is kept and thrown after the try block. A coroutine cannot co_await inside a catch
    // handler, and the handling below needs to await.
    std::exception_ptr signInError;
    try {
        identity = co_await m_actions.connect(stop);
    } catch (...) {
        signInError = std::current_exception();
    }
    if (signInError)
        throwSignInFailure(signInError);

    // This is decided before the upsert: whether the subject already had a record. nonempty makes
    // accounts with an empty subject never match.
    const bool wasStored = std::any_of(loaded.accounts.cbegin(), loaded.accounts.cend(), [&](const Account &account) {
        return GoogleSyncIdentity::nonempty(account.googleSubject) == identity->subject;
    });
    GoogleSyncMergeResult merged = GoogleSyncEngine::upsertingAccount(*identity, loaded);
    const auto connected = std::find_if(merged.snapshot.accounts.cbegin(), merged.snapshot.accounts.cend(),
                                        [&](const Account &account) { return account.googleSubject == identity->subject; });
    // An upsert that yields no account with the signed-in subject counts as a failed sign-in.
    if (connected == merged.snapshot.accounts.cend())
        throw GoogleCalendarServiceError::authorizationFailed();
    const Account account = *connected;

    std::exception_ptr saveError;
    try {
        // Checking cancellation inside the try sends a late stop down the same cleanup path as a
        // failed save.
        throwIfCancelled(stop);
        co_await m_localService->save(std::move(merged.snapshot));
    } catch (...) {
        saveError = std::current_exception();
    }
    if (saveError) {
        // No credential stays behind without its account record.
        if (!wasStored) {
            try {
                co_await m_actions.disconnect(identity->subject, {});
            } catch (...) {
            }
        }
        // In-memory state for the id is dropped, because the account was not stored by this
        // attempt.
        m_statuses.remove(account.id);
        m_warnings.remove(account.id);
        if (isCancellation(saveError))
            throw CancellationError();
        // The error is rethrown to sort it: service errors pass unchanged, and any other failure
        // becomes syncFailed for this account.
        try {
            std::rethrow_exception(saveError);
        } catch (const GoogleCalendarServiceError &) {
            throw;
        } catch (...) {
            throw GoogleCalendarServiceError::syncFailed(account.id);
        }
    }
    // On success the warnings are cleared and the account reads as connected, ahead of any sync.
    m_warnings.insert(account.id, {});
    m_statuses.insert(account.id, GoogleSyncStatus::connected);
    co_return account;
}

QCoro::Task<Account> GoogleCalendarService::reconnectGoogleAccount(QUuid accountID, std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_return co_await reconnectGoogleAccountUngated(accountID, stop);
}

QCoro::Task<Account> GoogleCalendarService::reconnectGoogleAccountUngated(QUuid accountID, std::stop_token stop)
{
    const Account stored = co_await account(accountID);
    // A local account without a subject cannot be reconnected, so it is reported as not found.
    if (!stored.googleSubject)
        throw GoogleCalendarServiceError::accountNotFound();

    std::optional<GoogleIdentity> identity;
    std::exception_ptr signInError;
    try {
        identity = co_await m_actions.reconnect(*stored.googleSubject, stop);
    } catch (...) {
        signInError = std::current_exception();
    }
    if (signInError)
        throwSignInFailure(signInError);
    // Another Google account signed in: the stored one stays as it is.
    if (identity->subject != *stored.googleSubject)
        throw GoogleCalendarServiceError::authorizationFailed();

    // The full snapshot is loaded again because account() keeps only the record. Since the gate
    // has been held throughout, no gated write ran during the sign-in.
    AppSnapshot snapshot = co_await loadSnapshot();
    const qsizetype index = indexOfAccount(snapshot, accountID);
    if (index < 0)
        throw GoogleCalendarServiceError::accountNotFound();
    Account &updated = snapshot.accounts[index];
    // The email is always replaced, while the name changes only when the sign-in reports a
    // nonempty one.
    updated.email = identity->email;
    if (const std::optional<QString> name = GoogleSyncIdentity::nonempty(identity->name))
        updated.name = *name;
    updated.isConnected = true;
    const Account result = updated;
    co_await m_localService->save(std::move(snapshot));
    // Only the status is updated; the warnings of earlier runs stay as they were.
    m_statuses.insert(accountID, GoogleSyncStatus::connected);
    co_return result;
}

QCoro::Task<void> GoogleCalendarService::disconnectGoogleAccount(QUuid accountID, std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_await disconnectGoogleAccountUngated(accountID, stop);
}

QCoro::Task<void> GoogleCalendarService::disconnectGoogleAccountUngated(QUuid accountID, std::stop_token stop)
{
    AppSnapshot snapshot = co_await loadSnapshot();
    const qsizetype index = indexOfAccount(snapshot, accountID);
    // The account must exist and have a Google subject, otherwise this throws accountNotFound.
    if (index < 0 || !snapshot.accounts[index].googleSubject)
        throw GoogleCalendarServiceError::accountNotFound();

    std::exception_ptr forgetError;
    try {
        // The credential is forgotten before any record is removed. If forgetting fails, this
        // throws and the stored account stays complete.
        co_await m_actions.disconnect(*snapshot.accounts[index].googleSubject, stop);
    } catch (...) {
        forgetError = std::current_exception();
    }
    if (forgetError)
        throwSignInFailure(forgetError);

    // The calendar ids are collected before the snapshot moves into the job, because the removals
    // of calendars, events and sync states all key on them.
    QSet<QUuid> calendarIDs;
    for (const CalendarSource &calendar : std::as_const(snapshot.calendars))
        if (calendar.accountID == accountID)
            calendarIDs.insert(calendar.id);
    // The lambda is mutable so it can edit the snapshot it owns; calendarIDs is copied because it
    // is still used after the job.
    auto removeAccount = [snapshot = std::move(snapshot), accountID, calendarIDs]() mutable {
        snapshot.accounts.removeIf([&](const Account &account) { return account.id == accountID; });
        snapshot.calendars.removeIf([&](const CalendarSource &calendar) { return calendarIDs.contains(calendar.id); });
        snapshot.events.removeIf([&](const CalendarEvent &event) { return calendarIDs.contains(event.calendarID); });
        snapshot.googleSyncStates.removeIf(
            [&](const GoogleCalendarSyncState &state) { return calendarIDs.contains(state.calendarID); });
        return std::move(snapshot);
    };
    AppSnapshot remaining = co_await runInBackground(m_workers.get(), std::move(removeAccount));
    co_await m_localService->save(std::move(remaining));

    // In-memory state is cleared only after the save succeeds; a failed save leaves status,
    // warnings and zones as they were.
    m_statuses.remove(accountID);
    m_warnings.remove(accountID);
    for (const QUuid &calendarID : std::as_const(calendarIDs))
        m_calendarTimeZones.remove(calendarID);
}
