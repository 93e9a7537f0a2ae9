#pragma once

#include <QHash>
#include <QString>

class JsonValue;

// A reply that must be a JSON object whose members are all strings; its content is seldom used.
struct CloudStringMap {
    QHash<QString, QString> values;

    static CloudStringMap fromJson(const JsonValue &value);

    bool operator==(const CloudStringMap &) const = default;
};
