#pragma once

#include "Support/EnumText.h"

#include <QList>
#include <QString>
#include <QUuid>

class JsonValue;
class JsonWriter;

// One in-meeting support answer: a running summary, the guide's points with how far each is
// confirmed, questions to ask next and proposed fixes of transcript wording. Every key is
// required when reading.
struct MeetingSupportReport {
    struct Check {
        enum class Status { unconfirmed, partial, confirmed };

        QString topic;
        Status status = Status::unconfirmed;
        QString detail;
        // Transcript segments that support the status.
        QList<QUuid> evidenceIDs;

        bool operator==(const Check &other) const;
        void writeJson(JsonWriter &writer) const;
        static Check fromJson(const JsonValue &value);
    };

    struct Question {
        QString text;
        QString reason;
        QList<QUuid> evidenceIDs;

        bool operator==(const Question &other) const;
        void writeJson(JsonWriter &writer) const;
        static Question fromJson(const JsonValue &value);
    };

    struct Correction {
        QUuid segmentID;
        QString text;

        // Only blanks and the sentence marks "。！？、!?" changed from the text as it was sent:
        // the rest of the characters and the runs of digits are the same.
        bool preservesContent(const QString &sentText) const;

        bool operator==(const Correction &other) const;
        void writeJson(JsonWriter &writer) const;
        static Correction fromJson(const JsonValue &value);
    };

    QString summary;
    QList<Check> checklist;
    QList<Question> questions;
    // Empty in a stored report: accepted corrections live in the support state.
    QList<Correction> corrections;

    // Texts compare under canonical equivalence.
    bool operator==(const MeetingSupportReport &other) const;

    void writeJson(JsonWriter &writer) const;
    static MeetingSupportReport fromJson(const JsonValue &value);
};

template <> struct EnumStrings<MeetingSupportReport::Check::Status> {
    static constexpr std::string_view typeName = "Status";
    static constexpr std::array<std::pair<MeetingSupportReport::Check::Status, std::string_view>, 3> cases = {{
        {MeetingSupportReport::Check::Status::unconfirmed, "unconfirmed"},
        {MeetingSupportReport::Check::Status::partial, "partial"},
        {MeetingSupportReport::Check::Status::confirmed, "confirmed"},
    }};
};
