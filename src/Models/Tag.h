#pragma once

#include "Models/TagRule.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
class JsonValue;

// A tag for the time report. Tags are listed by ascending sortOrder; equal values keep their
// stored order. Rules are tried in list order.
struct Tag {
    QUuid id;
    QString name;
    QString colorHex;
    int sortOrder = 0;
    std::optional<int> weeklyTargetMinutes;
    bool warnsWhenExceeded = false;
    QList<TagRule> rules;

    bool operator==(const Tag &) const = default;

    void writeJson(JsonWriter &writer) const;
    static Tag fromJson(const JsonValue &value);
};

size_t qHash(const Tag &tag, size_t seed = 0);
