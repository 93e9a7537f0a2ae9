#pragma once

#include "Models/MeetingSummaryRequest.h"
#include "Support/Date.h"
#include "Support/DateCodec.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class JsonValue;
class JsonWriter;

// The AI minutes of a meeting with their evidence and the request they were made from.
struct MeetingSummary {
    // One statement of the minutes, or one chat answer. Sources are transcript segment ids of
    // the request or "notes", kept in the letter case the cloud sent.
    struct Item {
        QString text;
        QStringList sources;

        // Whether every source, in any letter case, is one of the admissible lower-case ones.
        bool citesOnly(const QSet<QString> &admissible) const;

        // Texts compare under canonical equivalence.
        bool operator==(const Item &other) const;
        void writeJson(JsonWriter &writer) const;
        static Item fromJson(const JsonValue &value);
    };

    struct Content {
        QList<Item> points;
        QList<Item> decisions;
        QList<Item> actions;

        bool operator==(const Content &other) const = default;
        void writeJson(JsonWriter &writer) const;
        static Content fromJson(const JsonValue &value);
    };

    Content content;
    MeetingSummaryRequest source;
    // When the job ended (with fallbacks chosen by whoever stores the minutes).
    Date generatedAt;
    bool isEdited = false;

    // Validates the output of a minutes job against the request it answers: at most 12 items per
    // list, each with a non-blank text of at most 1,000 characters and 1 to 100 sources, every
    // source (in any letter case) a segment id of the request or "notes" when the request's notes
    // are not blank. Throws JsonDecodeError when the output does not parse, and
    // MeetingAnswerValidationError when a rule is broken.
    static MeetingSummary decode(const QString &output, const MeetingSummaryRequest &request, Date generatedAt);

    // "要点", "決定事項" and "アクション", each with its items as "・" lines or "記録なし".
    QString plainText() const;

    bool operator==(const MeetingSummary &other) const;

    void writeJson(JsonWriter &writer, DateEncoding dates) const;
    static MeetingSummary fromJson(const JsonValue &value, DateEncoding dates);
};
