#pragma once

#include <QString>

class JsonValue;
class JsonWriter;

// One earlier question and its answer, sent as chat history.
struct MeetingChatContext {
    QString question;
    QString answer;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingChatContext &other) const;

    void writeJson(JsonWriter &writer) const;
    static MeetingChatContext fromJson(const JsonValue &value);
};
