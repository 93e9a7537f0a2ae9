#pragma once

#include <QDateTime>

#include <cstdint>

class FakeGoogleCalendarServer;

// Calendars and events for the development shell's loopback Google: "仕事" and "チーム" (shown
// in the user's Google list) and "日本の祝日" (not shown), with events on the working days around
// `now` (two weeks back, four ahead) and a few all-day items. Same count and seed, same data.
namespace DevShellGoogle {

void seed(FakeGoogleCalendarServer &calendar, int eventsPerCalendar, uint32_t seed, const QDateTime &now);

} // namespace DevShellGoogle
