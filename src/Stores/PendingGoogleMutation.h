#pragma once

#include "Models/CalendarEvent.h"
#include "Services/GoogleAccountService.h"

#include <QList>
#include <QUuid>

// The unfinished part of a Google write, kept so the user can retry it. The retry sends the same
// desired events again and targets only the destinations that were not written.
struct PendingGoogleMutation {
    GoogleMutationOperation operation = GoogleMutationOperation::create;
    QUuid groupID;
    // Create and update: what the back end should hold afterwards. Delete: the group before it.
    QList<CalendarEvent> completeDesiredEvents;
    // In the order the failure reported them; conflicting destinations are never retried.
    QList<GoogleMutationDestination> remainingDestinations;

    bool operator==(const PendingGoogleMutation &) const = default;
};
