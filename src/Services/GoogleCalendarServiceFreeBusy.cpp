// Free/busy across the local calendar and Google accounts.

#include "Services/GoogleCalendarService.h"

#include "Google/GoogleCalendarAPIError.h"
#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/StableUUID.h"
#include "Services/GoogleBusyReconciliation.h"
#include "Services/GoogleCalendarServiceError.h"
#include "Services/GoogleSyncIdentity.h"

#include <QHash>
#include <QSet>

using GoogleSyncIdentity::nonempty;

namespace {

using APIKind = GoogleCalendarAPIError::Kind;

// Calendars sent in one free/busy request; an account's calendars go in chunks, e.g. 120 calendars
// make three requests of 50, 50 and 20.
constexpr qsizetype kCalendarsPerFreeBusyRequest = 50;

// Half-open test: an event that ends exactly at interval.start, or starts exactly at interval.end,
// does not overlap.
bool overlaps(const CalendarEvent &event, const DateInterval &interval)
{
    return event.start < interval.end && event.end > interval.start;
}

} // namespace

// Local calendars are answered from the stored snapshot alone, and Google calendars are queried
// account by account, in the order the accounts first appear among the snapshot's calendars. Any
// failure of one account ends the whole call with reconnectRequired, syncFailed or a cancellation,
// and intervals gathered so far are dropped.
QCoro::Task<QList<CalendarBusyInterval>> GoogleCalendarService::freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
                                                                        std::optional<QUuid> excludingGroupID,
                                                                        std::stop_token stop)
{
    const AppSnapshot snapshot = co_await loadSnapshot();

    QSet<QUuid> localCalendars;
    QHash<QUuid, QList<CalendarSource>> googleCalendars;
    // Collects one entry per calendar; it is deduplicated below while keeping first-seen order, so
    // the accounts are queried in a stable order.
    QList<QUuid> accountOrder;
    for (const CalendarSource &calendar : snapshot.calendars) {
        if (!calendarIDs.contains(calendar.id))
            continue;
        if (!calendar.isGoogleCalendar()) {
            localCalendars.insert(calendar.id);
            continue;
        }
        // A Google calendar without an account cannot be queried, so the whole call fails before
        // any request is sent.
        if (!calendar.accountID)
            throw GoogleCalendarServiceError::accountNotFound();
        googleCalendars[*calendar.accountID].append(calendar);
        accountOrder.append(*calendar.accountID);
    }
    accountOrder = GoogleSyncIdentity::uniqueInOrder(accountOrder);

    QList<CalendarBusyInterval> result;
    // Stored events of the requested Google calendars by (calendar, Google id): the first one
    // lends its local identity, and the edited group's own copies are not busy.
    QHash<QPair<QUuid, QString>, QUuid> storedIdentity;
    QHash<QUuid, QSet<QString>> excludedProviderIDs;
    for (const CalendarEvent &event : snapshot.events) {
        if (localCalendars.contains(event.calendarID)) {
            // An event that ends before it starts makes no busy time.
            if (event.availability == Availability::busy && event.groupID != excludingGroupID
                && overlaps(event, interval) && event.end >= event.start)
                result.append({event.id, event.calendarID, {event.start, event.end}});
        } else if (event.googleEventID) {
            if (const QPair<QUuid, QString> key{event.calendarID, *event.googleEventID}; !storedIdentity.contains(key))
                storedIdentity.insert(key, event.id);
            // Only nonempty Google ids are recorded, so each calendar passes the reconciliation
            // the Google ids of the excluded group's copies.
            if (event.groupID == excludingGroupID)
                if (const std::optional<QString> key = nonempty(event.googleEventID))
                    excludedProviderIDs[event.calendarID].insert(*key);
        }
    }
    // Only local calendars were requested, so no client is made and nothing can fail after this
    // point.
    if (accountOrder.isEmpty())
        co_return result;

    // The first account wins for a duplicate id; the pointers stay valid because snapshot is const
    // and outlives the loop.
    QHash<QUuid, const Account *> accounts;
    for (const Account &account : snapshot.accounts)
        if (!accounts.contains(account.id))
            accounts.insert(account.id, &account);

    for (const QUuid &accountID : std::as_const(accountOrder)) {
        const Account *account = accounts.value(accountID);
        std::optional<QString> subject;
        if (account)
            subject = nonempty(account->googleSubject);
        // An unknown account and an account with an empty Google subject are both reported as
        // needing a new sign-in.
        if (!subject)
            throw GoogleCalendarServiceError::reconnectRequired(accountID);
        const QList<CalendarSource> calendars = googleCalendars.value(accountID);

        QList<CalendarBusyInterval> accountIntervals;
        std::exception_ptr error;
        try {
            const GoogleCalendarAPIClient client = m_actions.makeAPIClient(*subject);

            // Google's busy periods per Google calendar id, filled chunk by chunk before any
            // events are read.
            QHash<QString, QList<DateInterval>> authoritative;
            for (qsizetype first = 0; first < calendars.size(); first += kCalendarsPerFreeBusyRequest) {
                QList<QString> ids;
                for (qsizetype i = first; i < std::min(first + kCalendarsPerFreeBusyRequest, calendars.size()); ++i)
                    ids.append(calendars[i].googleCalendarID->trimmed());
                const GoogleFreeBusyResponseDTO response = co_await client.freeBusy(
                    ids, interval.start, interval.end, QTimeZone::systemTimeZone(), stop);
                for (const QString &id : std::as_const(ids)) {
                    const auto entry = response.calendars.constFind(id);
                    // A calendar missing from the answer, or whose entry has no busy list, fails
                    // the whole account instead of counting as free.
                    if (entry == response.calendars.cend() || !entry->busy)
                        throw GoogleCalendarAPIError(APIKind::partialFreeBusyFailure);
                    QList<DateInterval> periods;
                    // Each period goes through freeBusyInterval with the query interval, and
                    // periods it rejects are dropped.
                    for (const GoogleFreeBusyPeriodDTO &period : *entry->busy)
                        if (const auto clipped = GoogleBusyReconciliation::freeBusyInterval(period, interval))
                            periods.append(*clipped);
                    authoritative.insert(id, periods);
                }
            }

            for (const CalendarSource &calendar : calendars) {
                const std::optional<QString> googleID = nonempty(calendar.googleCalendarID);
                // An empty Google calendar id counts as an invalid response and fails the account.
                if (!googleID)
                    throw GoogleCalendarAPIError(APIKind::invalidResponse);
                const QList<GoogleEventPage> pages
                    = co_await fetchAllAvailabilityEventPages(client, *googleID, interval, stop);

                QList<CalendarEvent> providerEvents;
                QHash<QString, qsizetype> positions;
                for (const GoogleEventPage &page : pages) {
                    // A page that skipped any item cannot be reconciled exactly, so the account
                    // fails.
                    if (page.skippedItemCount != 0)
                        throw GoogleCalendarAPIError(APIKind::invalidResponse);
                    const QTimeZone zone = calendarTimeZone(page.timeZone, calendar);
                    for (const GoogleEventDTO &record : page.events) {
                        const std::optional<QString> key = nonempty(record.id);
                        if (!key)
                            throw GoogleCalendarAPIError(APIKind::invalidResponse);
                        // Reuses the stored local id for this (calendar, Google id) pair;
                        // otherwise it derives one from the calendar id and the Google id.
                        QUuid localID = storedIdentity.value({calendar.id, *key});
                        if (localID.isNull())
                            localID = stableUUID(calendar.id, *key);
                        std::optional<CalendarEvent> mapped = GoogleCalendarMapper::event(record, localID, calendar.id, zone);
                        if (!mapped)
                            throw GoogleCalendarAPIError(APIKind::invalidResponse);
                        // A Google id repeated across pages keeps its first position but takes the
                        // later record; e.g. id X on page 1 and page 2 leaves one event at X's
                        // first slot, holding the page-2 data.
                        if (const auto known = positions.constFind(*key); known != positions.cend()) {
                            providerEvents[*known] = std::move(*mapped);
                        } else {
                            positions.insert(*key, providerEvents.size());
                            providerEvents.append(std::move(*mapped));
                        }
                    }
                }
                // Per calendar, Google's free/busy periods and its event list are combined by
                // reconciledBusyIntervals, together with the excluded group and its Google ids.
                accountIntervals.append(GoogleBusyReconciliation::reconciledBusyIntervals(
                    authoritative.value(*googleID), providerEvents, calendar.id, excludingGroupID,
                    excludedProviderIDs.value(calendar.id)));
            }
        } catch (...) {
            // The error is captured so it can be classified after the try: with no error the
            // account's intervals join the result, otherwise the error is sorted into
            // cancellation, reconnect or sync failure.
            error = std::current_exception();
        }
        if (!error) {
            result.append(accountIntervals);
            continue;
        }
        // A cancellation is reported as CancellationError, never as a sync failure of the account.
        if (isCancellation(error))
            throw CancellationError();
        try {
            std::rethrow_exception(error);
        } catch (const GoogleCalendarAPIError &apiError) {
            // Either kind also records reconnectRequired for the account in m_statuses before the
            // call ends.
            if (apiError.kind() == APIKind::reconnectRequired || apiError.kind() == APIKind::unauthorized) {
                m_statuses.insert(accountID, GoogleSyncStatus::reconnectRequired);
                throw GoogleCalendarServiceError::reconnectRequired(accountID);
            }
        } catch (const GoogleCalendarServiceError &) {
            // A service error, such as reconnectRequired from a nested call, passes through
            // unchanged.
            throw;
        } catch (...) {
        }
        // Every other failure, including any other API error kind, becomes syncFailed for this
        // account and ends the whole call.
        throw GoogleCalendarServiceError::syncFailed(accountID);
    }
    co_return result;
}
