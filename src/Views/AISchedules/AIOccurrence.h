#pragma once

#include "AI/AISchedule.h"
#include "Support/Date.h"

#include <QString>

// One run instant of an AI schedule as the calendar shows it. Built afresh from the cloud state on
// every computation and never stored.
struct AIOccurrence {
    // The schedule as it stood when the occurrence was computed.
    AISchedule schedule;
    Date date;

    // The schedule's upper-case id, "-", and the instant's seconds since 1970 in shortest decimal
    // form ("…-1772931600.0"): equal for the same schedule at the same instant.
    QString id() const;

    bool operator==(const AIOccurrence &) const = default;
};
