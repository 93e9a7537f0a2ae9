#pragma once

#include "FakeCalendarService.h"

#include "Services/MeetingAssisting.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// The in-meeting support runner and its AI client as scripts: an update applies the next merge
// the test queued (or nothing), a title request answers the next queued text or error.
class FakeMeetingAssistant : public MeetingAssisting {
public:
    bool available = true;
    // Applied by the next update, for the meeting the update was asked for.
    QList<Merge> merges;
    // The next update waits here (its meeting counts as updating meanwhile).
    std::shared_ptr<FakeLatch> holdUpdate();
    // What a merge threw back, by update.
    QList<std::exception_ptr> rejected;

    QList<QString> titles;
    QList<std::exception_ptr> titleErrors;
    std::shared_ptr<FakeLatch> holdTitle();

    int cancels = 0;
    QList<QUuid> updates;
    QList<bool> manualFlags;
    QList<MeetingRecord> titleRequests;

    std::optional<QUuid> updatingID() const override { return m_updatingID; }
    void cancel() override;
    QCoro::Task<void> update(MeetingRecord record, bool manually, Apply apply) override;
    bool isAvailable() const override { return available; }
    QCoro::Task<QString> meetingTitle(MeetingRecord record) override;

private:
    std::optional<QUuid> m_updatingID;
    int m_generation = 0;
    std::shared_ptr<FakeLatch> m_updateLatch;
    std::shared_ptr<FakeLatch> m_titleLatch;
};
