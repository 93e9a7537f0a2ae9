#pragma once

#include "Models/AppSnapshot.h"

#include <QDateTime>

#include <cstdint>
#include <random>

// Realistic calendar data for looking at the screens: the built-in calendar and two Google-like
// accounts with four calendars, events on working days around `now` (ten weeks back, six ahead)
// with overlaps, all-day items, copies of one event in two calendars, generated busy blocks,
// guests, meeting links and three tags with rules. Same count and seed, same data.
namespace DevShellSeed {

AppSnapshot snapshot(int eventCount, uint32_t seed, const QDateTime &now);

// A random version-4 UUID from the generator (the seeds' ids).
QUuid uuid(std::mt19937 &rng);

// The accounts, calendars and tags of snapshot() with a fixed working week over the month before
// and the month of `now`, in the first work calendar, easy to count by hand. Every weekday
// 09:30-10:00 "全社朝会" (no tag); Monday, Wednesday and Friday 10:00-12:00 "設計レビュー" (開発);
// Tuesday and Thursday 13:00-14:30 "顧客打ち合わせ" (営業); Wednesday 16:00-17:00 "採用面接" (採用).
// A full week counts 12 h 30 min, 10 h of it focus time.
AppSnapshot reportMonths(uint32_t seed, const QDateTime &now);

} // namespace DevShellSeed
