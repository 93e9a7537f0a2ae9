#pragma once

#include "Services/MeetingAssisting.h"

// In-meeting support where this build has none: never available, no update is sent and a title
// request ends quietly.
class MeetingAssistanceUnavailable final : public MeetingAssisting {
public:
    std::optional<QUuid> updatingID() const override { return std::nullopt; }
    void cancel() override { }
    QCoro::Task<void> update(MeetingRecord record, bool manually, Apply apply) override;
    bool isAvailable() const override { return false; }
    QCoro::Task<QString> meetingTitle(MeetingRecord record) override;
};
