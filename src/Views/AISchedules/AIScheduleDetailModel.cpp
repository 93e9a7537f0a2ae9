/*
 * Keeps one schedule's detail by id, reading the schedule and its runs afresh from the store on
 * each call and re-emitting changed on every store state change. The three actions share perform,
 * which refuses to start while m_working is set, clears the message, emits changed and launches
 * run detached; run awaits the cloud call through ViewOperation::failureOf, stores its failure
 * text, clears m_working and emits changed again. The static text helpers need no instance.
 */
#include "Views/AISchedules/AIScheduleDetailModel.h"

#include "AI/RIRavedStore.h"
#include "Support/SorvelDateFormatting.h"
#include "Views/Parts/ViewOperation.h"

AIScheduleDetailModel::AIScheduleDetailModel(RIRavedStore &cloud, QUuid scheduleID,
                                             std::optional<Date> occurrenceDate, QObject *parent)
    : QObject(parent), m_cloud(&cloud), m_scheduleID(scheduleID), m_occurrenceDate(occurrenceDate)
{
    connect(&cloud, &RIRavedStore::stateChanged, this, &AIScheduleDetailModel::changed);
}

AIScheduleDetailModel::~AIScheduleDetailModel() = default;

std::optional<AISchedule> AIScheduleDetailModel::schedule() const
{
    if (!m_cloud)
        return std::nullopt;
    for (const AISchedule &schedule : m_cloud->state().schedules)
        if (schedule.id == m_scheduleID)
            return schedule;
    return std::nullopt;
}

QList<AIRun> AIScheduleDetailModel::runs() const
{
    QList<AIRun> out;
    if (!m_cloud)
        return out;
    for (const AIRun &run : m_cloud->state().runs)
        if (run.scheduleID == m_scheduleID)
            out.append(run);
    return out;
}

void AIScheduleDetailModel::togglePause()
{
    // A copy of the whole schedule is saved with only the flag flipped; nothing happens if the
    // schedule is gone.
    auto current = schedule();
    if (!current)
        return;
    current->isPaused = !current->isPaused;
    // The lambda captures the store pointer and the copy, not this, so the save still runs after
    // the model is destroyed.
    perform([cloud = m_cloud, changed = *current]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->save(changed);
    });
}

void AIScheduleDetailModel::runNow()
{
    perform([cloud = m_cloud, id = m_scheduleID]() -> QCoro::Task<void> {
        if (cloud)
            co_await cloud->runNow(id);
    });
}

void AIScheduleDetailModel::deleteSchedule(std::function<void()> afterSuccess)
{
    perform(
        [cloud = m_cloud, id = m_scheduleID]() -> QCoro::Task<void> {
            if (cloud)
                co_await cloud->delete_(id);
        },
        std::move(afterSuccess));
}

void AIScheduleDetailModel::perform(Operation operation, std::function<void()> afterSuccess)
{
    // A second action while one runs is dropped, not queued.
    if (m_working)
        return;
    m_working = true;
    m_message.reset();
    emit changed();
    // The action completes in the cloud client even when the sheet closes first.
    QCoro::connect(run(std::move(operation), std::move(afterSuccess)), this, [] {});
}

QCoro::Task<void> AIScheduleDetailModel::run(Operation operation, std::function<void()> afterSuccess)
{
    const QPointer<AIScheduleDetailModel> self(this);
    const std::optional<QString> failure = co_await ViewOperation::failureOf(std::move(operation));
    // The model may be destroyed during the await; self guards every member access after it.
    if (!self)
        co_return;
    m_message = failure;
    m_working = false;
    emit changed();
    // Runs after changed, so listeners see the finished state first; a failure keeps the sheet
    // open with its message.
    if (!failure && afterSuccess)
        afterSuccess();
}

QString AIScheduleDetailModel::title(const std::optional<AISchedule> &schedule)
{
    return schedule ? schedule->title : QStringLiteral("AI Schedule");
}

QString AIScheduleDetailModel::dateText(Date date, const CalendarContext &calendar)
{
    return SorvelDateFormatting::formatTemplate(date, u"yMMMdjmm", calendar);
}

QString AIScheduleDetailModel::recurrenceText(const std::optional<EventRecurrence> &recurrence)
{
    if (!recurrence)
        return QStringLiteral("繰り返しなし");
    // A value outside the three cases falls through to the same text as no recurrence.
    switch (*recurrence) {
    case EventRecurrence::daily:
        return QStringLiteral("毎日");
    case EventRecurrence::weekly:
        return QStringLiteral("毎週");
    case EventRecurrence::monthly:
        return QStringLiteral("毎月");
    }
    return QStringLiteral("繰り返しなし");
}

QString AIScheduleDetailModel::scheduleLine(const AISchedule &schedule)
{
    return recurrenceText(schedule.recurrence) + QStringLiteral(" · ") + schedule.timeZoneID;
}

QString AIScheduleDetailModel::runHeader(const AIRun &run, const CalendarContext &calendar)
{
    return dateText(run.scheduledAt, calendar) + QStringLiteral(" · ") + run.statusLabel();
}

QString AIScheduleDetailModel::pauseTitle(const AISchedule &schedule)
{
    return schedule.isPaused ? QStringLiteral("再開") : QStringLiteral("一時停止");
}
