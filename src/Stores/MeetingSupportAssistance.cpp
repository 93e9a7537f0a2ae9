/*
 * Adapts a MeetingSupportController to MeetingAssisting. Each call first checks the QPointer.
 * After the controller is gone there is no updatingID, cancel does nothing, update returns,
 * isAvailable is false and meetingTitle throws a cancellation. update wraps the caller's Apply, so
 * that the controller's report and input become a merge step that calls applySupport.
 */
#include "Stores/MeetingSupportAssistance.h"

#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportInput.h"
#include "Stores/MeetingSupportController.h"
#include "Support/SorvelError.h"

MeetingSupportAssistance::MeetingSupportAssistance(MeetingSupportController &controller)
    : m_controller(&controller)
{
}

std::optional<QUuid> MeetingSupportAssistance::updatingID() const
{
    if (!m_controller)
        return std::nullopt;
    return m_controller->updatingID();
}

void MeetingSupportAssistance::cancel()
{
    if (m_controller)
        m_controller->cancel();
}

QCoro::Task<void> MeetingSupportAssistance::update(MeetingRecord record, bool manually, Apply apply)
{
    if (!m_controller)
        co_return;
    // Named, not a temporary of the awaited call: g++ 12 may destroy such temporaries twice.
    MeetingSupportController::Apply merge = [apply](const MeetingSupportReport &report,
                                                    const MeetingSupportInput &input) {
        // Keyed by the input's meetingID, the record the request was built from.
        apply(input.meetingID,
              [&report, &input](MeetingRecord &target, Date now) { target.applySupport(report, input, now); });
    };
    QPointer<MeetingSupportController> controller = m_controller;
    co_await controller->update(std::move(record), manually, std::move(merge));
}

bool MeetingSupportAssistance::isAvailable() const
{
    return m_controller && m_controller->client().isAvailable();
}

QCoro::Task<QString> MeetingSupportAssistance::meetingTitle(MeetingRecord record)
{
    if (!m_controller)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    // A local pointer is held across the await instead of reading the member afterwards.
    QPointer<MeetingSupportController> controller = m_controller;
    co_return co_await controller->client().meetingTitle(std::move(record));
}
