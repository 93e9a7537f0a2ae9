#pragma once

#include "Models/AppSnapshot.h"

#include <QDateTime>

#include <cstdint>

// Realistic calendar data for looking at the screens: the built-in calendar and two Google-like
// accounts with four calendars, events on working days around `now` (ten weeks back, six ahead)
// with overlaps, all-day items, copies of one event in two calendars, generated busy blocks,
// guests, meeting links and three tags with rules. Same count and seed, same data.
namespace DevShellSeed {

AppSnapshot snapshot(int eventCount, uint32_t seed, const QDateTime &now);

} // namespace DevShellSeed
