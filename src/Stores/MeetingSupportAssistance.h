#pragma once

#include "Services/MeetingAssisting.h"

#include <QPointer>

class MeetingSupportController;

// The workspace's support controller and its meeting AI client as the meeting controller uses
// them: an accepted answer is merged into the record it was built from with applySupport.
class MeetingSupportAssistance final : public MeetingAssisting {
public:
    explicit MeetingSupportAssistance(MeetingSupportController &controller);

    std::optional<QUuid> updatingID() const override;
    void cancel() override;
    QCoro::Task<void> update(MeetingRecord record, bool manually, Apply apply) override;
    bool isAvailable() const override;
    QCoro::Task<QString> meetingTitle(MeetingRecord record) override;

private:
    QPointer<MeetingSupportController> m_controller;
};
