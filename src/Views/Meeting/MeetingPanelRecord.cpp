/*
 * Copies the record with its segments emptied, so a panel keeps everything except the transcript.
 */
#include "Views/Meeting/MeetingPanelRecord.h"

#include "Models/MeetingRecord.h"

namespace MeetingPanelRecord {

MeetingRecord kept(const MeetingRecord &record)
{
    MeetingRecord copy = record;
    copy.segments = {};
    return copy;
}

} // namespace MeetingPanelRecord
