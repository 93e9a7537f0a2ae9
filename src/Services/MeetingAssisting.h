#pragma once

#include "Support/Date.h"

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

struct MeetingRecord;

// What the meeting controller uses of the in-meeting support runner and its meeting AI client.
// Everything runs on the main thread.
class MeetingAssisting {
public:
    // Changes the record in place with an accepted report, or throws (leaving it unchanged) when
    // the report is rejected. now is the meeting controller's time of the merge.
    using Merge = std::function<void(MeetingRecord &, Date now)>;
    // Called once per accepted answer with the id of the meeting the request was built from; it
    // finds that record again and merges. An exception thrown by merge is passed back.
    using Apply = std::function<void(const QUuid &meetingID, const Merge &merge)>;

    virtual ~MeetingAssisting() = default;

    // The meeting whose support request runs, if any (one at a time in a workspace).
    virtual std::optional<QUuid> updatingID() const = 0;
    // Drops the answer of the running request.
    virtual void cancel() = 0;
    // Sends the record's new material when there is any and applies the answer; failures are kept
    // by the runner per meeting (an automatic update skips a meeting that has one).
    virtual QCoro::Task<void> update(MeetingRecord record, bool manually, Apply apply) = 0;
    // Whether the AI client can be used under the current cloud session and connection.
    virtual bool isAvailable() const = 0;
    // A title for an untitled meeting; throws with a Japanese message.
    virtual QCoro::Task<QString> meetingTitle(MeetingRecord record) = 0;
};
