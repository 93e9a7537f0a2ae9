#pragma once

#include "Services/CalendarService.h"
#include "Support/AsyncGate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A point where a scripted call waits until the test opens it (or cancels it, which makes the
// call throw CancellationError). The call also gives up with CancellationError when its own stop
// token fires while it waits.
class FakeLatch {
public:
    FakeLatch() { m_gate.tryAcquire(); }

    void open();
    void cancel();
    bool isOpen() const { return m_open; }
    // True while a call waits here.
    bool isWaiting() const { return m_waiting > 0; }

    QCoro::Task<void> wait(std::stop_token stop);

private:
    AsyncGate m_gate;
    bool m_open = false;
    bool m_cancelled = false;
    int m_waiting = 0;
};

// The scripted side of a fake service: a call log and, per operation name, a queue of steps that
// the next calls of that operation consume in order. A call without a step goes straight through
// (after one turn of the event loop, as a real back end on its own thread would).
class FakeCallScript {
public:
    struct Step {
        std::shared_ptr<FakeLatch> latch;
        std::exception_ptr error;
        std::function<void()> effect;
    };

    // The next call of the operation waits at the returned latch, then runs the effect, if any.
    std::shared_ptr<FakeLatch> hold(const QString &operation, std::function<void()> effect = {});
    // The next call of the operation throws (after waiting, when it is also held).
    void fail(const QString &operation, std::exception_ptr error);
    template <typename Error> void fail(const QString &operation, const Error &error)
    {
        fail(operation, std::make_exception_ptr(error));
    }
    // Runs before the next call of the operation answers (after waiting, before a failure).
    void effect(const QString &operation, std::function<void()> effect);
    // hold() and fail() for the same next call.
    std::shared_ptr<FakeLatch> holdThenFail(const QString &operation, std::exception_ptr error);
    void add(const QString &operation, Step step);

    // Every call, oldest first, as "operation" or "operation:detail".
    QStringList log;
    int count(const QString &operation) const;

    // Logs the call and plays its step.
    QCoro::Task<void> enter(QString operation, QString detail, std::stop_token stop);

private:
    QHash<QString, QList<Step>> m_pending;
};

// An in-memory calendar back end. `stored` is what it holds; the writes change it the way the
// real back ends do and answer the complete event list.
class FakeCalendarService : public CalendarService {
public:
    AppSnapshot stored;
    std::optional<CalendarServiceWarning> loadWarning;
    FakeCallScript script;

    // Arguments of the latest calls, recorded as the call arrives.
    // Every saved snapshot, oldest first.
    QList<AppSnapshot> saves;
    QList<CalendarEvent> lastWrittenEvents;
    std::optional<QUuid> lastGroupID;
    std::optional<QUuid> lastExcludedGroupID;
    QSet<QUuid> lastFreeBusyCalendars;

    QCoro::Task<CalendarLoadResult> load(std::stop_token stop = {}) override;
    QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token stop = {}) override;
    QCoro::Task<QList<Account>> fetchAccounts(std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarSource>> fetchCalendars(
        std::optional<QSet<QUuid>> accountIDs, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery query, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent> events, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> updateEvents(
        QUuid groupID, QList<CalendarEvent> events, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid groupID, std::stop_token stop = {}) override;
    QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
        std::optional<QUuid> excludingGroupID, std::stop_token stop = {}) override;

    // The group's events replaced by the given ones, standing where its first event stood.
    static QList<CalendarEvent> replacingGroup(
        const QList<CalendarEvent> &events, const QUuid &groupID, const QList<CalendarEvent> &group);
};
