#pragma once

#include "Support/Date.h"
#include "Support/DateCodec.h"
#include "Support/EnumText.h"

#include <QString>
#include <QUuid>

class JsonValue;
class JsonWriter;

// Which audio a transcript segment was heard in. Live capture labels every segment "mixed".
enum class MeetingAudioSource { system, microphone, mixed };

template <>
struct EnumStrings<MeetingAudioSource> {
    static constexpr std::string_view typeName = "MeetingAudioSource";
    static constexpr std::array<std::pair<MeetingAudioSource, std::string_view>, 3> cases = {{
        {MeetingAudioSource::system, "system"},
        {MeetingAudioSource::microphone, "microphone"},
        {MeetingAudioSource::mixed, "mixed"},
    }};
};

// One part of the live transcript. Interim results of one utterance and its final result share
// the id. The epoch of timestamp is the writer's choice: 2001 in meeting files, 1970 on the cloud.
struct MeetingSegment {
    QUuid id;
    MeetingAudioSource source = MeetingAudioSource::mixed;
    Date timestamp;
    QString text;
    bool isFinal = false;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingSegment &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingSegment fromJson(const JsonValue &value, DateEncoding dates);
};
