#pragma once

#include "Models/EventEnums.h"

#include <QString>
#include <QUuid>

class JsonWriter;
class JsonValue;

// One participant of an event. email is empty when the guest was entered without one.
struct Guest {
    QUuid id;
    QString name;
    QString email;
    GuestStatus status = GuestStatus::pending;

    bool operator==(const Guest &) const = default;

    void writeJson(JsonWriter &writer) const;
    static Guest fromJson(const JsonValue &value);
};

size_t qHash(const Guest &guest, size_t seed = 0);
