#pragma once

#include "Models/AppSnapshot.h"
#include "Models/MeetingRecord.h"

#include <QDateTime>

#include <cstdint>

// Realistic calendar data for looking at the screens: the built-in calendar and two Google-like
// accounts with four calendars, events on working days around `now` (ten weeks back, six ahead)
// with overlaps, all-day items, copies of one event in two calendars, generated busy blocks,
// guests, meeting links and three tags with rules. Same count and seed, same data.
namespace DevShellSeed {

AppSnapshot snapshot(int eventCount, uint32_t seed, const QDateTime &now);

// Meeting notes of the latest past events with a meeting link (newest first, at most count):
// notes, a transcript of a few minutes, and minutes for every other one.
QList<MeetingRecord> meetings(const AppSnapshot &snapshot, int count, uint32_t seed, const QDateTime &now);

} // namespace DevShellSeed
