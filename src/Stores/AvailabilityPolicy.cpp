/*
 * Picks the calendars whose busy time the availability check reads, using the snapshot's
 * preference, accounts and calendars.
 */
#include "Stores/AvailabilityPolicy.h"

#include "Models/AppSnapshot.h"

namespace AvailabilityPolicy {

QSet<QUuid> calendarIDs(const QSet<QUuid> &destinationCalendarIDs, const AppSnapshot &snapshot)
{
    QSet<QUuid> result;
    // With cross-account availability off, the result is only those destination ids that the
    // snapshot still lists as calendars.
    if (!snapshot.preferences.crossAccountAvailability) {
        for (const CalendarSource &calendar : snapshot.calendars)
            if (destinationCalendarIDs.contains(calendar.id))
                result.insert(calendar.id);
        return result;
    }
    QSet<QUuid> connected;
    for (const Account &account : snapshot.accounts)
        if (account.isConnected)
            connected.insert(account.id);
    // A calendar with no account always counts. One with an account counts only when that account
    // is listed and connected.
    for (const CalendarSource &calendar : snapshot.calendars)
        if (!calendar.accountID || connected.contains(*calendar.accountID))
            result.insert(calendar.id);
    return result;
}

} // namespace AvailabilityPolicy
