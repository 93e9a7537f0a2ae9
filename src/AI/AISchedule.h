#pragma once

#include "Models/EventEnums.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonValue;
class JsonWriter;

// An instruction the cloud runs at set times. On the wire dates are seconds since 1970 and the
// identifier is written upper case.
struct AISchedule {
    QUuid id;
    QString title;
    QString prompt;
    // The first run; later runs are counted from it, never from the previous run.
    Date firstRun;
    // The zone in which days, weeks and months are reckoned.
    QString timeZoneID;
    // None: the schedule runs once.
    std::optional<EventRecurrence> recurrence;
    bool isPaused = false;

    // The sentence of the first broken rule, or none when the schedule can be saved.
    std::optional<QString> validationMessage() const;

    // The runs inside the half-open interval [interval.start, interval.end), ascending.
    QList<Date> occurrences(const DateInterval &interval) const;

    static AISchedule fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;

    bool operator==(const AISchedule &) const = default;
};
