#pragma once

#include "Services/CalendarService.h"
#include "Services/EventListEditing.h"
#include "Support/SqliteDatabase.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LocalCalendarStore;
class SerialExecutor;
struct EventListEdit;

// The calendar back end that keeps one workspace's snapshot in its store file. It keeps the
// snapshot it last loaded or saved and answers every read from it; every change is one save of
// the whole snapshot, which the store writes incrementally. A group write knows its rows: it
// writes them without comparing the other events, and changes the kept list in place.
//
// The cached event list and the store's record are one list. Answers share it, so they cost
// nothing to hand over; a caller that keeps an answer across the next write makes that write copy
// the list. The app store instead keeps a mirror (EventListMirroring) and receives confirmations;
// the mirror, too, starts as the very list, and the service makes its own copy right after
// handing it over, on its worker, while the caller goes on.
//
// Each operation is one job on the service's own worker thread, so file and database work never
// runs on the caller's thread and operations never interleave: each sees the snapshot the
// previous one left. Arguments and results cross threads as values. Cancellation is not checked:
// an operation that has started runs to its end.
class LocalCalendarService final : public CalendarService, public EventListEditing {
public:
    // The snapshot to start from when nothing usable is stored; may run on the worker thread.
    using Seed = std::function<AppSnapshot()>;

    // Touches no file. Without a seed the service starts from AppSnapshot::empty().
    explicit LocalCalendarService(QString filePath, Seed seed = {});
    ~LocalCalendarService() override;

    LocalCalendarService(const LocalCalendarService &) = delete;
    LocalCalendarService &operator=(const LocalCalendarService &) = delete;

    const QString &filePath() const { return m_filePath; }

    // The stored snapshot, read once. Unreadable or newer data is moved to a backup and the seed
    // is returned with a warning; other read failures are thrown.
    QCoro::Task<CalendarLoadResult> load(std::stop_token stop = {}) override;
    // Starts reading the stored database ahead of the first load, which then only checks what was
    // read. Changes nothing on disk (what load() decides about a damaged, newer or early-version
    // file is left to it) and reports nothing. Returns at once.
    void preload();
    // Stores the snapshot with version 2. Throws only CalendarServiceError::writeFailed; a failed
    // save changes neither the cache nor the file.
    QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token stop = {}) override;
    QCoro::Task<QList<Account>> fetchAccounts(std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarSource>> fetchCalendars(std::optional<QSet<QUuid>> accountIDs,
                                                      std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery query, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent> events, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                   std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid groupID, std::stop_token stop = {}) override;
    // Events whose end lies before their start make no busy time.
    QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
                                                      std::optional<QUuid> excludingGroupID,
                                                      std::stop_token stop = {}) override;

    QCoro::Task<QList<CalendarEvent>> fetchMirroredEvents() override;
    QCoro::Task<WriteAnswer> writeMirroredGroup(GroupWrite write, QUuid groupID, QList<CalendarEvent> events,
                                                QList<qsizetype> groupPositions) override;
    QCoro::Task<void> saveMirrored(AppSnapshot snapshot, bool mirrorUnchanged) override;
    // The three mirrored writes one by one. This service stores the very events written, so the
    // answer is the complete list or nothing.
    QCoro::Task<std::optional<QList<CalendarEvent>>> createMirroredEvents(QList<CalendarEvent> events);
    QCoro::Task<std::optional<QList<CalendarEvent>>> updateMirroredEvents(QUuid groupID, QList<CalendarEvent> events,
                                                                          QList<qsizetype> groupPositions);
    QCoro::Task<std::optional<QList<CalendarEvent>>> deleteMirroredEvents(QUuid groupID, QList<qsizetype> groupPositions);

    // Throws only CalendarServiceError::writeFailed, as a save.
    QCoro::Task<WriteAnswer> writeMirroredEdit(AppSnapshot fields, EditPlan planEdit, GroupWrite write, QUuid groupID,
                                               QList<CalendarEvent> events, bool mirrorFollows) override;

    // Sees the text of every SQL statement the service runs, on its worker thread (tests). Takes
    // effect after the operations already queued.
    QCoro::Task<void> setStatementObserver(SqliteDatabase::StatementObserver observer);

private:
    template <typename Job>
    auto perform(Job job) -> QCoro::Task<decltype(job())>;

    // These run on the worker thread only.
    CalendarLoadResult loadNow();
    const AppSnapshot &currentSnapshot();
    void saveNow(AppSnapshot snapshot);
    void writeEditNow(const EventListEdit &edit);
    // The same with other fields than the cached ones (whose events are ignored).
    void writeEditNow(const EventListEdit &edit, AppSnapshot fields);
    // A store write that brings the record (the cached event list) up to date in place.
    void writeOverCachedEvents(const std::function<void()> &write);
    EventListEdit mirroredGroupEdit(const QUuid &groupID, QList<CalendarEvent> events, QList<qsizetype> positions);
    bool cacheIsRecord() const;
    QList<CalendarEvent> mirrorCopy() const;
    // Our own list again after the caller's mirror was handed over as our list.
    void separateFromMirror();
    std::optional<QList<CalendarEvent>> confirmMirror(bool wasInSync);
    CalendarLoadResult recover(QStringView label, std::optional<qint64> version);

    const QString m_filePath;
    const Seed m_seed;
    std::optional<AppSnapshot> m_cachedSnapshot;
    // The database as preload() read it, for the first load to take.
    std::optional<AppSnapshot> m_preloaded;
    // The caller's mirror equals the cached event list: set by the mirror operations, cleared by
    // every other change of the list.
    bool m_mirrorInSync = false;
    std::unique_ptr<LocalCalendarStore> m_store;
    // Last member: destroyed first, after its running job has finished.
    std::unique_ptr<SerialExecutor> m_executor;
};
