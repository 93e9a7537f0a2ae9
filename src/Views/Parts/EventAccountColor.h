#pragma once

#include "Models/Account.h"
#include "Models/CalendarSource.h"

#include <QColor>
#include <QList>

struct DisplayedEvent;

// The colour of an event chip: the colour of the account that owns the calendar of the item's
// primary copy (not the calendar's own colour); the accent colour for a calendar without account
// or one that is not found.
namespace EventAccountColor {

QColor of(const DisplayedEvent &event, const QList<CalendarSource> &calendars, const QList<Account> &accounts);

} // namespace EventAccountColor
