/*
 * Builds Google wire records (events, pages of an event listing, calendar list entries) and the
 * matching stored accounts, calendars and events, so tests can stage a sync without a server.
 * wireEvent makes a confirmed timed event whose etag comes from its id, withPrivate adds private
 * extended properties to a copy of one, and page and lastPage wrap events into a listing page. The
 * stored-side helpers start from Fixtures and add the Google ids that tie stored records to wire
 * ones. ids reduces a stored event list to its ids so tests can compare order.
 */
#pragma once

// Wire records and snapshots for the tests of the Google calendar service and its merges.

#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleCalendarPages.h"
#include "Models/AppSnapshot.h"
#include "Stores/CalendarFixtures.h"

#include <QString>

#include <optional>

namespace GoogleSyncTestData {

// A timed event on 2024-05-01 from `hour` for 30 minutes, Tokyo time.
inline GoogleEventDTO wireEvent(const QString &id, int hour = 9, const QString &summary = QStringLiteral("Meeting"))
{
    GoogleEventDTO event;
    event.id = id;
    event.status = QStringLiteral("confirmed");
    event.summary = summary;
    // The etag wraps the id in quotes, so id "a" gives "\"e-a\"". Each id therefore gets its own
    // etag, and the same id gives the same etag on every call.
    event.etag = QStringLiteral("\"e-%1\"").arg(id);
    event.updated = QStringLiteral("2024-04-30T00:00:00Z");
    // The hour is zero-padded to two digits, so hour 9 gives start "2024-05-01T09:00:00+09:00" and
    // end "...T09:30:00+09:00" below.
    event.start = GoogleEventDateTimeDTO{std::nullopt, QStringLiteral("2024-05-01T%1:00:00+09:00").arg(hour, 2, 10, QLatin1Char('0')),
                                         std::nullopt};
    event.end = GoogleEventDateTimeDTO{std::nullopt, QStringLiteral("2024-05-01T%1:30:00+09:00").arg(hour, 2, 10, QLatin1Char('0')),
                                       std::nullopt};
    return event;
}

inline GoogleEventDTO withPrivate(GoogleEventDTO event, const QString &key, const QString &value)
{
    // Starts from any properties and private map the event already has, so repeated calls add up
    // keys. A repeated key keeps the latest value, because QMap::insert replaces it.
    GoogleExtendedPropertiesDTO properties = event.extendedProperties.value_or(GoogleExtendedPropertiesDTO{});
    QMap<QString, QString> map = properties.privateProperties.value_or(QMap<QString, QString>{});
    map.insert(key, value);
    properties.privateProperties = map;
    event.extendedProperties = properties;
    return event;
}

// Deleted ids and the skipped count stay at their defaults here; lastPage sets them.
inline GoogleEventPage page(QList<GoogleEventDTO> events, std::optional<QString> nextPageToken,
                            std::optional<QString> nextSyncToken, std::optional<QString> timeZone = QStringLiteral("Asia/Tokyo"))
{
    GoogleEventPage p;
    p.events = std::move(events);
    p.nextPageToken = std::move(nextPageToken);
    p.nextSyncToken = std::move(nextSyncToken);
    p.timeZone = std::move(timeZone);
    return p;
}

// The last page of a listing, with the sync token "s2".
inline GoogleEventPage lastPage(QList<GoogleEventDTO> events, QList<QString> deleted = {}, qint64 skipped = 0)
{
    // No next-page token is passed, so this page ends the listing.
    GoogleEventPage p = page(std::move(events), std::nullopt, QStringLiteral("s2"));
    p.deletedEventIDs = std::move(deleted);
    p.skippedItemCount = skipped;
    return p;
}

inline GoogleCalendarListEntryDTO listEntry(const QString &id, const QString &summary, bool selected = true,
                                            std::optional<QString> timeZone = QStringLiteral("Asia/Tokyo"))
{
    GoogleCalendarListEntryDTO entry;
    entry.id = id;
    entry.summary = summary;
    entry.selected = selected;
    // A fixed colour lets tests compare it verbatim.
    entry.backgroundColor = QStringLiteral("#a1b2c3");
    entry.timeZone = std::move(timeZone);
    return entry;
}

inline Account googleAccount(const QUuid &id, const QString &subject)
{
    // A work account from Fixtures, tied to a Google identity by its subject.
    Account account = Fixtures::account(id, AccountKind::work);
    account.googleSubject = subject;
    return account;
}

inline CalendarSource googleCalendar(const QUuid &id, const QUuid &accountID, const QString &googleID)
{
    // Built by Fixtures::calendar with its flag false, then linked to the Google calendar through
    // googleID.
    CalendarSource calendar = Fixtures::calendar(id, accountID, false);
    calendar.googleCalendarID = googleID;
    return calendar;
}

inline CalendarEvent storedEvent(const QUuid &id, const QUuid &calendarID, std::optional<QString> googleID)
{
    CalendarEvent event;
    event.id = id;
    // groupID equals id, so the event forms a group of its own.
    event.groupID = id;
    event.calendarID = calendarID;
    event.title = QStringLiteral("stored");
    // The end lies 1'800 past the start.
    event.start = Date(736'000'000);
    event.end = Date(736'001'800);
    // Passing std::nullopt gives a stored event with no Google link.
    event.googleEventID = std::move(googleID);
    return event;
}

inline QList<QUuid> ids(const QList<CalendarEvent> &events)
{
    // Keeps the input order, so tests can compare orderings as well as membership.
    QList<QUuid> out;
    for (const CalendarEvent &event : events)
        out.append(event.id);
    return out;
}

} // namespace GoogleSyncTestData
