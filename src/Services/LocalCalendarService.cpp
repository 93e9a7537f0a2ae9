#include "Services/LocalCalendarService.h"

#include "Services/LocalCalendarStore.h"
#include "Support/Json.h"
#include "Support/SerialExecutor.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocalCalendar, "jp.sorvel.app.store")

namespace {

bool isSupportedVersion(qint64 version)
{
    return version >= 0 && version <= AppSnapshot::currentVersion;
}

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

QString describe(const std::exception &error)
{
    if (const auto *persistence = dynamic_cast<const SQLitePersistenceError *>(&error))
        return persistence->technicalDescription();
    if (const auto *file = dynamic_cast<const LocalCalendarFileError *>(&error))
        return file->technicalDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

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

CalendarLoadResult LocalCalendarService::recover(QStringView label, std::optional<qint64> version)
{
    const QString backup = m_store->moveStateToBackup(label);
    qCWarning(lcLocalCalendar) << "Stored calendar moved aside as" << label << "to" << backup;
    m_cachedSnapshot = m_seed();
    if (version)
        return {*m_cachedSnapshot, CalendarServiceWarning::unsupportedVersion(*version, backup)};
    return {*m_cachedSnapshot, CalendarServiceWarning::corruptData(backup)};
}

CalendarLoadResult LocalCalendarService::loadNow()
{
    if (m_cachedSnapshot)
        return {*m_cachedSnapshot, std::nullopt};
    if (!m_store->stateFileExists()) {
        // Nothing is written: the first save creates the file.
        m_cachedSnapshot = m_seed();
        return {*m_cachedSnapshot, std::nullopt};
    }

    if (m_store->isSQLiteDatabase()) {
        AppSnapshot snapshot;
        try {
            snapshot = m_store->readDatabase();
        } catch (const SQLitePersistenceError &error) {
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
    snapshot.version = AppSnapshot::currentVersion;
    m_cachedSnapshot = snapshot;
    // If the conversion fails the snapshot stays cached, and the next save converts the file.
    if (!m_store->isSQLiteDatabase())
        m_store->write(snapshot, nullptr);
    return {std::move(snapshot), std::nullopt};
}

const AppSnapshot &LocalCalendarService::currentSnapshot()
{
    if (!m_cachedSnapshot)
        loadNow();
    return *m_cachedSnapshot;
}

void LocalCalendarService::saveNow(AppSnapshot snapshot)
{
    snapshot.version = AppSnapshot::currentVersion;
    try {
        m_store->write(snapshot, m_cachedSnapshot ? &*m_cachedSnapshot : nullptr);
    } catch (const std::exception &error) {
        qCWarning(lcLocalCalendar) << "Saving the calendar failed:" << describe(error);
        throw CalendarServiceError(CalendarServiceError::Kind::writeFailed);
    }
    m_cachedSnapshot = std::move(snapshot);
}

QCoro::Task<CalendarLoadResult> LocalCalendarService::load(std::stop_token)
{
    return perform([this] { return loadNow(); });
}

QCoro::Task<void> LocalCalendarService::save(AppSnapshot snapshot, std::stop_token)
{
    return perform([this, snapshot = std::move(snapshot)]() mutable { saveNow(std::move(snapshot)); });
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
        QList<CalendarEvent> result;
        for (const CalendarEvent &event : currentSnapshot().events)
            if (query.matches(event))
                result.append(event);
        return result;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::createEvents(QList<CalendarEvent> events, std::stop_token)
{
    return perform([this, events = std::move(events)] {
        AppSnapshot next = currentSnapshot();
        next.events.append(events);
        saveNow(std::move(next));
        return m_cachedSnapshot->events;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                                     std::stop_token)
{
    return perform([this, groupID, events = std::move(events)] {
        AppSnapshot next = currentSnapshot();
        const QList<CalendarEvent> &old = next.events;
        // The group's new events take the place of its first old event, or go to the end.
        QList<CalendarEvent> updated;
        updated.reserve(old.size() + events.size());
        bool placed = false;
        for (const CalendarEvent &event : old) {
            if (event.groupID != groupID) {
                updated.append(event);
            } else if (!placed) {
                updated.append(events);
                placed = true;
            }
        }
        if (!placed)
            updated.append(events);
        next.events = std::move(updated);
        saveNow(std::move(next));
        return m_cachedSnapshot->events;
    });
}

QCoro::Task<QList<CalendarEvent>> LocalCalendarService::deleteEvents(QUuid groupID, std::stop_token)
{
    return perform([this, groupID] {
        AppSnapshot next = currentSnapshot();
        next.events.removeIf([&](const CalendarEvent &event) { return event.groupID == groupID; });
        saveNow(std::move(next));
        return m_cachedSnapshot->events;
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
        query.includesGeneratedBusyBlocks = true;
        QList<CalendarBusyInterval> result;
        for (const CalendarEvent &event : currentSnapshot().events) {
            if (!query.matches(event) || event.availability == Availability::free)
                continue;
            if (excludingGroupID && *excludingGroupID == event.groupID)
                continue;
            if (event.end < event.start)
                continue;
            result.append(CalendarBusyInterval{event.id, event.calendarID, DateInterval{event.start, event.end}});
        }
        return result;
    });
}
