/*
 * Builds the snapshot to store from a sent snapshot and the stored one in three passes: accounts,
 * then calendars limited to the merged accounts, then events limited to the merged calendars. Sync
 * states come only from the stored snapshot and are kept for merged calendars. Each pass first
 * walks the sent list. A record whose stored copy is a Google record takes the stored copy with
 * the sent app-owned fields. A sent record that is not Google, or whose stored copy is not Google,
 * is kept. A sent Google record with no stored copy is dropped. Stored Google records missing from
 * the sent list are then appended.
 */
#include "Services/GoogleProviderState.h"

#include "Services/GoogleMutationRules.h"

#include <QHash>
#include <QSet>

namespace {

// Absent and whitespace-only values both count as blank.
bool isNonBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

template <typename T>
QHash<QUuid, const T *> indexByID(const QList<T> &records)
{
    QHash<QUuid, const T *> index;
    index.reserve(records.size());
    // Only the first record with an id enters the table. The pointers stay valid only while the
    // list is not changed, which holds for every list indexed here.
    for (const T &record : records)
        if (!index.contains(record.id))
            index.insert(record.id, &record);
    return index;
}

} // namespace

namespace GoogleProviderState {

AppSnapshot preservingProviderState(const AppSnapshot &sent, const AppSnapshot &stored)
{
    AppSnapshot result;
    result.version = sent.version;
    result.tags = sent.tags;
    result.preferences = sent.preferences;

    // Accounts.
    const QHash<QUuid, const Account *> storedAccounts = indexByID(stored.accounts);
    // A sent account counts as Google when it has a subject or when any sent calendar with a
    // Google id names it. Such an account with no stored copy is skipped below, so a save cannot
    // introduce one.
    QSet<QUuid> providerAccountIDs;
    for (const Account &account : sent.accounts)
        if (isNonBlank(account.googleSubject))
            providerAccountIDs.insert(account.id);
    for (const CalendarSource &calendar : sent.calendars)
        if (calendar.accountID && isNonBlank(calendar.googleCalendarID))
            providerAccountIDs.insert(*calendar.accountID);

    QSet<QUuid> accountIDs;
    result.accounts.reserve(sent.accounts.size());
    for (const Account &account : sent.accounts) {
        if (accountIDs.contains(account.id))
            continue;
        const Account *storedCopy = storedAccounts.value(account.id);
        if (storedCopy && isNonBlank(storedCopy->googleSubject)) {
            Account merged = *storedCopy;
            merged.kind = account.kind;
            merged.colorHex = account.colorHex;
            result.accounts.append(std::move(merged));
        } else if (storedCopy || !providerAccountIDs.contains(account.id)) {
            result.accounts.append(account);
        } else {
            continue;
        }
        accountIDs.insert(account.id);
    }
    for (const Account &account : stored.accounts) {
        if (isNonBlank(account.googleSubject) && !accountIDs.contains(account.id)) {
            result.accounts.append(account);
            accountIDs.insert(account.id);
        }
    }

    // Calendars.
    const QHash<QUuid, const CalendarSource *> storedCalendars = indexByID(stored.calendars);
    QSet<QUuid> calendarIDs;
    result.calendars.reserve(sent.calendars.size());
    for (const CalendarSource &calendar : sent.calendars) {
        // Calendars of accounts dropped above are skipped; calendars without an account id always
        // pass this check.
        if ((calendar.accountID && !accountIDs.contains(*calendar.accountID)) || calendarIDs.contains(calendar.id))
            continue;
        const CalendarSource *storedCopy = storedCalendars.value(calendar.id);
        if (storedCopy && isNonBlank(storedCopy->googleCalendarID)) {
            CalendarSource merged = *storedCopy;
            merged.isVisible = calendar.isVisible;
            merged.receivesBusyBlocks = calendar.receivesBusyBlocks;
            result.calendars.append(std::move(merged));
        } else if (storedCopy || !isNonBlank(calendar.googleCalendarID)) {
            result.calendars.append(calendar);
        } else {
            continue;
        }
        calendarIDs.insert(calendar.id);
    }
    for (const CalendarSource &calendar : stored.calendars) {
        // A stored Google calendar comes back only if it names an account that survived the merge.
        if (calendar.accountID && accountIDs.contains(*calendar.accountID) && isNonBlank(calendar.googleCalendarID)
            && !calendarIDs.contains(calendar.id)) {
            result.calendars.append(calendar);
            calendarIDs.insert(calendar.id);
        }
    }

    // Events, against the merged calendars (the first of a repeated id counts).
    const QHash<QUuid, const CalendarSource *> mergedCalendars = indexByID(result.calendars);
    const auto isGoogleCalendar = [&](const QUuid &calendarID) {
        const CalendarSource *calendar = mergedCalendars.value(calendarID);
        return calendar && isNonBlank(calendar->googleCalendarID);
    };
    const QHash<QUuid, const CalendarEvent *> storedEvents = indexByID(stored.events);
    QSet<QUuid> eventIDs;
    eventIDs.reserve(sent.events.size());
    result.events.reserve(sent.events.size());
    for (const CalendarEvent &event : sent.events) {
        // Events of calendars not in the merged list are dropped, local events included.
        if (!mergedCalendars.contains(event.calendarID) || eventIDs.contains(event.id))
            continue;
        const CalendarEvent *storedCopy = storedEvents.value(event.id);
        if (storedCopy && isNonBlank(storedCopy->googleEventID)) {
            CalendarEvent merged = *storedCopy;
            // The stored event keeps its Google content; only the fields GoogleMutationRules
            // treats as app-owned come from the sent event.
            GoogleMutationRules::copyAppOwnedFields(event, merged);
            result.events.append(std::move(merged));
        } else if (storedCopy || !isGoogleCalendar(event.calendarID)) {
            result.events.append(event);
        } else {
            continue;
        }
        eventIDs.insert(event.id);
    }
    for (const CalendarEvent &event : stored.events) {
        // A stored Google event returns only while its calendar is merged and still carries a
        // Google id.
        if (isGoogleCalendar(event.calendarID) && isNonBlank(event.googleEventID) && !eventIDs.contains(event.id)) {
            result.events.append(event);
            eventIDs.insert(event.id);
        }
    }

    // Sent sync states are ignored; stored ones keep their order, repeated calendar ids included.
    for (const GoogleCalendarSyncState &state : stored.googleSyncStates)
        if (mergedCalendars.contains(state.calendarID))
            result.googleSyncStates.append(state);
    return result;
}

} // namespace GoogleProviderState
