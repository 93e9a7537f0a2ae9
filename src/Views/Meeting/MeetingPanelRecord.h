#pragma once

struct MeetingRecord;

// What a panel of the meetings page keeps of the record it is handed, for its later redraws and
// actions: all of it but the live transcript. The meeting controller extends the transcript in
// place with every utterance, and a share of it kept by a panel would make the controller copy the
// whole transcript for the next one. A panel takes what it shows of the transcript while it is
// handed the record.
namespace MeetingPanelRecord {

MeetingRecord kept(const MeetingRecord &record);

} // namespace MeetingPanelRecord
