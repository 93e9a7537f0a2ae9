/*
 * Works out what the helper line under a meeting's title field shows, from the record and from the
 * shared sets of records being named, their title errors and the record now being captured. make
 * sets the in-progress flag from the naming set on its own. A stored error takes the generate
 * button's place. Only when there is no error does canGenerate decide whether the button is
 * offered.
 */
#include "Views/Meeting/MeetingTitleFieldModel.h"

#include "Models/MeetingRecord.h"

#include <algorithm>

MeetingTitleFieldModel MeetingTitleFieldModel::make(const MeetingRecord &record, const QSet<QUuid> &namingIDs,
                                                    const QHash<QUuid, QString> &titleErrors,
                                                    const std::optional<QUuid> &activeID)
{
    MeetingTitleFieldModel out;
    out.showsGenerating = namingIDs.contains(record.id);
    // A title error wins over the offer: with an error present showsGenerate stays false, though
    // showsGenerating may still be true alongside it.
    if (const auto error = titleErrors.constFind(record.id); error != titleErrors.cend())
        out.error = *error;
    else
        out.showsGenerate = canGenerate(record, namingIDs, activeID);
    return out;
}

bool MeetingTitleFieldModel::canGenerate(const MeetingRecord &record, const QSet<QUuid> &namingIDs,
                                         const std::optional<QUuid> &activeID)
{
    // A record whose edit flag is unset counts as not edited; a record without recordingEndedAt
    // (never ended) is never offered.
    if (!record.title.isEmpty() || record.titleWasEdited.value_or(false) || !record.recordingEndedAt)
        return false;
    // An empty activeID never equals the record's id, so with no active capture only the naming
    // set can block here.
    if (namingIDs.contains(record.id) || activeID == record.id)
        return false;
    if (!record.notes.isEmpty())
        return true;
    // Only final segments with text count; interim segments are ignored, and an empty segment list
    // gives false.
    return std::any_of(record.segments.cbegin(), record.segments.cend(),
                       [](const MeetingSegment &segment) { return segment.isFinal && !segment.text.isEmpty(); });
}
