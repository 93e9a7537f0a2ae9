// The speech service's streaming messages, fed to one parser in turn (messages are separated by a
// NUL byte, so that utterances span several of them). A message either gives its documented error
// or at most one segment, and every segment must read back equal from a meeting file, where the
// meeting note stores it.
#include "FuzzRoundTrip.h"

#include "Models/MeetingCaptureError.h"
#include "Services/DeepgramTranscript.h"

SORVEL_FUZZ_TARGET(speech_transcript)
{
    // Streaming began on an ordinary day; results count their start from it.
    const Date beganAt = Date::fromSecondsSince1970(1767225600.0);
    DeepgramTranscript parser;
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QByteArray &message : input.split('\0')) {
        std::optional<MeetingSegment> segment;
        try {
            segment = parser.receive(message, beganAt);
        } catch (const JsonDecodeError &) {
            continue;
        } catch (const MeetingCaptureError &) {
            continue;
        }
        if (!segment)
            continue;
        Fuzz::expect(!segment->text.trimmed().isEmpty(), "segment has text");
        Fuzz::expectReadsBack(*segment, DateEncoding::secondsSince2001, "segment in a meeting file");
        // Requests to the cloud carry the segment since 1970 and are never read back from it; that
        // form must still decode (its time may differ in the last bit: a change of epoch).
        decodeJson<MeetingSegment>(encodeJson(*segment, DateEncoding::secondsSince1970), DateEncoding::secondsSince1970);
    }
}
