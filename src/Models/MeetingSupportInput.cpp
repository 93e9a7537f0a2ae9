/*
 * Builds the body of one in-meeting support request from a meeting record and writes it as JSON.
 * make checks the guide and the notes, walks the final segments forward for unanalysed ones within
 * the new-text limits, gives none when nothing new is due, then walks backward through analysed
 * ones for context. Segment time stamps are always written as seconds since 2001, whatever epoch
 * the record uses.
 */
#include "Models/MeetingSupportInput.h"

#include "Models/MeetingAIError.h"
#include "Models/MeetingRecord.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

namespace {

void writeSegments(JsonWriter &writer, std::string_view name, const QList<MeetingSegment> &segments)
{
    writer.key(name);
    writer.beginArray();
    for (const MeetingSegment &segment : segments)
        segment.writeJson(writer, DateEncoding::secondsSince2001);
    writer.endArray();
}

} // namespace

std::optional<MeetingSupportInput> MeetingSupportInput::make(const MeetingRecord &record)
{
    // No support state means no guide was chosen, so there is nothing to send.
    if (!record.support)
        return std::nullopt;
    const MeetingSupportState &state = *record.support;
    // Checked before anything else, so an invalid guide throws even when nothing new is due.
    if (const auto message = state.guide.validationMessage())
        throw MeetingAIError(*message);
    if (UnicodeText::longerThan(record.notes, kNotesLimit))
        throw MeetingAIError(MeetingAIError::notesTooLongText());

    // Pointers into the record spare copies; both walks see only final segments.
    QList<const MeetingSegment *> finals;
    for (const MeetingSegment &segment : record.segments)
        if (segment.isFinal)
            finals.append(&segment);

    // New segments: the unanalysed ones from the start, until a limit is reached. An utterance
    // over the limit stops the support rather than being cut or skipped.
    QList<MeetingSegment> fresh;
    qsizetype freshText = 0;
    for (const MeetingSegment *segment : finals) {
        if (state.processedIDs.contains(segment->id))
            continue;
        const qsizetype length = UnicodeText::graphemeCount(segment->text);
        // Tested before the batch limits, so an overlong utterance throws even when the batch is
        // already full.
        if (length > kSegmentLimit)
            throw MeetingAIError(MeetingAIError::segmentTooLongText());
        // Stops rather than skips, so segments go out in transcript order. With 5,000 characters
        // taken, a 1,500-character segment makes 6,500 and waits for a later request, as do all
        // after it.
        if (freshText + length > kNewTextLimit || fresh.size() == kNewCountLimit)
            break;
        fresh.append(*segment);
        freshText += length;
    }

    // Nothing is due only when there are no new segments, a report is stored and the notes equal
    // the ones last analysed; changed notes alone still send a request.
    if (fresh.isEmpty() && state.report && state.analyzedNotes
        && UnicodeText::canonicallyEqual(*state.analyzedNotes, record.notes))
        return std::nullopt;

    // Context: the latest analysed segments, walking back from the end.
    QList<MeetingSegment> recent;
    qsizetype recentText = 0;
    // Newest first, stopping at the first segment over either limit. Analysed lengths 1,500, 400,
    // 300 from the end take the first two (1,900) and stop at 2,200.
    for (auto it = finals.crbegin(); it != finals.crend(); ++it) {
        const MeetingSegment *segment = *it;
        if (!state.processedIDs.contains(segment->id))
            continue;
        const qsizetype length = UnicodeText::graphemeCount(segment->text);
        if (recentText + length > kRecentTextLimit || recent.size() == kRecentCountLimit)
            break;
        // Prepending keeps the result oldest first.
        recent.prepend(*segment);
        recentText += length;
    }

    MeetingSupportInput input;
    input.meetingID = record.id;
    // The only text that is cut: the first 300 user-perceived characters.
    input.title = UnicodeText::graphemePrefix(record.title, kTitleLength);
    input.guide = state.guide.withoutMessages();
    input.personalNotes = record.notes;
    input.previous = state.report;
    input.recentSegments = std::move(recent);
    input.newSegments = std::move(fresh);
    return input;
}

// The previous report is left out when there is none.
void MeetingSupportInput::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("meetingID", meetingID);
    writer.field("title", title);
    writer.field("guide", guide);
    writer.field("personalNotes", personalNotes);
    writer.optionalField("previous", previous);
    writeSegments(writer, "recentSegments", recentSegments);
    writeSegments(writer, "newSegments", newSegments);
    writer.endObject();
}
