/*
 * Counts the items of a sync warning and hashes a mutation destination from all three of its ids.
 */
#include "Services/GoogleAccountService.h"

qint64 GoogleSyncWarning::itemCount() const
{
    if (const auto *calendars = asSkippedCalendars())
        return calendars->count;
    if (const auto *events = asSkippedEvents())
        return events->count;
    return 1;
}

size_t qHash(const GoogleMutationDestination &d, size_t seed)
{
    return qHashMulti(seed, d.accountID, d.calendarID, d.eventID);
}
