/*
 * Update finishes without doing anything, and a title request ends by throwing a cancellation.
 */
#include "Services/MeetingAssistanceUnavailable.h"

#include "Models/MeetingRecord.h"
#include "Support/SorvelError.h"

QCoro::Task<void> MeetingAssistanceUnavailable::update(MeetingRecord, bool, Apply)
{
    co_return;
}

QCoro::Task<QString> MeetingAssistanceUnavailable::meetingTitle(MeetingRecord)
{
    throw CancellationError(CancellationError::Reason::taskCancelled);
    // The co_return makes this a coroutine, so the throw reaches the caller through the awaited
    // task.
    co_return QString();
}
