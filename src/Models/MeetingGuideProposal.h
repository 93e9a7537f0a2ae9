#pragma once

#include <QString>

class JsonValue;
class JsonWriter;

// The cloud's answer when the user asks the AI to revise a guide.
struct MeetingGuideProposal {
    // The chat answer to the user's last consultation line.
    QString reply;
    QString name;
    QString instructions;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingGuideProposal &other) const;

    void writeJson(JsonWriter &writer) const;
    static MeetingGuideProposal fromJson(const JsonValue &value);
};
