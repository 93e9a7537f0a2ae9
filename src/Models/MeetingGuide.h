#pragma once

#include "Models/MeetingGuideMessage.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named set of instructions that steers the in-meeting assistance for one kind of meeting, with
// the history of the user's consultation while it was edited. Text limits count user-perceived
// characters.
struct MeetingGuide {
    QUuid id;
    QString name;
    QString instructions;
    QList<MeetingGuideMessage> messages;

    static constexpr qsizetype kMaxNameLength = 100;
    static constexpr qsizetype kMaxInstructionsLength = 12000;

    // The two built-in guides, always with the same ids and no messages.
    static const QList<MeetingGuide> &defaults();

    // Why the guide may not be saved or used, or none. The name is checked first; blanks only
    // decide emptiness, the length counts the text as stored.
    std::optional<QString> validationMessage() const;

    // The guide without its consultation history (the form kept on a meeting and sent to the AI).
    MeetingGuide withoutMessages() const;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingGuide &other) const;

    void writeJson(JsonWriter &writer) const;
    static MeetingGuide fromJson(const JsonValue &value);
};
