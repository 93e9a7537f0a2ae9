#pragma once

#include "Support/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

class JsonValue;
class JsonWriter;

// One execution of an AI schedule as the cloud reports it. Dates are seconds since 1970.
struct AIRun {
    // The cloud's own identifier, opaque to us.
    QString id;
    QUuid scheduleID;
    // The occurrence the run belongs to.
    Date scheduledAt;
    std::optional<Date> startedAt;
    std::optional<Date> endedAt;
    // The cloud's state word, compared exactly.
    QString status;
    QString output;
    std::optional<QString> error;

    QString statusLabel() const;

    static AIRun fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;

    bool operator==(const AIRun &) const = default;
};
