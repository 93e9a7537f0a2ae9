// Writes of event groups to every destination calendar, one Google request at a time, with
// conditional requests, a read-back after a refused etag, one local save per run and a report of
// the destinations that remain.

#include "Services/GoogleCalendarService.h"

#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarMapper.h"
#include "Services/BackgroundJob.h"
#include "Services/EventListEditing.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/GoogleMutationAccounting.h"
#include "Services/GoogleMutationRules.h"
#include "Services/GoogleSyncIdentity.h"

using namespace GoogleMutationRules;
using GoogleSyncIdentity::nonempty;

namespace {

using APIKind = GoogleCalendarAPIError::Kind;

// Tells whether error is a GoogleCalendarAPIError of the given kind; a statusCode of 0 matches any
// status, otherwise the status must be equal, e.g. (httpFailure, 404). Any other exception yields
// false.
bool isAPIError(const std::exception_ptr &error, APIKind kind, int statusCode = 0)
{
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarAPIError &apiError) {
        return apiError.kind() == kind && (statusCode == 0 || apiError.statusCode() == statusCode);
    } catch (...) {
        return false;
    }
}

// Google's answer to a write, as the event stored here: the local identity and the app's own
// fields, Google's content and Google fields. An answer that maps to no event is an invalid one.
CalendarEvent confirmedEvent(const GoogleEventDTO &answer, const CalendarEvent &local, const QTimeZone &timeZone)
{
    std::optional<CalendarEvent> mapped = GoogleCalendarMapper::event(answer, local.id, local.calendarID, timeZone);
    if (!mapped)
        throw GoogleCalendarAPIError(APIKind::invalidResponse);
    copyAppOwnedFields(local, *mapped);
    return std::move(*mapped);
}

// One remote step of an update or a delete: a member to delete at Google, or (updates only) a
// desired member to insert or patch.
struct RemoteStep {
    // True for a delete at Google; false for an insert or patch of a desired member.
    bool deletes = false;
    CalendarEvent event;
    // Where the step writes; it is also the unit that the accounting resolves or fails.
    GoogleMutationDestination destination;
};

// Plans the removal of a member that leaves its group: a Google copy is deleted there first; one
// that never reached Google, or lives only here, goes at once (on a retry, only when targeted).
void planRemoval(const CalendarEvent &member, const AppSnapshot &loaded, GoogleSnapshotEdits &edits,
                 GoogleMutationAccounting &accounting, QList<RemoteStep> &steps)
{
    const std::optional<GoogleMutationDestination> destination = mutationDestination(member, loaded);
    // Without a destination nothing is accounted, so this member can never be reported as
    // remaining.
    if (!destination) {
        if (!accounting.isRetry())
            edits.remove(member.id);
        return;
    }
    // On a retry, a member whose destination is not targeted is left as it is, both locally and at
    // Google.
    if (!accounting.targets(*destination))
        return;
    // With a Google id, the local removal waits for deleteAtGoogle; without one, the destination
    // is resolved at once and no request is sent.
    if (nonempty(member.googleEventID)) {
        steps.append({true, member, *destination});
        return;
    }
    edits.remove(member.id);
    accounting.resolve(*destination);
}

// Maps the operation to the mirror's write kind; delete_ breaks out of the switch and falls
// through to remove.
EventListMirroring::GroupWrite groupWrite(GoogleMutationOperation operation)
{
    switch (operation) {
    case GoogleMutationOperation::create:
        return EventListMirroring::GroupWrite::create;
    case GoogleMutationOperation::update:
        return EventListMirroring::GroupWrite::update;
    case GoogleMutationOperation::delete_:
        break;
    }
    return EventListMirroring::GroupWrite::remove;
}

} // namespace

// --- Shared pieces ---

std::optional<GoogleCalendarService::ProviderContext> GoogleCalendarService::providerContext(
    const CalendarEvent &event, const AppSnapshot &snapshot) const
{
    // Returns nullopt when the event's calendar is unknown or has no Google id, which callers
    // treat as a step to skip. A Google calendar whose account is missing, or has no subject,
    // throws instead.
    const auto calendar = std::find_if(snapshot.calendars.cbegin(), snapshot.calendars.cend(),
                                       [&](const CalendarSource &candidate) { return candidate.id == event.calendarID; });
    if (calendar == snapshot.calendars.cend())
        return std::nullopt;
    const std::optional<QString> googleID = nonempty(calendar->googleCalendarID);
    if (!googleID)
        return std::nullopt;
    if (!calendar->accountID)
        throw GoogleCalendarServiceError::accountNotFound();
    const QUuid accountID = *calendar->accountID;
    const auto account = std::find_if(snapshot.accounts.cbegin(), snapshot.accounts.cend(),
                                      [&](const Account &candidate) { return candidate.id == accountID; });
    if (account == snapshot.accounts.cend())
        throw GoogleCalendarServiceError::reconnectRequired(accountID);
    const std::optional<QString> subject = nonempty(account->googleSubject);
    if (!subject)
        throw GoogleCalendarServiceError::reconnectRequired(accountID);
    // The time zone comes from the calendar alone, with no page zone, and the client acts as the
    // account's Google subject.
    return ProviderContext{*googleID, calendarTimeZone(std::nullopt, *calendar), m_actions.makeAPIClient(*subject)};
}

// Reads Google's current copy of the event: a 404 or 410 answer means it is gone and yields
// nullopt, and any other failure propagates. A found record is mapped over local's identity and
// app-owned fields.
QCoro::Task<std::optional<CalendarEvent>> GoogleCalendarService::currentRemoteEventIfPresent(
    ProviderContext context, QString googleEventID, CalendarEvent local, std::stop_token stop)
{
    std::optional<GoogleEventDTO> record;
    std::exception_ptr error;
    try {
        record = co_await context.client.getEvent(context.googleCalendarID, googleEventID, stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (isAPIError(error, APIKind::httpFailure, 404) || isAPIError(error, APIKind::httpFailure, 410))
            co_return std::nullopt;
        std::rethrow_exception(error);
    }
    co_return confirmedEvent(*record, local, context.timeZone);
}

// Acts only on sign-in failures: an API reconnectRequired or unauthorized, or a service
// reconnectRequired. The account's status is then set and its disconnect is recorded in the run's
// edits; every other error leaves both untouched.
void GoogleCalendarService::markReconnectIfNeeded(const std::exception_ptr &error, const QUuid &accountID,
                                                  GoogleSnapshotEdits &edits)
{
    bool needsSignIn = false;
    try {
        std::rethrow_exception(error);
    } catch (const GoogleCalendarAPIError &apiError) {
        needsSignIn = apiError.kind() == APIKind::reconnectRequired || apiError.kind() == APIKind::unauthorized;
    } catch (const GoogleCalendarServiceError &serviceError) {
        needsSignIn = serviceError.kind() == GoogleCalendarServiceError::Kind::reconnectRequired;
    } catch (...) {
    }
    if (!needsSignIn)
        return;
    m_statuses.insert(accountID, GoogleSyncStatus::reconnectRequired);
    edits.markDisconnected(accountID);
}

// Deletes with the member's etag as a precondition. On preconditionFailed it reads Google's copy:
// a changed copy becomes a conflict and replaces the local one, an unchanged copy is deleted again
// with the fresh etag, and a vanished copy counts as deleted. Any other error propagates to the
// caller's step handling.
QCoro::Task<void> GoogleCalendarService::deleteAtGoogle(ProviderContext context, QString googleEventID,
                                                     CalendarEvent member, GoogleMutationDestination destination,
                                                     MutationRun &run, std::stop_token stop)
{
    std::exception_ptr refused;
    try {
        co_await context.client.deleteEvent(context.googleCalendarID, googleEventID, member.googleETag, stop);
    } catch (...) {
        // The error is kept outside the handler because the read-back below must co_await, and
        // co_await is not allowed inside a catch block.
        refused = std::current_exception();
    }
    if (refused) {
        if (!isAPIError(refused, APIKind::preconditionFailed))
            std::rethrow_exception(refused);
        const std::optional<CalendarEvent> remote
            = co_await currentRemoteEventIfPresent(context, googleEventID, member, stop);
        if (remote && remoteChanged(member, *remote)) {
            run.edits.replaceOrAppend(*remote);
            // Counting the replaced copy as a change makes a cancelled first run that met this
            // conflict still save it.
            run.edits.countChange();
            run.accounting.fail(destination);
            run.conflicts.append(destination);
            co_return;
        }
        // The second delete uses Google's current etag; if it fails, the error propagates and the
        // member stays stored locally.
        if (remote)
            co_await context.client.deleteEvent(context.googleCalendarID, googleEventID, remote->googleETag, stop);
    }
    // Reached after a first-try success, after the repeated delete, or when Google no longer has
    // the event.
    run.edits.remove(member.id);
    run.edits.countChange();
    run.accounting.resolve(destination);
}

// Fails the destination for every error. It returns true only for a cancellation, which tells the
// caller to fail all later steps, and the run's loop then stops on run.cancelled. Any other error
// may mark the account for reconnect, and the loop goes on.
bool GoogleCalendarService::recordStepFailure(const std::exception_ptr &error, const GoogleMutationDestination &destination,
                                              MutationRun &run)
{
    run.accounting.fail(destination);
    if (isCancellation(error)) {
        run.cancelled = true;
        return true;
    }
    markReconnectIfNeeded(error, destination.accountID, run.edits);
    return false;
}

QCoro::Task<GoogleCalendarService::RunAnswer> GoogleCalendarService::finishRun(GoogleMutationOperation operation,
                                                                               AppSnapshot loaded, MutationRun run)
{
    // A cancelled first run that changed nothing ends as a plain cancellation with no save; a
    // retry always saves, then reports its outstanding targets.
    if (run.cancelled && !run.accounting.isRetry() && run.edits.changeCount() == 0)
        throw CancellationError();
    // complete means no destination is left outstanding; it decides below whether the mirror
    // follows and whether partialOperation is thrown after the save.
    const bool complete = run.accounting.outstanding().isEmpty();
    RunAnswer answer;
    // With an editing service, the accounts are edited here and the event change is handed over as
    // a plan to run over the list that the service keeps.
    if (m_editing) {
        // The local service changes its list in place, by what the run changed: nothing here may
        // hold that list meanwhile, or the change would copy all of it.
        AppSnapshot fields = std::move(loaded);
        fields.events = {};
        run.edits.applyToAccounts(fields.accounts);
        // The plan owns the edits and builds the new list from whatever events the editing service
        // passes in.
        EventListEditing::EditPlan plan = [edits = std::move(run.edits)](const QList<CalendarEvent> &events) {
            return edits.eventEdit(events);
        };
        // A write that ends in a partial failure is not confirmed to the caller's mirror.
        const bool mirrorFollows = run.mirrored && complete;
        MirroredGroup mirrored = run.mirrored.value_or(MirroredGroup{});
        answer.mirrored = co_await m_editing->writeMirroredEdit(std::move(fields), std::move(plan), groupWrite(operation),
                                                              mirrored.groupID, std::move(mirrored.events), mirrorFollows);
        // Without a mirror, a complete run answers with a fresh fetch from the local service; an
        // incomplete one throws below instead.
        if (!run.mirrored && complete)
            answer.events = co_await m_localService->fetchEvents(CalendarEventQuery{std::nullopt, std::nullopt, true});
    } else {
        // Without an editing service, the edits are applied to the whole snapshot on a worker and
        // the result is saved; its events are copied first to form the answer.
        auto apply = [loaded = std::move(loaded), edits = std::move(run.edits)]() mutable {
            return edits.applied(std::move(loaded));
        };
        AppSnapshot snapshot = co_await runInBackground(m_workers.get(), std::move(apply));
        QList<CalendarEvent> events = snapshot.events;
        co_await m_localService->save(std::move(snapshot));
        if (run.mirrored)
            answer.mirrored.events = std::move(events);
        else
            answer.events = std::move(events);
    }
    // partialOperation is thrown only after the save, so local state keeps what did reach Google.
    // Conflicts are deduplicated in order, and the cause is cancellation when the run was stopped.
    if (!complete)
        throw GoogleCalendarServiceError::partialOperation(
            operation, run.accounting.outstanding(), GoogleSyncIdentity::uniqueInOrder(run.conflicts),
            run.cancelled ? GoogleMutationFailureCause::cancellation : GoogleMutationFailureCause::requestFailure);
    co_return answer;
}

// --- Gated writes and the retry ---

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::createEvents(QList<CalendarEvent> events, std::stop_token stop)
{
    // acquireGate waits on the transaction gate, and the Holder keeps it for the whole run, which
    // includes the save in finishRun.
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    RunAnswer answer = co_await createEventsUngated(std::move(events), std::nullopt, false, stop);
    co_return std::move(answer.events);
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                                     std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    RunAnswer answer = co_await updateEventsUngated(groupID, std::move(events), std::nullopt, false, stop);
    co_return std::move(answer.events);
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::deleteEvents(QUuid groupID, std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    RunAnswer answer = co_await deleteEventsUngated(groupID, std::nullopt, false, stop);
    co_return std::move(answer.events);
}

QCoro::Task<EventListMirroring::WriteAnswer> GoogleCalendarService::writeMirroredGroup(GroupWrite write, QUuid groupID,
                                                                                    QList<CalendarEvent> events,
                                                                                    QList<qsizetype>)
{
    // Mirror writes pass an empty stop token, which never requests a stop, so these runs are not
    // cancelled through a token.
    co_await acquireGate({});
    const AsyncGate::Holder hold(&m_transactionGate);
    RunAnswer answer;
    switch (write) {
    case GroupWrite::create:
        answer = co_await createEventsUngated(std::move(events), std::nullopt, true, {});
        break;
    case GroupWrite::update:
        answer = co_await updateEventsUngated(groupID, std::move(events), std::nullopt, true, {});
        break;
    case GroupWrite::remove:
        answer = co_await deleteEventsUngated(groupID, std::nullopt, true, {});
        break;
    }
    co_return std::move(answer.mirrored);
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::retryGoogleMutation(GoogleMutationOperation operation,
                                                                            QUuid groupID, QList<CalendarEvent> events,
                                                                            QList<GoogleMutationDestination> targets,
                                                                            std::stop_token stop)
{
    // Duplicate targets are dropped while keeping first order; this list drives both the run's
    // accounting and the error raised when the gate is not granted.
    const QList<GoogleMutationDestination> unique = GoogleSyncIdentity::uniqueInOrder(targets);
    // A retry stopped before it writes leaves every target to do.
    bool granted = false;
    // Only CancellationError is caught here; any other error from the gate propagates unchanged.
    try {
        co_await acquireGate(stop);
        granted = true;
    } catch (const CancellationError &) {
    }
    if (!granted)
        throw GoogleCalendarServiceError::partialOperation(operation, unique, {}, GoogleMutationFailureCause::cancellation);
    const AsyncGate::Holder hold(&m_transactionGate);
    RunAnswer answer;
    switch (operation) {
    case GoogleMutationOperation::create:
        answer = co_await createEventsUngated(std::move(events), unique, false, stop);
        break;
    case GoogleMutationOperation::update:
        answer = co_await updateEventsUngated(groupID, std::move(events), unique, false, stop);
        break;
    case GoogleMutationOperation::delete_:
        answer = co_await deleteEventsUngated(groupID, unique, false, stop);
        break;
    }
    co_return std::move(answer.events);
}

// --- Create ---

QCoro::Task<GoogleCalendarService::RunAnswer> GoogleCalendarService::createEventsUngated(
    QList<CalendarEvent> events, std::optional<QList<GoogleMutationDestination>> targeting, bool mirrored,
    std::stop_token stop)
{
    // Walks the events in order and sends one insert per targeted Google destination. On a first
    // run, events with no destination are stored directly; a retry touches only its targeted
    // destinations.
    AppSnapshot loaded = co_await loadSnapshot();
    std::optional<MirroredGroup> mirror;
    if (mirrored)
        mirror = MirroredGroup{QUuid(), events};
    // Callers pass nullopt for a first run and the target list for a retry.
    MutationRun run(targeting, std::move(mirror));
    const bool isRetry = run.accounting.isRetry();
    // Calendar validation runs on a first run only; a retry skips it.
    if (!isRetry)
        validateEventCalendars(events, loaded);

    for (qsizetype i = 0; i < events.size() && !run.cancelled; ++i) {
        const CalendarEvent &event = events.at(i);
        const std::optional<GoogleMutationDestination> destination = mutationDestination(event, loaded);
        if (!destination) {
            if (!isRetry)
                run.edits.replaceOrAppend(event);
            continue;
        }
        if (!run.accounting.targets(*destination))
            continue;

        std::exception_ptr error;
        try {
            throwIfCancelled(stop);
            const std::optional<ProviderContext> context = providerContext(event, loaded);
            // A calendar that is unknown or has no Google id is skipped, with no request and no
            // accounting change.
            if (!context)
                continue;
            const GoogleEventDTO answer = co_await context->client.insertEvent(
                context->googleCalendarID,
                GoogleCalendarMapper::insertRequest(event, context->timeZone, conferenceRequestID(event, std::nullopt)),
                stop);
            run.edits.replaceOrAppend(confirmedEvent(answer, event, context->timeZone));
            run.edits.countChange();
            run.accounting.resolve(*destination);
        } catch (...) {
            error = std::current_exception();
        }
        // A failure other than a cancellation fails only this destination, and the loop goes on. A
        // cancellation falls through to the sweep below, and the loop condition then ends the run.
        if (!error || !recordStepFailure(error, *destination, run))
            continue;
        // Stopped: every later Google copy remains; the copies on calendars that live only here
        // are stored with what Google confirmed.
        for (qsizetype later = i + 1; later < events.size(); ++later) {
            // E.g. events [G1, L, G2] cancelled at G1: G2 is failed, and L, whose calendar lives
            // only here, is still stored on a first run.
            const std::optional<GoogleMutationDestination> next = mutationDestination(events.at(later), loaded);
            if (next && run.accounting.targets(*next))
                run.accounting.fail(*next);
            else if (!next && !isRetry)
                run.edits.replaceOrAppend(events.at(later));
        }
    }
    co_return co_await finishRun(GoogleMutationOperation::create, std::move(loaded), std::move(run));
}

// --- Update ---

QCoro::Task<GoogleCalendarService::RunAnswer> GoogleCalendarService::updateEventsUngated(
    QUuid groupID, QList<CalendarEvent> events, std::optional<QList<GoogleMutationDestination>> targeting,
    bool mirrored, std::stop_token stop)
{
    // Plans the removal of members that left the group, then the writes of the desired members,
    // and runs them in that order with the same failure rules as create.
    AppSnapshot loaded = co_await loadSnapshot();
    std::optional<MirroredGroup> mirror;
    if (mirrored)
        mirror = MirroredGroup{groupID, events};
    MutationRun run(targeting, std::move(mirror));
    const bool isRetry = run.accounting.isRetry();
    if (!isRetry)
        validateEventCalendars(events, loaded);

    // The group as stored, and the desired events completed with the Google fields of their
    // stored copies where they carry none.
    QList<CalendarEvent> storedCopies;
    // Indexes the first stored copy of each id. Later duplicates stay in storedCopies, and each of
    // them is planned for removal when its id is not desired.
    QHash<QUuid, qsizetype> storedByID;
    for (const CalendarEvent &event : std::as_const(loaded.events)) {
        if (event.groupID != groupID)
            continue;
        if (!storedByID.contains(event.id))
            storedByID.insert(event.id, storedCopies.size());
        storedCopies.append(event);
    }
    QSet<QUuid> desiredIDs;
    for (CalendarEvent &event : events) {
        desiredIDs.insert(event.id);
        const auto stored = storedByID.constFind(event.id);
        if (stored == storedByID.cend())
            continue;
        const CalendarEvent &copy = storedCopies.at(*stored);
        // Each field is filled on its own, so a desired event that carries its own etag keeps it
        // while still taking the stored Google id.
        if (!event.googleEventID)
            event.googleEventID = copy.googleEventID;
        if (!event.googleETag)
            event.googleETag = copy.googleETag;
        if (!event.googleUpdatedAt)
            event.googleUpdatedAt = copy.googleUpdatedAt;
    }

    // Planning: members that left the group go first, then the desired members in their order.
    QList<RemoteStep> steps;
    for (const CalendarEvent &copy : std::as_const(storedCopies))
        if (!desiredIDs.contains(copy.id))
            planRemoval(copy, loaded, run.edits, run.accounting, steps);
    for (const CalendarEvent &event : std::as_const(events)) {
        const std::optional<GoogleMutationDestination> destination = mutationDestination(event, loaded);
        if (!destination) {
            if (!isRetry)
                run.edits.replaceOrAppend(event);
            continue;
        }
        // On a retry, untargeted destinations are left alone; on a first run, desired events with
        // no destination were stored directly above.
        if (run.accounting.targets(*destination))
            steps.append({false, event, *destination});
    }

    for (qsizetype i = 0; i < steps.size() && !run.cancelled; ++i) {
        const RemoteStep &step = steps.at(i);
        const GoogleMutationDestination &destination = step.destination;
        std::exception_ptr error;
        try {
            throwIfCancelled(stop);
            const std::optional<ProviderContext> context = providerContext(step.event, loaded);
            if (!context)
                continue;
            // For delete steps googleID is nonempty, because planRemoval plans a delete only for a
            // member that has one.
            const std::optional<QString> googleID = nonempty(step.event.googleEventID);
            if (step.deletes) {
                co_await deleteAtGoogle(*context, *googleID, step.event, destination, run, stop);
                continue;
            }
            // With no Google id yet, the member is inserted, as in create.
            if (!googleID) {
                const GoogleEventDTO answer = co_await context->client.insertEvent(
                    context->googleCalendarID,
                    GoogleCalendarMapper::insertRequest(step.event, context->timeZone,
                                                        conferenceRequestID(step.event, std::nullopt)),
                    stop);
                run.edits.replaceOrAppend(confirmedEvent(answer, step.event, context->timeZone));
                run.edits.countChange();
                run.accounting.resolve(destination);
                continue;
            }

            // A patch of what differs from the stored copy (or, without one, from Google's).
            std::optional<CalendarEvent> base;
            // The stored copy is the base for the diff. A desired member that is new to the group
            // but already has a Google id is diffed against Google's copy instead, and that copy
            // is also stored.
            if (const auto stored = storedByID.constFind(step.event.id); stored != storedByID.cend())
                base = storedCopies.at(*stored);
            if (!base) {
                base = co_await currentRemoteEventIfPresent(*context, *googleID, step.event, stop);
                // Google no longer has the event: the destination fails, without counting as a
                // conflict.
                if (!base) {
                    run.accounting.fail(destination);
                    continue;
                }
                run.edits.replaceOrAppend(*base);
                run.edits.countChange();
            }
            const GoogleEventPatchFields changes = changedFields(*base, step.event);
            if (changes.isEmpty()) {
                // Nothing for Google, but what only this program keeps (a completed task, its
                // kind) is still stored.
                CalendarEvent kept = *base;
                copyAppOwnedFields(step.event, kept);
                // Stored only when an app-owned field really differs, so an unchanged member makes
                // no edit.
                if (kept != *base)
                    run.edits.replaceOrAppend(std::move(kept));
                run.accounting.resolve(destination);
                continue;
            }
            CalendarEvent patched = step.event;
            // The patch is conditioned on the base's etag, not on the etag of the desired event.
            patched.googleETag = base->googleETag;
            std::optional<GoogleEventDTO> answer;
            std::exception_ptr patchError;
            try {
                answer = co_await context->client.updateEvent(
                    context->googleCalendarID, *googleID,
                    GoogleCalendarMapper::patch(patched, context->timeZone, changes, conferenceRequestID(patched, base)),
                    stop);
            } catch (...) {
                patchError = std::current_exception();
            }
            if (patchError) {
                // Unlike deleteAtGoogle, the read-back here is a plain getEvent, so a 404 or 410
                // fails the step with that error.
                if (!isAPIError(patchError, APIKind::preconditionFailed))
                    std::rethrow_exception(patchError);
                // Refused for its etag: a conflict if Google's copy changed since, else once more.
                const GoogleEventDTO record = co_await context->client.getEvent(context->googleCalendarID, *googleID, stop);
                const CalendarEvent remote = confirmedEvent(record, *base, context->timeZone);
                if (remoteChanged(*base, remote)) {
                    run.edits.replaceOrAppend(remote);
                    run.edits.countChange();
                    run.accounting.fail(destination);
                    run.conflicts.append(destination);
                    continue;
                }
                // The patch is retried once with Google's current etag; a second refusal
                // propagates as the step's error.
                patched.googleETag = remote.googleETag;
                answer = co_await context->client.updateEvent(
                    context->googleCalendarID, *googleID,
                    GoogleCalendarMapper::patch(patched, context->timeZone, changes, conferenceRequestID(patched, base)),
                    stop);
            }
            // Confirmed over step.event, so the desired member's app-owned fields are kept over
            // Google's answer.
            run.edits.replaceOrAppend(confirmedEvent(*answer, step.event, context->timeZone));
            run.edits.countChange();
            run.accounting.resolve(destination);
        } catch (...) {
            error = std::current_exception();
        }
        // On a cancellation every later step is failed, and the loop condition then stops the run;
        // other errors fail only this step.
        if (error && recordStepFailure(error, destination, run))
            for (qsizetype later = i + 1; later < steps.size(); ++later)
                run.accounting.fail(steps.at(later).destination);
    }
    co_return co_await finishRun(GoogleMutationOperation::update, std::move(loaded), std::move(run));
}

// --- Delete ---

QCoro::Task<GoogleCalendarService::RunAnswer> GoogleCalendarService::deleteEventsUngated(
    QUuid groupID, std::optional<QList<GoogleMutationDestination>> targeting, bool mirrored, std::stop_token stop)
{
    // Every stored member of the group is planned for removal, since a delete has no desired
    // members.
    AppSnapshot loaded = co_await loadSnapshot();
    std::optional<MirroredGroup> mirror;
    // The mirror is given the group with an empty event list.
    if (mirrored)
        mirror = MirroredGroup{groupID, {}};
    MutationRun run(targeting, std::move(mirror));

    QList<RemoteStep> steps;
    for (const CalendarEvent &member : std::as_const(loaded.events))
        if (member.groupID == groupID)
            planRemoval(member, loaded, run.edits, run.accounting, steps);

    for (qsizetype i = 0; i < steps.size() && !run.cancelled; ++i) {
        const RemoteStep &step = steps.at(i);
        std::exception_ptr error;
        try {
            throwIfCancelled(stop);
            const std::optional<ProviderContext> context = providerContext(step.event, loaded);
            if (!context)
                continue;
            // Every step here is a delete whose member has a nonempty Google id, because
            // planRemoval only plans those.
            co_await deleteAtGoogle(*context, *nonempty(step.event.googleEventID), step.event, step.destination, run, stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (error && recordStepFailure(error, step.destination, run))
            for (qsizetype later = i + 1; later < steps.size(); ++later)
                run.accounting.fail(steps.at(later).destination);
    }
    co_return co_await finishRun(GoogleMutationOperation::delete_, std::move(loaded), std::move(run));
}
