/*
 * Reconciles Google's free/busy periods with the provider's own events for one calendar. Each
 * authoritative period whose whole length busy events cover is reported as those events, each
 * event at most once and minus excluded groups and provider ids; a period with any gap is reported
 * as one interval whose id is derived from the calendar and the period's bounds. fullyCovered does
 * the gap check by sorting clipped segments and sweeping them. freeBusyInterval parses one API
 * period, rejects an empty or reversed one and clips it to the queried range.
 */
#include "Services/GoogleBusyReconciliation.h"

#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarDTO.h"
#include "Google/StableUUID.h"
#include "Support/DateCodec.h"
#include "Support/DecimalText.h"

#include <algorithm>

namespace {

Date parsedBound(const QString &text)
{
    if (const std::optional<Date> date = DateCodec::parseInternetDateTime(text))
        return *date;
    // Either bound failing to parse makes the whole response invalid.
    throw GoogleCalendarAPIError(GoogleCalendarAPIError::Kind::invalidResponse);
}

} // namespace

namespace GoogleBusyReconciliation {

bool fullyCovered(const DateInterval &period, const QList<CalendarEvent> &events)
{
    // Each event is clipped to the period, and segments with no length are dropped.
    QList<DateInterval> segments;
    segments.reserve(events.size());
    for (const CalendarEvent &event : events) {
        const Date start = std::max(event.start, period.start);
        const Date end = std::min(event.end, period.end);
        if (end > start)
            segments.append({start, end});
    }
    std::stable_sort(segments.begin(), segments.end(), [](const DateInterval &a, const DateInterval &b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    Date reached = period.start;
    for (const DateInterval &segment : std::as_const(segments)) {
        // A gap ends the sweep: for a period of 9–12 with segments 9–10 and 10:30–12, reached is
        // 10 when the 10:30 segment comes, so the result is false.
        if (segment.start > reached)
            return false;
        reached = std::max(reached, segment.end);
        if (reached >= period.end)
            return true;
    }
    // No segments, or segments that stop short of the period's end, leave the period uncovered.
    return false;
}

QUuid busyPeriodID(const QUuid &calendarID, const DateInterval &period)
{
    // The same calendar and bounds always give the same id; the bounds are written as the shortest
    // plain decimal count of seconds.
    return stableUUID(calendarID, QLatin1String(kFreeBusyKeyPrefix) + DecimalText::shortestPlain(period.start.timeIntervalSince1970())
                                      + QLatin1Char(':') + DecimalText::shortestPlain(period.end.timeIntervalSince1970()));
}

QList<CalendarBusyInterval> reconciledBusyIntervals(const QList<DateInterval> &authoritative,
                                                    const QList<CalendarEvent> &providerEvents,
                                                    const QUuid &calendarID, const std::optional<QUuid> &excludingGroupID,
                                                    const QSet<QString> &excludedProviderIDs)
{
    // An event that ends before it starts makes no busy time.
    QList<CalendarEvent> busy;
    // Zero-length busy events are kept here but add nothing to coverage, since fullyCovered drops
    // segments of no length.
    for (const CalendarEvent &event : providerEvents)
        if (event.availability == Availability::busy && event.end >= event.start)
            busy.append(event);

    QList<CalendarBusyInterval> result;
    QSet<QUuid> reported;
    for (const DateInterval &period : authoritative) {
        QList<CalendarEvent> overlapping;
        for (const CalendarEvent &event : std::as_const(busy))
            if (event.start < period.end && event.end > period.start)
                overlapping.append(event);
        // A period with any uncovered part becomes one interval, and its overlapping events are
        // not reported for it.
        if (!fullyCovered(period, overlapping)) {
            result.append({busyPeriodID(calendarID, period), calendarID, period});
            continue;
        }
        // Exclusions apply only after coverage is decided, so a period covered solely by excluded
        // events reports nothing.
        for (const CalendarEvent &event : std::as_const(overlapping)) {
            if (excludingGroupID && event.groupID == *excludingGroupID)
                continue;
            if (event.googleEventID && excludedProviderIDs.contains(*event.googleEventID))
                continue;
            // An event that spans two periods is reported once, with its full own times rather
            // than clipped ones.
            if (reported.contains(event.id))
                continue;
            reported.insert(event.id);
            result.append({event.id, calendarID, {event.start, event.end}});
        }
    }
    return result;
}

std::optional<DateInterval> freeBusyInterval(const GoogleFreeBusyPeriodDTO &period, const DateInterval &clippedTo)
{
    const Date start = parsedBound(period.start);
    const Date end = parsedBound(period.end);
    // A zero-length or reversed period throws; a valid one lying wholly outside clippedTo gives
    // nothing.
    if (end <= start)
        throw GoogleCalendarAPIError(GoogleCalendarAPIError::Kind::invalidResponse);
    const Date clippedStart = std::max(start, clippedTo.start);
    const Date clippedEnd = std::min(end, clippedTo.end);
    if (clippedEnd > clippedStart)
        return DateInterval{clippedStart, clippedEnd};
    return std::nullopt;
}

} // namespace GoogleBusyReconciliation
