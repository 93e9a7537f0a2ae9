#pragma once

#include "Models/CalendarEvent.h"
#include "Services/CalendarServiceTypes.h"
#include "Support/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

struct GoogleFreeBusyPeriodDTO;

// Google's free/busy answer for one calendar names busy periods but no events; the calendar's
// event listing for the same window names events. These pure functions join the two so that the
// group being edited does not count as busy while time Google knows more about still does.
namespace GoogleBusyReconciliation {

// The key prefix of the identifiers of busy periods that no listed event explains.
inline constexpr char kFreeBusyKeyPrefix[] = "freebusy:";

// Whether the events cover the period without a gap (touching events count as covering). Events
// are clipped to the period; empty ones (and those ending before they start) are left out.
bool fullyCovered(const DateInterval &period, const QList<CalendarEvent> &events);

// For each authoritative period of the calendar: the busy listed events that cover it, without
// the excluded group and excluded Google ids, each event once with its own times; or, when they
// do not cover it, the period itself under an identifier derived from its bounds, the same on
// every call.
QList<CalendarBusyInterval> reconciledBusyIntervals(const QList<DateInterval> &authoritative,
                                                    const QList<CalendarEvent> &providerEvents,
                                                    const QUuid &calendarID, const std::optional<QUuid> &excludingGroupID,
                                                    const QSet<QString> &excludedProviderIDs);

// The identifier of a busy period of a calendar that no listed event covers.
QUuid busyPeriodID(const QUuid &calendarID, const DateInterval &period);

// One period of Google's answer clipped to the interval; nothing when it only touches it or lies
// outside. Throws GoogleCalendarAPIError::invalidResponse when a bound does not parse as an
// RFC 3339 date-time or the period does not end after it starts.
std::optional<DateInterval> freeBusyInterval(const GoogleFreeBusyPeriodDTO &period, const DateInterval &clippedTo);

} // namespace GoogleBusyReconciliation
