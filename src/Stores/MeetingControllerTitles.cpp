// Titles and times of meetings of the built-in calendar, their write-back to the calendar event,
// and AI-generated titles.

#include "Stores/MeetingController.h"

#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Services/MeetingAssisting.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingControllerInternals.h"
#include "Support/UnicodeText.h"

#include <QScopeGuard>

// Only records that isStandalone accepts can be retitled. The title is cut with
// UnicodeText::firstGraphemes to kMaxTitleLength graphemes, so a combined character is not split.
// titleWasEdited makes generateTitle leave the record alone from then on. The id goes into
// m_pendingMetadata, and a later syncStandaloneMeeting writes it to the calendar event; this
// method does not sync by itself.
void MeetingController::editTitle(const QString &title, const QUuid &id)
{
    const MeetingRecord *edited = record(id);
    if (!edited || !edited->isStandalone())
        return;
    const QString cut = UnicodeText::firstGraphemes(title, kMaxTitleLength);
    modifyRecord(id, [&cut](MeetingRecord &r) {
        r.title = cut;
        r.titleWasEdited = true;
    });
    clearTitleError(id);
    m_pendingMetadata.insert(id);
    markDirty(id);
}

// Refuses the active meeting and any range that is not strictly forward: a start and end both at
// 10:00 gives false, and nothing changes. Otherwise the result is that of the sync.
QCoro::Task<bool> MeetingController::updateTimes(QUuid id, Date start, Date end)
{
    if (m_activeID == id || !(end > start))
        co_return false;
    const MeetingRecord *changed = record(id);
    if (!changed || !changed->isStandalone())
        co_return false;
    modifyRecord(id, [start, end](MeetingRecord &r) {
        r.start = start;
        r.end = end;
    });
    m_pendingMetadata.insert(id);
    markDirty(id);
    co_return co_await syncStandaloneMeeting(id);
}

// Gives true when nothing is pending or the record is no longer standalone, since there is nothing
// to write. The records are saved before the event is touched, and it gives false when that save
// fails.
QCoro::Task<bool> MeetingController::syncStandaloneMeeting(QUuid id)
{
    if (!m_pendingMetadata.contains(id))
        co_return true;
    const MeetingRecord *pending = record(id);
    if (!pending || !pending->isStandalone())
        co_return true;
    QPointer<MeetingController> self(this);
    if (!co_await save() || !self)
        co_return false;
    // Found again: other work ran while the records were written.
    pending = record(id);
    if (!pending || !pending->isStandalone())
        co_return true;
    // Copied out, because the record pointer may not be valid after the next await.
    const QUuid eventID = pending->eventID;
    const QString title = pending->title;
    const Date start = pending->start;
    const Date end = pending->end;

    QPointer<AppStore> store = m_store;
    if (!store)
        co_return false;
    const bool ok = co_await store->updateStandaloneMeeting(eventID, title, start, end);
    if (!self || !store)
        co_return false;

    // Only an event of the built-in calendar with the record's eventID counts as still existing.
    const QList<CalendarEvent> &events = store->events();
    const bool eventExists = std::any_of(events.cbegin(), events.cend(),
        [&eventID](const CalendarEvent &e) { return e.id == eventID && e.calendarID == CalendarSource::sorvel().id; });
    if (!eventExists) {
        // The event was deleted: there is nothing left to write back.
        m_pendingMetadata.remove(id);
        co_return true;
    }
    // If the record changed while the event was written, for example a new title typed meanwhile,
    // the id stays pending.
    if (ok) {
        // Newer values go out with the next save.
        const MeetingRecord *now = record(id);
        if (now && now->title == title && now->start == start && now->end == end)
            m_pendingMetadata.remove(id);
        co_return true;
    }
    // The store's own error text is used when it has one.
    setErrorMessage(store->lastError().value_or(QStringLiteral("カレンダーに会議の変更を保存できませんでした。")));
    co_return false;
}

// Iterates a copy because each sync may remove its id from m_pendingMetadata. A failed id stays
// pending, and the loop ends if the controller is destroyed.
QCoro::Task<void> MeetingController::syncPendingMeetings()
{
    QPointer<MeetingController> self(this);
    const QSet<QUuid> pending = m_pendingMetadata;
    for (const QUuid &id : pending) {
        co_await syncStandaloneMeeting(id);
        if (!self)
            co_return;
    }
}

// The body of m_titleTask. release touches a member, so it runs only while the controller still
// exists.
QCoro::Task<void> MeetingController::titleTask(QUuid id, std::stop_token stop, const BackgroundTask *task)
{
    QPointer<MeetingController> self(this);
    co_await generateTitle(id, stop);
    if (self)
        release(m_titleTask, task);
}

// Lets a caller wait for a running title generation of this id. It returns at once when none runs.
QCoro::Task<void> MeetingController::namingFinished(QUuid id)
{
    const std::shared_ptr<AsyncResult<bool>> naming = m_namings.value(id);
    if (naming)
        co_await naming->wait();
}

QCoro::Task<void> MeetingController::generateTitle(QUuid id, std::stop_token stop)
{
    // The m_namingIDs check keeps a second generation for the same meeting from starting while one
    // runs.
    if (m_isClosing || m_namingIDs.contains(id) || m_activeID == id)
        co_return;
    const MeetingRecord *untitled = record(id);
    if (!untitled || !untitled->isStandalone() || !untitled->title.isEmpty() || untitled->titleWasEdited.value_or(false)
        || !untitled->recordingEndedAt)
        co_return;
    const bool hasFinalText = std::any_of(untitled->segments.cbegin(), untitled->segments.cend(),
        [](const MeetingSegment &s) { return s.isFinal && !s.text.isEmpty(); });
    if (untitled->notes.isEmpty() && !hasFinalText)
        co_return;

    QPointer<MeetingController> self(this);
    // Registered before the first await so namingFinished can find it. The scope guard removes it
    // and completes it on every exit, including the early returns below.
    const auto naming = std::make_shared<AsyncResult<bool>>();
    m_namings.insert(id, naming);
    setNamingIDs(m_namingIDs + QSet<QUuid> {id});
    const auto finished = qScopeGuard([self, id, naming] {
        if (self) {
            self->m_namings.remove(id);
            self->setNamingIDs(self->m_namingIDs - QSet<QUuid> {id});
        }
        naming->setValue(true);
    });
    clearTitleError(id);

    // The snapshot goes both to the request and to applySuggestedTitle, which judges the answer
    // against it.
    const MeetingRecord snapshot = *untitled;
    const std::shared_ptr<MeetingAssisting> assistant = m_assistant;
    std::optional<QString> answer;
    std::exception_ptr failure;
    try {
        answer = co_await assistant->meetingTitle(snapshot);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (answer) {
        // An answer that arrives after closing, a stop or the meeting becoming active is dropped.
        if (m_isClosing || stop.stop_requested() || m_activeID == id)
            co_return;
        bool applied = false;
        modifyRecord(id, [&](MeetingRecord &r) { applied = r.applySuggestedTitle(*answer, snapshot); });
        if (!applied)
            co_return;
        m_pendingMetadata.insert(id);
        markDirty(id);
        co_await syncStandaloneMeeting(id);
        co_return;
    }

    std::optional<QString> message;
    // A cancellation leaves message empty, so nothing is shown.
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        // Never shown.
    } catch (const SorvelError &error) {
        message = error.localizedDescription();
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    const MeetingRecord *current = record(id);
    // No error is kept once the user has edited the title.
    if (!message || (current && current->titleWasEdited.value_or(false)))
        co_return;
    QHash<QUuid, QString> errors = m_titleErrors;
    errors.insert(id, *message);
    setTitleErrors(std::move(errors));
}
