// Editor checks, event group writes and standalone meetings of the app store.

#include "Stores/AppStore.h"

#include "Services/CalendarService.h"
#include "Stores/AppStoreInternals.h"
#include "Stores/AvailabilityPolicy.h"
#include "Stores/EventAccessPolicy.h"
#include "Stores/StoreOperationError.h"

#include <algorithm>

using namespace AppStoreDetail;

namespace {

// Returns a pointer to the first event that passes the test, or nullptr if none does. The pointer
// points into the list's own storage, so callers read it before anything changes the list.
const CalendarEvent *findEvent(const QList<CalendarEvent> &events, const std::function<bool(const CalendarEvent &)> &test)
{
    const auto found = std::find_if(events.cbegin(), events.cend(), test);
    return found == events.cend() ? nullptr : &*found;
}

// A task the user can tick: the first listed event with the id, of kind task, not a busy block.
const CalendarEvent *findTask(const QList<CalendarEvent> &events, const QUuid &eventID)
{
    return findEvent(events, [&](const CalendarEvent &e) {
        return e.id == eventID && e.kind == EventKind::task && !e.isGeneratedBusyBlock;
    });
}

} // namespace

// --- Editor ---

std::optional<QString> AppStore::eventValidationMessage(const EventDraft &draft) const
{
    // Only the ids of Google-backed calendars are passed on, so the validator knows which of the
    // draft's destinations are Google calendars.
    QSet<QUuid> googleCalendars;
    for (const CalendarSource &calendar : m_calendars)
        if (calendar.isGoogleCalendar())
            googleCalendars.insert(calendar.id);
    // Availability is left at loading and the last part is empty, so the message depends only on
    // the draft, the Google calendar set and m_calendar.
    const EventEditorState state{draft, EventAvailabilityState::loading(), {}};
    return state.validationMessage(googleCalendars, m_calendar);
}

// The draft, context and stop token are taken by value so they live in the coroutine frame across
// the free/busy wait.
QCoro::Task<EventAvailabilityState> AppStore::eventAvailability(
    EventDraft draft, CalendarContext calendar, std::stop_token stop)
{
    // Everything below reads this one snapshot, even if the store changes meanwhile. Its events are
    // not read: holding them across the wait would make a write meanwhile copy the whole list.
    AppSnapshot snapshot = this->snapshot();
    snapshot.events = {};
    // Turning the destinations into a set drops duplicate calendar ids before the policy picks
    // which calendars to ask about.
    const QSet<QUuid> destinations(draft.calendarIDs.cbegin(), draft.calendarIDs.cend());
    const QSet<QUuid> asked = AvailabilityPolicy::calendarIDs(destinations, snapshot);
    const EventDraft normalized = draft.normalizedForMutation(calendar);
    // An empty or reversed interval skips the query and reports success with no busy calendars.
    // For example, a start and end of both 10:00 are assessed as free.
    if (!(normalized.end > normalized.start))
        co_return EventAvailabilityState::success(EventEditorState::assessment(snapshot, asked, {}));

    // The local shared_ptr keeps the service alive across the wait, even if m_service is replaced
    // meanwhile.
    const std::shared_ptr<CalendarService> service = m_service;
    QList<CalendarBusyInterval> busy;
    try {
        busy = co_await service->freeBusy(asked, DateInterval{normalized.start, normalized.end}, draft.groupID, stop);
    } catch (const CancellationError &) {
        co_return EventAvailabilityState::loading();
    } catch (...) {
        co_return EventAvailabilityState::failure();
    }
    // A stop requested after the answer arrived throws that answer away in the same way as a
    // cancellation.
    if (stop.stop_requested())
        co_return EventAvailabilityState::loading();
    // Only the calendar of each interval counts, and its times are dropped. One interval is enough
    // to mark its calendar busy.
    QSet<QUuid> busyCalendars;
    for (const CalendarBusyInterval &interval : busy)
        busyCalendars.insert(interval.calendarID);
    co_return EventAvailabilityState::success(EventEditorState::assessment(snapshot, asked, busyCalendars));
}

// --- Event group writes ---

QCoro::Task<bool> AppStore::saveEvent(EventDraft draft, std::optional<QUuid> editingEventID)
{
    // The lease lives in this frame, so the transaction is held until the save has finished,
    // whatever way it ends.
    TransactionLease lease = co_await takeTransaction(false);
    co_return co_await saveEventHoldingTransaction(std::move(draft), editingEventID);
}

// The caller must already hold the transaction. The list is changed on screen first, then the
// service writes the group, and then its answer replaces or corrects the list. On failure,
// finishGroupWrite undoes the change.
QCoro::Task<bool> AppStore::saveEventHoldingTransaction(EventDraft draft, std::optional<QUuid> editingEventID)
{
    // Every co_await below is followed by a check of self, because the store may be destroyed
    // while the coroutine waits.
    const QPointer<AppStore> self(this);
    if (const std::optional<QString> message = eventValidationMessage(draft)) {
        recordMessage(*message);
        co_return false;
    }
    // A draft with a group id is an edit. The edited event must exist and must belong to that same
    // group.
    if (draft.groupID) {
        const CalendarEvent *target = nullptr;
        if (editingEventID)
            target = findEvent(m_events, [&](const CalendarEvent &e) { return e.id == *editingEventID; });
        if (!target || target->groupID != *draft.groupID) {
            recordMessage(StoreOperationError(StoreOperationError::Kind::invalidEdit).localizedDescription());
            co_return false;
        }
        if (target->isGeneratedBusyBlock) {
            recordMessage(StoreOperationError(StoreOperationError::Kind::managedBusyBlock).localizedDescription());
            co_return false;
        }
    }

    // The rollback point is the undo of the change: the list is changed in place, never copied.
    const std::shared_ptr<CalendarService> service = m_service;
    // These are declared before the branches so that finishGroupWrite gets whatever was reached.
    // If the engine threw, groupID and undo stay empty and nothing is undone.
    std::optional<QUuid> groupID;
    QList<CalendarEvent> desired;
    std::optional<EventListEdit> undo;
    EventListMirroring::WriteAnswer answer;
    std::exception_ptr error;

    if (draft.groupID) {
        const QUuid group = *draft.groupID;
        try {
            // The engine reads the group's events of the list and nothing else of it.
            AppSnapshot current = snapshot();
            current.events = groupEvents(m_events, group);
            // The engine's result is filtered to the group again, so only that group's rows
            // replace the old ones.
            desired = groupEvents(m_mutationEngine.update(group, draft, current, m_calendar), group);
            groupID = group;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            EventListEdit edit = EventListEdit::replacingGroup(m_events, group, desired);
            // The positions of the removed rows are copied before the edit is moved away. They
            // tell the service where the group stood.
            const QList<qsizetype> positions = edit.removed;
            // The list changes before the service is asked. The returned undo edit is the rollback
            // point.
            undo = co_await showEventEdit(std::move(edit));
            if (!self)
                co_return false;
            try {
                answer = co_await writeGroup(service, GroupWrite::update, group, desired, positions);
            } catch (...) {
                error = std::current_exception();
            }
        }
    } else {
        QList<CalendarEvent> created;
        try {
            created = m_mutationEngine.create(draft, draft.calendarIDs, snapshot(), m_calendar);
        } catch (...) {
            error = std::current_exception();
        }
        // An engine that creates no event is treated as an invalid edit, and nothing is shown or
        // written.
        if (!error && created.isEmpty()) {
            recordMessage(StoreOperationError(StoreOperationError::Kind::invalidEdit).localizedDescription());
            co_return false;
        }
        if (!error) {
            groupID = created.first().groupID;
            desired = created;
            EventListEdit appended = EventListEdit::appending(m_events, created);
            undo = co_await showEventEdit(std::move(appended));
            if (!self)
                co_return false;
            try {
                // A create passes no positions, because the appended rows replaced none.
                answer = co_await writeGroup(service, GroupWrite::create, *groupID, created, {});
            } catch (...) {
                error = std::current_exception();
            }
        }
    }
    // This catches a store destroyed during either writeGroup wait.
    if (!self)
        co_return false;
    if (!error) {
        co_await showWriteAnswer(std::move(answer));
        if (!self)
            co_return false;
        clearPersistenceMessage();
        co_return true;
    }
    // The error comes either from the engine, with no undo, or from the write, with the undo set.
    co_return co_await finishGroupWrite(error, groupID, std::move(desired), std::move(undo), std::nullopt);
}

// An answer that carries a full list replaces the events outright. Otherwise its correction edit
// is applied to the current list.
QCoro::Task<void> AppStore::showWriteAnswer(EventListMirroring::WriteAnswer answer)
{
    if (answer.events)
        setEvents(std::move(*answer.events));
    else
        co_await showEventEdit(std::move(answer.correction));
}

// This returns false on every path. The undo runs first, so the snapshot that
// handlePartialGoogleMutation receives is the list as it was before the write.
QCoro::Task<bool> AppStore::finishGroupWrite(std::exception_ptr error, std::optional<QUuid> groupID,
    QList<CalendarEvent> desiredEvents, std::optional<EventListEdit> undo, std::optional<StoreRetryOperation> retry)
{
    if (undo) {
        const QPointer<AppStore> self(this);
        co_await showEventEdit(std::move(*undo));
        if (!self)
            co_return false;
    }
    // The list is back where it was before the write: it is the rollback point.
    if (partialWrite(error))
        co_return co_await handlePartialGoogleMutation(error, groupID, std::move(desiredEvents), snapshot());
    recordMutationFailure(error, std::move(retry));
    co_return false;
}

// Without a Google service the error's own description is shown. With one, only cancellation gets
// its own fixed text. Passing nullopt for retry clears any earlier retry.
void AppStore::recordMutationFailure(const std::exception_ptr &error, std::optional<StoreRetryOperation> retry)
{
    QString text;
    if (!m_googleAccountService)
        text = describe(error);
    else if (isCancellation(error))
        text = QStringLiteral("変更をキャンセルしました。確認済みのデータは保持されています。");
    else
        text = QStringLiteral("予定の変更を完了できませんでした。接続を確認して、もう一度お試しください。");
    setLastError(std::move(text));
    m_retryOperation = std::move(retry);
}

// No transaction is taken here. saveEvent takes it, and the target is resolved beforehand.
QCoro::Task<bool> AppStore::moveEvent(QUuid eventID, DateInterval interval)
{
    const std::optional<CalendarEvent> resolved = EventAccessPolicy::detailEvent(eventID, m_events);
    if (!resolved || resolved->isGeneratedBusyBlock)
        co_return false;
    QList<QUuid> calendarIDs;
    // The draft keeps every calendar of the group apart from busy blocks, so a move changes only
    // the times and not the destinations.
    for (const CalendarEvent &event : std::as_const(m_events))
        if (event.groupID == resolved->groupID && !event.isGeneratedBusyBlock)
            calendarIDs.append(event.calendarID);
    EventDraft draft(*resolved, calendarIDs, m_calendar);
    draft.start = interval.start;
    draft.end = interval.end;
    // Passing the resolved id as the editing id lets saveEvent check that the event still belongs
    // to the draft's group.
    co_return co_await saveEvent(std::move(draft), resolved->id);
}

QCoro::Task<bool> AppStore::deleteEvent(QUuid eventID)
{
    TransactionLease lease = co_await takeTransaction(false);
    const QPointer<AppStore> self(this);
    const CalendarEvent *target = findEvent(m_events, [&](const CalendarEvent &e) { return e.id == eventID; });
    if (!target)
        co_return false;
    if (target->isGeneratedBusyBlock) {
        recordMessage(StoreOperationError(StoreOperationError::Kind::managedBusyBlock).localizedDescription());
        co_return false;
    }
    const QUuid groupID = target->groupID;
    // The group's rows are copied before removal. A partial failure uses them as the complete
    // desired state for a retry.
    QList<CalendarEvent> group = groupEvents(m_events, groupID);
    // Replacing the group with an empty list removes all of its rows, and their positions go to
    // the service with the remove.
    EventListEdit edit = EventListEdit::replacingGroup(m_events, groupID, {});
    const QList<qsizetype> positions = edit.removed;
    std::optional<EventListEdit> undo = co_await showEventEdit(std::move(edit));
    if (!self)
        co_return false;

    const std::shared_ptr<CalendarService> service = m_service;
    EventListMirroring::WriteAnswer answer;
    std::exception_ptr error;
    try {
        answer = co_await writeGroup(service, GroupWrite::remove, groupID, {}, positions);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!error) {
        co_await showWriteAnswer(std::move(answer));
        if (!self)
            co_return false;
        clearPersistenceMessage();
        co_return true;
    }
    co_return co_await finishGroupWrite(error, groupID, std::move(group), std::move(undo), std::nullopt);
}

// The target value is read before the transaction wait. For example, if two toggles of an open
// task queue up, both set it to completed instead of flipping it twice.
QCoro::Task<bool> AppStore::toggleTaskCompletion(QUuid eventID)
{
    const CalendarEvent *task = findTask(m_events, eventID);
    if (!task)
        co_return false;
    // The target is fixed now, before the write waits for its turn.
    co_return co_await setTaskCompletion(eventID, !task->isCompleted);
}

QCoro::Task<bool> AppStore::setTaskCompletion(QUuid eventID, bool isCompleted)
{
    TransactionLease lease = co_await takeTransaction(false);
    const QPointer<AppStore> self(this);
    // The task is looked up again under the transaction, because the list may have changed while
    // waiting, and a task that has gone returns false.
    const CalendarEvent *task = findTask(m_events, eventID);
    if (!task)
        co_return false;
    const QUuid groupID = task->groupID;
    // Every task row of the group is ticked, so the copies in all of its destination calendars
    // agree.
    EventListEdit ticked = EventListEdit::changingRows(
        m_events,
        [&](const CalendarEvent &e) {
            return e.groupID == groupID && e.kind == EventKind::task && !e.isGeneratedBusyBlock;
        },
        [&](CalendarEvent &e) { e.isCompleted = isCompleted; });
    std::optional<EventListEdit> undo = co_await showEventEdit(std::move(ticked));
    if (!self)
        co_return false;
    // The desired rows are read after the tick, so they carry the new completion value.
    QList<CalendarEvent> desired = groupEvents(m_events, groupID);
    // What the service does with the group; ticking moved no event.
    EventListEdit placed = EventListEdit::replacingGroup(m_events, groupID, desired);

    const std::shared_ptr<CalendarService> service = m_service;
    EventListMirroring::WriteAnswer answer;
    std::exception_ptr error;
    try {
        answer = co_await writeGroup(service, GroupWrite::update, groupID, desired, placed.removed);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!error) {
        // Confirmed: the service put the group where its first event stands, as the rule says (a
        // group whose events stood apart now stands together), and corrects what it stored otherwise.
        if (!answer.events) {
            co_await showEventEdit(std::move(placed));
            if (!self)
                co_return false;
        }
        co_await showWriteAnswer(std::move(answer));
        if (!self)
            co_return false;
        clearPersistenceMessage();
        co_return true;
    }
    // The retry repeats the same explicit value, not a toggle, so retrying cannot flip the task
    // back.
    co_return co_await finishGroupWrite(error, groupID, std::move(desired), std::move(undo),
        StoreRetryOperation::setTaskCompletion(eventID, isCompleted));
}

// --- Standalone meetings ---

QCoro::Task<std::optional<CalendarEvent>> AppStore::createStandaloneMeeting(QString title, Date start, Date end)
{
    TransactionLease lease = co_await takeTransaction(false);
    // Nothing is created before the store has loaded.
    if (!m_didLoad)
        co_return std::nullopt;

    // The previous snapshot is taken before the calendars change. The working snapshot gains the
    // built-in calendar if it is missing, so the engine can place the meeting there.
    AppSnapshot previous = snapshot();
    AppSnapshot working = snapshot();
    const QUuid builtInID = CalendarSource::sorvel().id;
    if (std::none_of(working.calendars.cbegin(), working.calendars.cend(),
            [&](const CalendarSource &c) { return c.id == builtInID; }))
        working.calendars.append(CalendarSource::sorvel());

    EventDraft draft;
    draft.kind = EventKind::event;
    draft.title = std::move(title);
    draft.start = start;
    draft.end = end;
    draft.isAllDay = false;
    draft.calendarIDs = {builtInID};
    draft.availability = Availability::busy;
    draft.visibility = EventVisibility::normal;

    QList<CalendarEvent> created;
    try {
        created = m_mutationEngine.create(draft, draft.calendarIDs, working, m_calendar);
    } catch (...) {
        recordMessage(describe(std::current_exception()));
        co_return std::nullopt;
    }
    // The working copy's events are not needed after creation, and clearing them releases the
    // copy.
    working.events = {};
    setCalendars(working.calendars);
    EventListEdit appended = EventListEdit::appending(m_events, created);
    if (!co_await persistEventEdit(std::move(previous), std::move(appended)))
        co_return std::nullopt;
    // A write that succeeded but created no event still yields nullopt.
    if (created.isEmpty())
        co_return std::nullopt;
    co_return created.first();
}

QCoro::Task<bool> AppStore::updateStandaloneMeeting(QUuid eventID, QString title, Date start, Date end)
{
    TransactionLease lease = co_await takeTransaction(false);
    // An empty or reversed range is refused before any lookup.
    if (!(end > start))
        co_return false;
    const QUuid builtInID = CalendarSource::sorvel().id;
    // Only events in the built-in calendar can be updated here.
    const auto found = std::find_if(m_events.cbegin(), m_events.cend(),
        [&](const CalendarEvent &e) { return e.id == eventID && e.calendarID == builtInID; });
    if (found == m_events.cend())
        co_return false;
    // An unchanged meeting reports success without any write.
    if (found->title == title && found->start == start && found->end == end)
        co_return true;

    AppSnapshot previous = snapshot();
    // Removing and placing at the same index keeps the meeting's position in the list. The changed
    // copy is made from the row before the list changes.
    const qsizetype at = found - m_events.cbegin();
    EventListEdit edit;
    edit.removed = {at};
    edit.placed = {at};
    CalendarEvent &event = edit.inserted.emplace_back(*found);
    event.title = std::move(title);
    event.start = start;
    event.end = end;
    co_return co_await persistEventEdit(std::move(previous), std::move(edit));
}
