// The meeting monitor: automatic opening of calendar meetings as they start, the periodic Google
// refresh check and stopping capture when the computer goes to sleep.

#include "Stores/MeetingController.h"

#include "Models/CalendarEvent.h"
#include "Models/MeetingSchedule.h"
#include "Platform/SystemSleepNotifier.h"
#include "Stores/AppStore.h"
#include "Stores/MeetingControllerInternals.h"
#include "Support/PeriodicTask.h"

void MeetingController::startMonitoring()
{
    if (m_isClosing || m_monitor)
        return;
    launch(m_monitor, [this](std::stop_token stop, const BackgroundTask *) { return monitorLoop(stop); });
    launch(m_refresh, [this](std::stop_token stop, const BackgroundTask *) { return refreshLoop(stop); });
    if (m_deps.sleepNotifier)
        m_sleepObserver
            = connect(m_deps.sleepNotifier, &SystemSleepNotifier::willSleep, this, [this] { keep(stopOnSleep()); });
}

QCoro::Task<void> MeetingController::stopOnSleep()
{
    // Whatever the capture state: stop() decides what there is to stop.
    co_await stop();
}

namespace {

// A pass of a loop whose controller is gone ends the loop.
QCoro::Task<void> controllerGone()
{
    throw CancellationError(CancellationError::Reason::taskCancelled);
    co_return;
}

QCoro::Task<void> refreshIfDue(QPointer<AppStore> store, Date now)
{
    if (!store)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    co_await store->refreshGoogleAccountsIfNeeded(now);
}

} // namespace

QCoro::Task<void> MeetingController::monitorLoop(std::stop_token stop)
{
    // The first check sees the stored calendar.
    if (QPointer<AppStore> store = m_store)
        co_await store->load(stop);
    QPointer<MeetingController> self(this);
    // The loop is built outside the awaited expression: g++ 12 may destroy temporaries there twice.
    QCoro::Task<void> loop = repeatEvery(kMonitorInterval, m_deps.sleep, stop, [self] {
        if (!self)
            return controllerGone();
        return self->checkMeetings(self->now());
    });
    co_await std::move(loop);
}

QCoro::Task<void> MeetingController::refreshLoop(std::stop_token stop)
{
    QPointer<MeetingController> self(this);
    return repeatEvery(kRefreshInterval, m_deps.sleep, stop, [self, store = m_store] {
        if (!self)
            return controllerGone();
        return refreshIfDue(store, self->now());
    });
}

QCoro::Task<void> MeetingController::checkMeetings(Date at)
{
    if (m_isClosing || !m_historyLoaded || !m_store)
        co_return;
    if (defaultsFlag(QStringLiteral("meetingAutoOpen")) == false)
        co_return;

    QSet<QString> presented;
    for (const MeetingRecord &r : std::as_const(m_records))
        if (r.wasPresentedAutomatically)
            presented.insert(r.occurrenceKey);
    const QList<CalendarEvent> due
        = MeetingSchedule::due(m_store->events(), m_store->calendars(), m_store->accounts(), at, presented);
    if (due.isEmpty())
        co_return;

    // Every due meeting counts as presented, also those that are not selected; the first is shown.
    std::optional<QUuid> firstID;
    for (const CalendarEvent &event : due) {
        const int i = recordIndex(event);
        m_records[i].wasPresentedAutomatically = true;
        emit recordsChanged();
        markDirty(m_records[i].id);
        if (!firstID)
            firstID = m_records[i].id;
    }
    QPointer<MeetingController> self(this);
    setSelectedID(firstID);
    const bool saved = co_await save();
    if (!self)
        co_return;
    showMeetings();

    if (m_captureState != CaptureState::idle) {
        setErrorMessage(QStringLiteral(
            "別の会議の文字起こしを継続しています。切り替える場合は、いったん停止してからこの会議で開始して"
            "ください。"));
        co_return;
    }
    if (due.size() >= 2) {
        setErrorMessage(
            QStringLiteral("複数の会議が同時に始まります。参加する会議ノートを選んで文字起こしを開始してください。"));
        co_return;
    }
    if (saved && defaultsFlag(QStringLiteral("meetingAutoTranscribe")) == true)
        co_await start();
}
