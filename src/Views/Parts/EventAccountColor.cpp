/*
 * Finds the event's primary calendar by id, then that calendar's account, and returns the
 * account's hex colour; any miss falls back to ZodaduZodov::accent().
 */
#include "Views/Parts/EventAccountColor.h"

#include "Models/DisplayedEvent.h"
#include "Support/Theme.h"

namespace EventAccountColor {

QColor of(const DisplayedEvent &event, const QList<CalendarSource> &calendars, const QList<Account> &accounts)
{
    for (const CalendarSource &calendar : calendars) {
        if (calendar.id != event.primary.calendarID)
            continue;
        // The first calendar with a matching id decides, even when it has no account or its
        // account is not listed.
        if (!calendar.accountID)
            break;
        for (const Account &account : accounts)
            if (account.id == *calendar.accountID)
                return Color::fromHex(account.colorHex);
        break;
    }
    return ZodaduZodov::accent();
}

} // namespace EventAccountColor
