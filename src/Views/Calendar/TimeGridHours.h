#pragma once

#include "Support/Date.h"

#include <optional>

struct CalendarContext;

// Measures of the week's time grid: one point per minute, a 60-point hour-label gutter left of the
// first day column, 15-minute slots, and 15 minutes as the shortest interval a drag proposes.
namespace TimeGridMetrics {
constexpr double hourHeight = 60;
constexpr double gutterWidth = 60;
constexpr double slotSeconds = 900;
constexpr double minimumIntervalSeconds = 900;
} // namespace TimeGridMetrics

// The hours a day column shows, from firstHour to lastHour after the start of the day. A lastHour
// of 24 or more ends at the start of the next day, also on days of 23 or 25 hours.
struct TimeGridHours {
    int firstHour = 0;
    int lastHour = 24;

    // The shown part of the day that contains `day`, half-open; nothing when it is empty or the
    // calendar cannot form it. Offsets within it are elapsed time.
    std::optional<DateInterval> interval(Date day, const CalendarContext &calendar) const;
    // start <= date < end of the day's shown interval.
    bool contains(Date date, Date day, const CalendarContext &calendar) const;

    bool operator==(const TimeGridHours &) const = default;
};
