// The in-meeting support cycle: the guide of a meeting, one support update, and the 30 s cycle
// while a meeting is recorded.

#include "Stores/MeetingController.h"

#include "Services/MeetingAssisting.h"
#include "Stores/MeetingControllerInternals.h"
#include "Support/PeriodicTask.h"

void MeetingController::selectGuide(const std::optional<MeetingGuide> &guide, const QUuid &id)
{
    if (indexOf(id) < 0)
        return;
    if (m_assistant->updatingID() == id)
        m_assistant->cancel();
    // Choosing a guide, even the same one again, starts from a fresh state.
    modifyRecord(id, [&guide](MeetingRecord &r) {
        if (guide)
            r.support = MeetingSupportState::fresh(*guide);
        else
            r.support.reset();
    });
    markDirty(id);
}

QCoro::Task<void> MeetingController::updateSupport(QUuid id, bool manually)
{
    if (m_isClosing || !m_historyLoaded)
        co_return;
    const MeetingRecord *current = record(id);
    if (!current)
        co_return;
    QPointer<MeetingController> self(this);
    const std::shared_ptr<MeetingAssisting> assistant = m_assistant;
    // Named, not a temporary of the awaited call: g++ 12 may destroy such temporaries twice.
    MeetingAssisting::Apply apply = [self](const QUuid &meetingID, const MeetingAssisting::Merge &merge) {
        if (!self)
            return;
        const int i = self->indexOf(meetingID);
        if (i < 0)
            return;
        // A rejected report throws before anything is replaced.
        MeetingRecord merged = self->m_records[i];
        merge(merged, self->now());
        self->m_records[i] = std::move(merged);
        emit self->recordsChanged();
        self->markDirty(meetingID);
    };
    MeetingRecord copy = *current;
    co_await assistant->update(std::move(copy), manually, std::move(apply));
}

void MeetingController::startSupportMonitoring()
{
    cancel(m_supportMonitor);
    launch(m_supportMonitor, [this](std::stop_token stop, const BackgroundTask *) { return supportLoop(stop); });
}

namespace {

QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace

QCoro::Task<void> MeetingController::supportLoop(std::stop_token stop)
{
    QPointer<MeetingController> self(this);
    // The first pass runs at once; later ones 30 s after the previous one finished.
    return repeatEvery(kSupportInterval, m_deps.sleep, stop, [self] {
        if (!self)
            throw CancellationError(CancellationError::Reason::taskCancelled);
        if (!self->m_activeID || self->m_captureState != CaptureState::recording || !self->m_assistant->isAvailable())
            return nothingToDo();
        return self->updateSupport(*self->m_activeID, false);
    });
}
