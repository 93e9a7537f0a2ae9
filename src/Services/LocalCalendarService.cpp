/*
 * Serves the calendar from a local store file. Each public operation wraps its work in a job given
 * to the serial executor, and the job reads or changes the cached snapshot through loadNow,
 * saveNow and writeEditNow. The cache is filled on first use from the store, which holds either a
 * SQLite database or an early JSON document that is converted on load; unreadable or too-new
 * content is moved to a backup and replaced by the seed. m_mirrorInSync records whether the
 * caller's mirror still equals the cached list, which decides what a mirrored write answers.
 */
#include "Services/LocalCalendarService.h"

#include "Models/EventListEdit.h"
#include "Services/LocalCalendarStore.h"
#include "Support/Json.h"
#include "Support/SerialExecutor.h"
#include "Support/StartLog.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <exception>

Q_LOGGING_CATEGORY(lcLocalCalendar, "jp.sorvel.app.store")

namespace {

// Versions from 0 up to AppSnapshot::currentVersion are accepted; a negative or larger version
// makes loadNow move the file aside as unsupported.
bool isSupportedVersion(qint64 version)
{
    return version >= 0 && version <= AppSnapshot::currentVersion;
}

// A repeat shows as an insert that leaves the set's size unchanged; an empty list never has one.
bool hasRepeatedEventID(const QList<CalendarEvent> &events)
{
    QSet<QUuid> seen;
    seen.reserve(events.size());
    for (const CalendarEvent &event : events) {
        const qsizetype before = seen.size();
        seen.insert(event.id);
        if (seen.size() == before)
            return true;
    }
    return false;
}

// Uses the technical description of the store's two error types, so the log keeps the SQLite code
// or the file path; any other exception falls back to what().
QString describe(const std::exception &error)
{
    if (const auto *persistence = dynamic_cast<const SQLitePersistenceError *>(&error))
        return persistence->technicalDescription();
    if (const auto *file = dynamic_cast<const LocalCalendarFileError *>(&error))
        return file->technicalDescription();
    return QString::fromUtf8(error.what());
}

// Runs one write of the store; its failure is logged and reported as the service's error.
void writeOrFail(const std::function<void()> &write)
{
    // Only std::exception is caught and turned into writeFailed; anything else thrown by the write
    // passes through unchanged.
    try {
        write();
    } catch (const std::exception &error) {
        qCWarning(lcLocalCalendar) << "Saving the calendar failed:" << describe(error);
        throw CalendarServiceError(CalendarServiceError::Kind::writeFailed);
    }
}

} // namespace

// An empty seed is replaced by one returning AppSnapshot::empty(), so m_seed can always be called;
// the store only keeps the path here.
LocalCalendarService::LocalCalendarService(QString filePath, Seed seed)
    : m_filePath(std::move(filePath)),
      m_seed(seed ? std::move(seed) : Seed([] { return AppSnapshot::empty(); })),
      m_store(std::make_unique<LocalCalendarStore>(m_filePath)),
      m_executor(std::make_unique<SerialExecutor>())
{
}

LocalCalendarService::~LocalCalendarService() = default;

template <typename Job>
auto LocalCalendarService::perform(Job job) -> QCoro::Task<decltype(job())>
{
    return m_executor->run(std::move(job));
}

// A job of its own: waiting on the future instead would let Qt run the job on the waiting thread,
// next to the one the worker is running.
QCoro::Task<void> LocalCalendarService::setStatementObserver(SqliteDatabase::StatementObserver observer)
{
    return perform([this, observer = std::move(observer)]() mutable { m_store->setStatementObserver(std::move(observer)); });
}

// Moves the state file, with any journal side files, to a backup named with the label, then
// restarts from the seed. m_mirrorInSync is cleared because the caller's mirror no longer matches
// the new cache. A version selects the unsupported-version warning; without one the data is
// reported as corrupt.
CalendarLoadResult LocalCalendarService::recover(QStringView label, std::optional<qint64> version)
{
    const QString backup = m_store->moveStateToBackup(label);
    qCWarning(lcLocalCalendar) << "Stored calendar moved aside as" << label << "to" << backup;
    m_cachedSnapshot = m_seed();
    m_mirrorInSync = false;
    if (version)
        return {*m_cachedSnapshot, CalendarServiceWarning::unsupportedVersion(*version, backup)};
    return {*m_cachedSnapshot, CalendarServiceWarning::corruptData(backup)};
}

// A cached snapshot is returned at once with no warning, so only the first load can report one.
CalendarLoadResult LocalCalendarService::loadNow()
{
    if (m_cachedSnapshot)
        return {*m_cachedSnapshot, std::nullopt};
    m_store->removeStaleTemporaries();
    // m_preloaded is cleared here even when it goes unused, for example when the file has
    // disappeared, so a stale preload is never taken later.
    std::optional<AppSnapshot> preloaded = std::exchange(m_preloaded, std::nullopt);
    if (!m_store->stateFileExists()) {
        // Nothing is written: the first save creates the file.
        m_cachedSnapshot = m_seed();
        return {*m_cachedSnapshot, std::nullopt};
    }

    if (m_store->isSQLiteDatabase()) {
        AppSnapshot snapshot;
        try {
            // When preload() read nothing or failed, m_preloaded was empty and the database is
            // read now.
            snapshot = preloaded ? std::move(*preloaded) : m_store->readDatabase();
        } catch (const SQLitePersistenceError &error) {
            // Only damage leads to a backup; a busy, locked or otherwise failing database is
            // rethrown, so data that may be intact is not moved aside.
            if (error.kind() != SQLitePersistenceError::Kind::corrupt)
                throw;
            qCWarning(lcLocalCalendar) << "Stored calendar unreadable:" << error.technicalDescription();
            return recover(u"corrupt", std::nullopt);
        }
        if (!isSupportedVersion(snapshot.version))
            return recover(u"unsupported", snapshot.version);
        // The file keeps its old version until the next save writes version 2.
        snapshot.version = AppSnapshot::currentVersion;
        m_cachedSnapshot = snapshot;
        return {std::move(snapshot), std::nullopt};
    }

    // A JSON document written by an early version.
    const QByteArray bytes = m_store->readStateFile();
    AppSnapshot snapshot;
    try {
        // The version is read before the full decode, so a newer document whose shape this code
        // cannot decode is reported as unsupported rather than corrupt.
        const qint64 version = LocalCalendarStore::decodeSnapshotVersion(bytes);
        if (!isSupportedVersion(version))
            return recover(u"unsupported", version);
        snapshot = LocalCalendarStore::decodeLegacySnapshot(bytes);
    } catch (const JsonDecodeError &error) {
        qCWarning(lcLocalCalendar) << "Stored calendar document undecodable:" << error.description();
        return recover(u"corrupt", std::nullopt);
    }
    if (!isSupportedVersion(snapshot.version))
        return recover(u"unsupported", snapshot.version);
    // Two events with one id cannot be stored; the database refuses such content as damaged too.
    if (hasRepeatedEventID(snapshot.events))
        return recover(u"corrupt", std::nullopt);
    // Stamped before caching, so the cache and the converted file carry the current version.
    snapshot.version = AppSnapshot::currentVersion;
    m_cachedSnapshot = snapshot;
    // If the conversion fails the snapshot stays cached, and the next save converts the file.
    if (!m_store->isSQLiteDatabase())
        m_store->write(snapshot, nullptr);
    return {std::move(snapshot), std::nullopt};
}

// Loads on first use; the load's warning is dropped here, so only load() reports it.
const AppSnapshot &LocalCalendarService::currentSnapshot()
{
    if (!m_cachedSnapshot)
        loadNow();
    return *m_cachedSnapshot;
}

// True only when the store holds a record and the cached events share their storage with it; then
// the store can apply edits by position without comparing against the cache.
bool LocalCalendarService::cacheIsRecord() const
{
    return m_cachedSnapshot && m_store->hasRecord() && m_cachedSnapshot->events.isSharedWith(m_store->recordedEvents());
}

// With a shared record the store writes over its own list, and the cache takes that list back so
// it keeps sharing storage; otherwise the store compares against the cached snapshot, or reads the
// file when nothing is cached. The cache is replaced only after the write returns, so a failed
// save leaves it unchanged.
void LocalCalendarService::saveNow(AppSnapshot snapshot)
{
    snapshot.version = AppSnapshot::currentVersion;
    if (cacheIsRecord()) {
        writeOverCachedEvents([&] { m_store->writeOverRecord(snapshot); });
        // Equal to the saved events, and the store's own list.
        snapshot.events = m_cachedSnapshot->events;
    } else {
        writeOrFail([&] { m_store->write(snapshot, m_cachedSnapshot ? &*m_cachedSnapshot : nullptr); });
    }
    m_cachedSnapshot = std::move(snapshot);
}

// Reached only after cacheIsRecord() is true, so m_cachedSnapshot holds a value when it is
// dereferenced.
void LocalCalendarService::writeOverCachedEvents(const std::function<void()> &write)
{
    // Let go of the list so that the store can bring it up to date in place; the cache takes the
    // record back whether the write succeeded or not.
    m_cachedSnapshot->events = {};
    const auto takeBack = qScopeGuard([this] { m_cachedSnapshot->events = m_store->recordedEvents(); });
    writeOrFail(write);
}

// Keeps every cached field but the events, because the edit's positions already refer to the
// cached list.
void LocalCalendarService::writeEditNow(const EventListEdit &edit)
{
    AppSnapshot fields = currentSnapshot();
    fields.events = {};
    writeEditNow(edit, std::move(fields));
}

// Without a shared record the edit is applied to a copy of the cached events and the whole
// snapshot is saved. With one, the store writes only the edit's rows and changes its record in
// place. On both paths the events in fields are ignored.
void LocalCalendarService::writeEditNow(const EventListEdit &edit, AppSnapshot fields)
{
    const AppSnapshot &current = currentSnapshot();
    if (!cacheIsRecord()) {
        // Nothing stored yet (or the stored form is not known): the whole snapshot is saved.
        fields.events = current.events;
        edit.apply(fields.events);
        saveNow(std::move(fields));
        return;
    }
    fields.version = AppSnapshot::currentVersion;
    writeOverCachedEvents([&] { m_store->writeEdit(fields, edit); });
    // The scope guard has already put the record back into the cache; moving it through fields
    // into the cache keeps cache and record one list.
    fields.events = std::move(m_cachedSnapshot->events);
    *m_cachedSnapshot = std::move(fields);
}

// Dereferences the cache unchecked; every caller runs after currentSnapshot() or a write has
// filled it.
QList<CalendarEvent> LocalCalendarService::mirrorCopy() const
{
    // With room for the caller to add events in place.
    return EventListEdit::separateCopy(m_cachedSnapshot->events);
}

// Runs as its own job after fetchMirroredEvents has handed out the cached list. Without a record,
// the cache copies only if the list is still shared. With one, the store makes the separate copy
// and the cache takes it, so cache and record stay one list.
void LocalCalendarService::separateFromMirror()
{
    if (!m_cachedSnapshot)
        return;
    if (!cacheIsRecord()) {
        if (!m_cachedSnapshot->events.isDetached())
            m_cachedSnapshot->events = mirrorCopy();
        return;
    }
    // The cache lets go of the list first, so that the record copies only while the caller still
    // holds it.
    m_cachedSnapshot->events = {};
    m_store->separateRecord();
    m_cachedSnapshot->events = m_store->recordedEvents();
}

// After a mirrored write the mirror counts as in step. One that was already in step gets nothing
// (nullopt); one that was not gets a full separate copy to start from.
std::optional<QList<CalendarEvent>> LocalCalendarService::confirmMirror(bool wasInSync)
{
    m_mirrorInSync = true;
    if (wasInSync)
        return std::nullopt;
    return mirrorCopy();
}

QCoro::Task<CalendarLoadResult> LocalCalendarService::load(std::stop_token)
{
    return perform([this] { return loadNow(); });
}

// Posted without a task to await. It reads only when nothing is cached or preloaded and the file
// is a database, and it swallows every std::exception, so loadNow meets the same failure itself.
void LocalCalendarService::preload()
{
    m_executor->post([this] {
        if (m_cachedSnapshot || m_preloaded)
            return;
        try {
            if (m_store->stateFileExists() && m_store->isSQLiteDatabase()) {
                m_preloaded = m_store->readDatabase();
                qCInfo(lcStart) << "calendar read ahead:" << m_preloaded->events.size() << "events";
            }
        } catch (const std::exception &) {
            // load() reads the file again and deals with what it finds.
        }
    });
}

QCoro::Task<void> LocalCalendarService::save(AppSnapshot snapshot, std::stop_token)
{
    return perform([this, snapshot = std::move(snapshot)]() mutable {
        saveNow(std::move(snapshot));
        // A plain save puts the mirror out of step even if the snapshot equals it; only mirrored
        // operations set the flag.
        m_mirrorInSync = false;
    });
}

QCoro::Task<QList<Account>> LocalCalendarService::fetchAccounts(std::stop_token)
{
    return perform([this] { return currentSnapshot().accounts; });
}

QCoro::Task<QList<CalendarSource>> LocalCalendarService::fetchCalendars(std::optional<QSet<QUuid>> accountIDs,
                                                                        std::stop_token)
{
    return perform([this, accountIDs = std::move(accountIDs)] {
        const QList<CalendarSource> &calendars = currentSnapshot().calendars;
        // Without a set, every calendar is returned; with one, calendars without an account are
        // always left out, and an empty set returns nothing.
        if (!accountIDs)
            return calendars;
        QList<CalendarSource> result;
        for (const CalendarSource &calendar : calendars)
            if (calendar.accountID && accountIDs->contains(*calendar.accountID))
                result.append(calendar);
        return result;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::fetchEvents(CalendarEventQuery query, std::stop_token)
{
    return perform([this, query = std::move(query)] {
        const QList<CalendarEvent> &events = currentSnapshot().events;
        // An unrestricted query returns the cached list itself, shared rather than filtered.
        if (!query.calendarIDs && !query.interval && query.includesGeneratedBusyBlocks)
            return events;
        QList<CalendarEvent> result;
        for (const CalendarEvent &event : events)
            if (query.matches(event))
                result.append(event);
        return result;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::createEvents(QList<CalendarEvent> events, std::stop_token)
{
    return perform([this, events = std::move(events)]() mutable {
        // The edit is built from the current cached list, so its positions refer to that list; the
        // answer is the list as the edit left it.
        writeEditNow(EventListEdit::appending(currentSnapshot().events, std::move(events)));
        m_mirrorInSync = false;
        return m_cachedSnapshot->events;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                                     std::stop_token)
{
    return perform([this, groupID, events = std::move(events)]() mutable {
        writeEditNow(EventListEdit::replacingGroup(currentSnapshot().events, groupID, std::move(events)));
        m_mirrorInSync = false;
        return m_cachedSnapshot->events;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::deleteEvents(QUuid groupID, std::stop_token)
{
    return perform([this, groupID] {
        // Deleting a group is replacing it with no events.
        writeEditNow(EventListEdit::replacingGroup(currentSnapshot().events, groupID, {}));
        m_mirrorInSync = false;
        return m_cachedSnapshot->events;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::fetchMirroredEvents()
{
    // At 100,000 events a copy costs a good part of a load: the caller gets our list itself, and
    // the job queued right behind makes ours a separate one before any operation of ours runs.
    QCoro::Task<QList<CalendarEvent>> answer = perform([this] {
        // The caller receives exactly the cached list, so the mirror starts in step.
        m_mirrorInSync = true;
        return currentSnapshot().events;
    });
    m_executor->post([this] { separateFromMirror(); });
    return answer;
}

QCoro::Task<std::optional<QList<CalendarEvent>>> LocalCalendarService::createMirroredEvents(QList<CalendarEvent> events)
{
    return perform([this, events = std::move(events)]() mutable {
        // Read before the write; writeEditNow never touches the flag, so this is the mirror's
        // state before this change.
        const bool wasInSync = m_mirrorInSync;
        writeEditNow(EventListEdit::appending(currentSnapshot().events, std::move(events)));
        return confirmMirror(wasInSync);
    });
}

EventListEdit LocalCalendarService::mirroredGroupEdit(const QUuid &groupID, QList<CalendarEvent> events,
                                                      QList<qsizetype> positions)
{
    const QList<CalendarEvent> &current = currentSnapshot().events;
    // While the mirror is in step its positions are ours; a look at each of them costs nothing
    // next to a pass over the calendar.
    bool known = m_mirrorInSync;
    // Positions are used only if each lies in range, names a row of this group and is larger than
    // the one before. Example: {4, 7} in a 100-row list, where both rows belong to the group,
    // gives a row edit; {7, 4}, a position of 120, or a row of another group makes the edit search
    // for the group instead.
    for (qsizetype i = 0; known && i < positions.size(); ++i) {
        const qsizetype at = positions[i];
        known = at >= 0 && at < current.size() && current[at].groupID == groupID && (i == 0 || positions[i - 1] < at);
    }
    if (known)
        return EventListEdit::replacingRows(current.size(), std::move(positions), std::move(events));
    return EventListEdit::replacingGroup(current, groupID, std::move(events));
}

QCoro::Task<std::optional<QList<CalendarEvent>>> LocalCalendarService::updateMirroredEvents(
    QUuid groupID, QList<CalendarEvent> events, QList<qsizetype> groupPositions)
{
    return perform([this, groupID, events = std::move(events), groupPositions = std::move(groupPositions)]() mutable {
        const bool wasInSync = m_mirrorInSync;
        writeEditNow(mirroredGroupEdit(groupID, std::move(events), std::move(groupPositions)));
        return confirmMirror(wasInSync);
    });
}

QCoro::Task<std::optional<QList<CalendarEvent>>> LocalCalendarService::deleteMirroredEvents(
    QUuid groupID, QList<qsizetype> groupPositions)
{
    return perform([this, groupID, groupPositions = std::move(groupPositions)]() mutable {
        const bool wasInSync = m_mirrorInSync;
        writeEditNow(mirroredGroupEdit(groupID, {}, std::move(groupPositions)));
        return confirmMirror(wasInSync);
    });
}

// Sets only the events of the answer from the chosen mirrored write; the correction keeps its
// default.
QCoro::Task<EventListMirroring::WriteAnswer> LocalCalendarService::writeMirroredGroup(GroupWrite write, QUuid groupID,
                                                                                   QList<CalendarEvent> events,
                                                                                   QList<qsizetype> groupPositions)
{
    WriteAnswer answer;
    switch (write) {
    case GroupWrite::create:
        answer.events = co_await createMirroredEvents(std::move(events));
        break;
    case GroupWrite::update:
        answer.events = co_await updateMirroredEvents(groupID, std::move(events), std::move(groupPositions));
        break;
    case GroupWrite::remove:
        answer.events = co_await deleteMirroredEvents(groupID, std::move(groupPositions));
        break;
    }
    co_return answer;
}

QCoro::Task<EventListMirroring::WriteAnswer> LocalCalendarService::writeMirroredEdit(AppSnapshot fields,
                                                                                  EditPlan planEdit, GroupWrite write,
                                                                                  QUuid groupID,
                                                                                  QList<CalendarEvent> events,
                                                                                  bool mirrorFollows)
{
    return perform([this, fields = std::move(fields), planEdit = std::move(planEdit), write, groupID,
                    events = std::move(events), mirrorFollows]() mutable {
        const QList<CalendarEvent> &current = currentSnapshot().events;
        const bool wasInSync = m_mirrorInSync;
        // planEdit chooses the edit on the worker, against the list as it is when this job runs.
        const EventListEdit edit = planEdit(current);
        WriteAnswer answer;
        // The caller's own rule is computed from the list before the write: appending for create,
        // and group replacement otherwise, with no events for remove. The correction is the
        // difference between that rule and the planned edit.
        if (mirrorFollows && wasInSync) {
            // What the caller's mirror holds now, and what this edit makes of the same list.
            if (write == GroupWrite::remove)
                events.clear();
            const EventListEdit rule = write == GroupWrite::create
                ? EventListEdit::appending(current, std::move(events))
                : EventListEdit::replacingGroup(current, groupID, std::move(events));
            answer.correction = EventListEdit::between(current, rule, edit);
        }
        writeEditNow(edit, std::move(fields));
        // A mirror that does not follow this write is out of step afterwards. One that follows but
        // was out of step gets a full copy instead of a correction.
        m_mirrorInSync = mirrorFollows;
        if (mirrorFollows && !wasInSync)
            answer.events = mirrorCopy();
        return answer;
    });
}

QCoro::Task<void> LocalCalendarService::saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged)
{
    return perform([this, snapshot = std::move(snapshot), mirrorUnchanged]() mutable {
        // The caller's events equal ours: save ours, which the store recognises without a look.
        if (mirrorUnchanged && m_mirrorInSync && m_cachedSnapshot)
            snapshot.events = m_cachedSnapshot->events;
        saveNow(std::move(snapshot));
        // Whether or not its events were swapped for ours, the saved list equals the caller's, so
        // the mirror is in step.
        m_mirrorInSync = true;
    });
}

QCoro::Task<QList<CalendarBusyInterval>> LocalCalendarService::freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
                                                                        std::optional<QUuid> excludingGroupID,
                                                                        std::stop_token)
{
    return perform([this, calendarIDs = std::move(calendarIDs), interval, excludingGroupID] {
        CalendarEventQuery query;
        query.calendarIDs = calendarIDs;
        query.interval = interval;
        // Generated busy blocks are included, so they count as busy time too.
        query.includesGeneratedBusyBlocks = true;
        QList<CalendarBusyInterval> result;
        for (const CalendarEvent &event : currentSnapshot().events) {
            if (!query.matches(event) || event.availability == Availability::free)
                continue;
            if (excludingGroupID && *excludingGroupID == event.groupID)
                continue;
            // Only an end before the start is skipped; an event whose end equals its start still
            // yields a zero-length interval.
            if (event.end < event.start)
                continue;
            result.append(CalendarBusyInterval{event.id, event.calendarID, DateInterval{event.start, event.end}});
        }
        return result;
    });
}
