#pragma once

#include "Support/Date.h"

#include <QUuid>

#include <optional>

// The utterance being recognised: every result of it gets this id and the time of its first
// non-empty result.
struct MeetingUtterance {
    QUuid id = QUuid::createUuid();
    std::optional<Date> startedAt;

    bool operator==(const MeetingUtterance &) const = default;
};
