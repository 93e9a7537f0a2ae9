/*
 * Holds the editor's working copy of an AI schedule and the state of its save. Each setter goes
 * through assign, which emits changed only when a value really differs, so a view that refreshes
 * its widgets on changed does not loop. The picker methods convert between the first run and a
 * wall-clock reading in pickerZone. save marks the form as saving and starts run, which awaits the
 * save action and then either records the failure or calls afterSuccess.
 */
#include "Views/AISchedules/AIScheduleEditorForm.h"

#include "AI/RIRavedStore.h"
#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Views/Parts/ViewOperation.h"

#include <cmath>

AIScheduleEditorForm::AIScheduleEditorForm(RIRavedStore *cloud, AISchedule schedule, SaveAction save,
                                           QTimeZone fallbackZone, QObject *parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_schedule(std::move(schedule))
    , m_save(std::move(save))
    , m_fallbackZone(std::move(fallbackZone))
{
    // A session starting or ending changes hasSession and canSave, so the store's signal is passed
    // on as changed.
    if (cloud)
        connect(cloud, &RIRavedStore::sessionChanged, this, &AIScheduleEditorForm::changed);
}

AIScheduleEditorForm::~AIScheduleEditorForm() = default;

AIScheduleEditorForm::SaveAction AIScheduleEditorForm::cloudSave(RIRavedStore &cloud)
{
    // The store is captured as a QPointer. If it is destroyed before the action runs, the throw
    // inside the coroutine fails the task with a cancellation instead of using the store.
    return [cloud = QPointer<RIRavedStore>(&cloud)](AISchedule schedule) -> QCoro::Task<void> {
        if (!cloud)
            throw CancellationError(CancellationError::Reason::sessionChanged);
        co_await cloud->save(std::move(schedule));
    };
}

bool AIScheduleEditorForm::hasSession() const
{
    return m_cloud && m_cloud->session().has_value();
}

std::optional<QString> AIScheduleEditorForm::message() const
{
    // A save failure outranks validation, so the user sees why the last save failed until the next
    // save clears it.
    if (m_errorMessage)
        return m_errorMessage;
    return m_schedule.validationMessage();
}

bool AIScheduleEditorForm::canSave() const
{
    return !m_isSaving && hasSession() && !m_schedule.validationMessage();
}

template <typename T>
void AIScheduleEditorForm::assign(T &field, T value)
{
    // Skipping equal values matters because the view sets its widgets from the form, and the
    // widgets' signals feed the same values back here.
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void AIScheduleEditorForm::setTitle(const QString &title)
{
    assign(m_schedule.title, title);
}

void AIScheduleEditorForm::setPrompt(const QString &prompt)
{
    assign(m_schedule.prompt, prompt);
}

void AIScheduleEditorForm::setTimeZoneID(const QString &timeZoneID)
{
    assign(m_schedule.timeZoneID, timeZoneID);
}

void AIScheduleEditorForm::setRecurrence(std::optional<EventRecurrence> recurrence)
{
    assign(m_schedule.recurrence, recurrence);
}

void AIScheduleEditorForm::setIsPaused(bool isPaused)
{
    assign(m_schedule.isPaused, isPaused);
}

QTimeZone AIScheduleEditorForm::pickerZone() const
{
    // An empty or unknown zone identifier falls back to the zone given at construction.
    if (!m_schedule.timeZoneID.isEmpty()) {
        QTimeZone zone(m_schedule.timeZoneID.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return m_fallbackZone;
}

QDateTime AIScheduleEditorForm::pickerDateTime() const
{
    if (!std::isfinite(m_schedule.firstRun.timeIntervalSince1970()))
        return {};
    const QDateTime local = m_schedule.firstRun.toQDateTime().toTimeZone(pickerZone());
    if (!local.isValid())
        return {};
    // Example: a first run at 00:30 UTC, in a zone nine hours ahead, reads 09:30 there. It is
    // returned as 09:30 with spec UTC, which a UTC picker shows unchanged.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

void AIScheduleEditorForm::setPickerDateTime(const QDateTime &reading)
{
    if (!reading.isValid())
        return;
    const QDateTime current = pickerDateTime();
    // When there is no valid current first run, the seconds and milliseconds start at zero.
    const QTime before = current.isValid() ? current.time() : QTime(0, 0);
    const QTime time(reading.time().hour(), reading.time().minute(), before.second(), before.msec());
    CalendarContext calendar;
    calendar.timeZone = pickerZone();
    // dateOfWallClock returns nothing for a reading it cannot turn into an instant; such a reading
    // is dropped and the first run stays as it was.
    const auto instant = CalendarMath::dateOfWallClock(reading.date(), time, calendar);
    if (!instant)
        return;
    // The picker shows whole minutes; an unchanged reading must not move the first run at all.
    if (current.isValid() && current.date() == reading.date() && current.time() == time)
        return;
    assign(m_schedule.firstRun, *instant);
}

void AIScheduleEditorForm::save(std::function<void()> afterSuccess)
{
    if (!canSave())
        return;
    // The flags are set and changed is emitted before the task starts, so the view disables save
    // and cancel at once.
    m_isSaving = true;
    m_errorMessage.reset();
    emit changed();
    // QCoro::connect starts the task and keeps it alive. The empty callback ignores completion
    // because run reports through the form's own state.
    QCoro::connect(run(m_schedule, std::move(afterSuccess)), this, [] {});
}

QCoro::Task<void> AIScheduleEditorForm::run(AISchedule schedule, std::function<void()> afterSuccess)
{
    // The form can be destroyed while the save is awaited, so self is checked after the await. It
    // is checked again after afterSuccess, which may close the form's owner.
    const QPointer<AIScheduleEditorForm> self(this);
    // A named operation: g++ 12 mishandles a lambda converted to a temporary inside co_await.
    ViewOperation::Operation operation = [save = m_save, schedule = std::move(schedule)]() { return save(schedule); };
    const std::optional<QString> failure = co_await ViewOperation::failureOf(std::move(operation));
    if (!self)
        co_return;
    if (!failure)
        afterSuccess();
    if (!self)
        co_return;
    // On success failure is empty, so this also clears any earlier error.
    m_errorMessage = failure;
    m_isSaving = false;
    emit changed();
}
