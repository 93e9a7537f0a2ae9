#pragma once

#include <QString>
#include <QUuid>

class JsonValue;
class JsonWriter;

// One line of the consultation with the AI while a guide was edited.
struct MeetingGuideMessage {
    QUuid id;
    // "user" for the user's lines, "assistant" for the AI's replies.
    QString role;
    QString text;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingGuideMessage &other) const;

    void writeJson(JsonWriter &writer) const;
    static MeetingGuideMessage fromJson(const JsonValue &value);
};
