/*
 * Implements the scripted fakes: a latch that parks a call until the test opens or cancels it,
 * per-operation step queues that calls consume in FakeCallScript::enter, and an in-memory calendar
 * service whose every method first passes through enter. Inside enter, each call is logged, then
 * waits on its step's latch or one event-loop turn, then checks its stop token, runs the step's
 * effect and throws its error, in that order. Writes change stored only after enter returns, so a
 * held, cancelled or failing call leaves stored untouched, while the last* fields already show its
 * arguments.
 */
#include "FakeCalendarService.h"

#include "Support/SorvelError.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>

// QCoro 0.8 moves from a non-const lvalue given to co_return, so members are returned as copies.

void FakeLatch::open()
{
    // exchange makes open idempotent: only the first call releases the gate, so repeated opens
    // never add a second permit.
    if (std::exchange(m_open, true))
        return;
    m_gate.release();
}

void FakeLatch::cancel()
{
    // The flag is set before opening, so the waiter that wakes sees it and throws.
    m_cancelled = true;
    open();
}

QCoro::Task<void> FakeLatch::wait(std::stop_token stop)
{
    // The count covers only the time spent waiting; both exits below undo it, including the throw
    // when the stop token fires during acquire.
    ++m_waiting;
    try {
        co_await m_gate.acquire(stop);
    } catch (...) {
        --m_waiting;
        throw;
    }
    // Putting the permit back keeps the gate open for every later waiter, so one open releases all
    // calls held on this latch.
    m_gate.release();
    --m_waiting;
    if (m_cancelled)
        throw CancellationError(CancellationError::Reason::taskCancelled);
}

std::shared_ptr<FakeLatch> FakeCallScript::hold(const QString &operation, std::function<void()> effect)
{
    auto latch = std::make_shared<FakeLatch>();
    add(operation, Step{latch, nullptr, std::move(effect)});
    return latch;
}

void FakeCallScript::fail(const QString &operation, std::exception_ptr error)
{
    add(operation, Step{nullptr, std::move(error), nullptr});
}

void FakeCallScript::effect(const QString &operation, std::function<void()> effect)
{
    add(operation, Step{nullptr, nullptr, std::move(effect)});
}

std::shared_ptr<FakeLatch> FakeCallScript::holdThenFail(const QString &operation, std::exception_ptr error)
{
    auto latch = std::make_shared<FakeLatch>();
    add(operation, Step{latch, std::move(error), nullptr});
    return latch;
}

void FakeCallScript::add(const QString &operation, Step step)
{
    m_pending[operation].append(std::move(step));
}

int FakeCallScript::count(const QString &operation) const
{
    return static_cast<int>(std::count_if(log.cbegin(), log.cend(), [&](const QString &entry) {
        // Counts exact entries and entries with a detail: count("save") matches "save" and
        // "save:x" but not "saveAll".
        return entry == operation || entry.startsWith(operation + QLatin1Char(':'));
    }));
}

QCoro::Task<void> FakeCallScript::enter(QString operation, QString detail, std::stop_token stop)
{
    QString entry = operation;
    if (!detail.isEmpty())
        entry += QLatin1Char(':') + detail;
    log.append(entry);
    std::optional<Step> step;
    // Steps are consumed first in, first out per operation; a call with none left runs unscripted.
    if (auto queue = m_pending.find(operation); queue != m_pending.end() && !queue->isEmpty())
        step = queue->takeFirst();
    if (step && step->latch) {
        co_await step->latch->wait(stop);
    } else {
        // An unscripted call still yields one zero-length timer turn, so callers never see a
        // synchronous completion.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    // Checked after the wait, so a stop that arrives during the turn or after the latch opened
    // still cancels before any effect runs.
    throwIfCancelled(stop);
    // A step that carries both an effect and an error runs its effect first, then throws.
    if (step && step->effect)
        step->effect();
    if (step && step->error)
        std::rethrow_exception(step->error);
}

QCoro::Task<CalendarLoadResult> FakeCalendarService::load(std::stop_token stop)
{
    co_await script.enter(QStringLiteral("load"), {}, stop);
    co_return CalendarLoadResult{stored, loadWarning};
}

QCoro::Task<void> FakeCalendarService::save(AppSnapshot snapshot, std::stop_token stop)
{
    co_await script.enter(QStringLiteral("save"), {}, stop);
    saves.append(snapshot);
    stored = std::move(snapshot);
}

QCoro::Task<QList<Account>> FakeCalendarService::fetchAccounts(std::stop_token stop)
{
    co_await script.enter(QStringLiteral("fetchAccounts"), {}, stop);
    co_return QList<Account>(stored.accounts);
}

QCoro::Task<QList<CalendarSource>> FakeCalendarService::fetchCalendars(
    std::optional<QSet<QUuid>> accountIDs, std::stop_token stop)
{
    co_await script.enter(QStringLiteral("fetchCalendars"), {}, stop);
    if (!accountIDs)
        co_return QList<CalendarSource>(stored.calendars);
    QList<CalendarSource> calendars;
    for (const CalendarSource &calendar : std::as_const(stored.calendars))
        if (calendar.accountID && accountIDs->contains(*calendar.accountID))
            calendars.append(calendar);
    co_return calendars;
}

QCoro::Task<QList<CalendarEvent>> FakeCalendarService::fetchEvents(CalendarEventQuery query, std::stop_token stop)
{
    co_await script.enter(QStringLiteral("fetchEvents"), {}, stop);
    QList<CalendarEvent> events;
    for (const CalendarEvent &event : std::as_const(stored.events))
        if (query.matches(event))
            events.append(event);
    co_return events;
}

QCoro::Task<QList<CalendarEvent>> FakeCalendarService::createEvents(QList<CalendarEvent> events, std::stop_token stop)
{
    // Recorded before the script runs, so a held or failing create still shows what was written.
    lastWrittenEvents = events;
    co_await script.enter(QStringLiteral("createEvents"), {}, stop);
    stored.events += events;
    co_return QList<CalendarEvent>(stored.events);
}

QCoro::Task<QList<CalendarEvent>> FakeCalendarService::updateEvents(
    QUuid groupID, QList<CalendarEvent> events, std::stop_token stop)
{
    lastGroupID = groupID;
    lastWrittenEvents = events;
    co_await script.enter(QStringLiteral("updateEvents"), {}, stop);
    stored.events = replacingGroup(stored.events, groupID, events);
    co_return QList<CalendarEvent>(stored.events);
}

QCoro::Task<QList<CalendarEvent>> FakeCalendarService::deleteEvents(QUuid groupID, std::stop_token stop)
{
    lastGroupID = groupID;
    co_await script.enter(QStringLiteral("deleteEvents"), {}, stop);
    // Removes every event of the group, wherever it stands in the list.
    stored.events.removeIf([&](const CalendarEvent &e) { return e.groupID == groupID; });
    co_return QList<CalendarEvent>(stored.events);
}

QCoro::Task<QList<CalendarBusyInterval>> FakeCalendarService::freeBusy(
    QSet<QUuid> calendarIDs, DateInterval interval, std::optional<QUuid> excludingGroupID, std::stop_token stop)
{
    lastFreeBusyCalendars = calendarIDs;
    lastExcludedGroupID = excludingGroupID;
    co_await script.enter(QStringLiteral("freeBusy"), {}, stop);
    QList<CalendarBusyInterval> busy;
    for (const CalendarEvent &event : std::as_const(stored.events)) {
        // Free events, events of the excluded group, and events that end before they start never
        // count as busy.
        if (!calendarIDs.contains(event.calendarID) || event.availability == Availability::free
            || (excludingGroupID && event.groupID == *excludingGroupID) || event.end < event.start)
            continue;
        // Overlap is strict: for an interval of 11:00–12:00, an event of 10:00–11:00 ends exactly
        // at the start and is left out, while one of 10:00–11:30 is included.
        if (event.start < interval.end && event.end > interval.start)
            busy.append(CalendarBusyInterval{event.id, event.calendarID, DateInterval{event.start, event.end}});
    }
    co_return busy;
}

QList<CalendarEvent> FakeCalendarService::replacingGroup(
    const QList<CalendarEvent> &events, const QUuid &groupID, const QList<CalendarEvent> &group)
{
    QList<CalendarEvent> result;
    // Example: events [A g1, B g2, C g1] with group [X, Y] for g1 give [X, Y, B]; with no g1 event
    // at all, X and Y go to the end.
    bool inserted = false;
    for (const CalendarEvent &event : events) {
        if (event.groupID != groupID) {
            result.append(event);
        } else if (!inserted) {
            result += group;
            inserted = true;
        }
    }
    if (!inserted)
        result += group;
    return result;
}
