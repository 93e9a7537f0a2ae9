#pragma once

// Shared by the files of MeetingController; not for other users.

#include "Stores/MeetingController.h"
#include "Support/AsyncResult.h"

// Its stop source, a result set when it ends, and the task itself, which stays bound to this
// handle (dropping the handle lets it run on, detached, to its end).
struct MeetingController::BackgroundTask {
    std::stop_source stop;
    AsyncResult<bool> finished;
    QCoro::Task<void> task;
};

// The cloud's failure text of a job, or none when it sent none or only blanks.
inline std::optional<QString> cloudFailureText(const std::optional<QString> &error)
{
    if (error && !error->trimmed().isEmpty())
        return error;
    return std::nullopt;
}
