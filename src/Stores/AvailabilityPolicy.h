#pragma once

#include <QSet>
#include <QUuid>

struct AppSnapshot;

// Whose busy time the editor's availability check asks for.
namespace AvailabilityPolicy {

// Cross-account availability on: every calendar of a connected account and every calendar without
// an account, visible or not, destination or not. Off: the destinations the snapshot still holds.
QSet<QUuid> calendarIDs(const QSet<QUuid> &destinationCalendarIDs, const AppSnapshot &snapshot);

} // namespace AvailabilityPolicy
