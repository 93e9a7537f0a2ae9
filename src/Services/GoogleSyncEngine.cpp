#include "Services/GoogleSyncEngine.h"

#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/GoogleCalendarPages.h"
#include "Google/GoogleCredential.h"
#include "Services/GoogleSyncIdentity.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

using GoogleSyncIdentity::nonempty;

QString GoogleSyncEngineError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::incompletePagination:
        return QStringLiteral("The Google Calendar listing ended before its last page.");
    case Kind::missingSyncToken:
        return QStringLiteral("The Google Calendar listing ended without a sync token.");
    }
    return {};
}

GoogleAccountPresentation GoogleAccountPresentation::forEmail(const QString &email)
{
    // The part after the last "@" (all of it without one; nothing after a trailing one).
    const QString domain = email.mid(email.lastIndexOf(QLatin1Char('@')) + 1).toLower();
    if (domain == QLatin1String("gmail.com"))
        return {AccountKind::personal, QString::fromLatin1(GoogleSyncEngine::kPersonalAccountColor)};
    return {AccountKind::work, QString::fromLatin1(GoogleSyncEngine::kWorkAccountColor)};
}

namespace {

// "#" and six hexadecimal digits, upper-cased; anything else is Google's default blue.
QString normalizedColor(const std::optional<QString> &backgroundColor)
{
    const QString color = backgroundColor.value_or(QString()).trimmed();
    bool valid = color.size() == 7 && color.front() == QLatin1Char('#');
    for (qsizetype i = 1; valid && i < color.size(); ++i) {
        const char16_t c = color[i].unicode();
        valid = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    return valid ? color.toUpper() : QString::fromLatin1(GoogleSyncEngine::kDefaultCalendarColor);
}

void setSyncState(const GoogleCalendarSyncState &state, AppSnapshot &snapshot)
{
    for (GoogleCalendarSyncState &existing : snapshot.googleSyncStates) {
        if (existing.calendarID == state.calendarID) {
            existing = state;
            return;
        }
    }
    snapshot.googleSyncStates.append(state);
}

bool hasProperty(const GoogleEventDTO &record, const char *key)
{
    return record.extendedProperties && record.extendedProperties->privateProperties
        && record.extendedProperties->privateProperties->contains(QLatin1String(key));
}

// What only this program knows about an event survives Google's copy of it, unless the copy
// carries the app's own property for that field.
void preserveAppOwnedEventState(const CalendarEvent &stored, const GoogleEventDTO &record, CalendarEvent &mapped)
{
    mapped.kind = stored.kind;
    mapped.isCompleted = stored.isCompleted;
    if (!mapped.tagID)
        mapped.tagID = stored.tagID;
    if (!hasProperty(record, GoogleCalendarMapper::kGroupIDProperty))
        mapped.groupID = stored.groupID;
    if (!hasProperty(record, GoogleCalendarMapper::kParentEventIDProperty))
        mapped.sourceEventID = stored.sourceEventID;
    if (!hasProperty(record, GoogleCalendarMapper::kGeneratedBusyBlockProperty))
        mapped.isGeneratedBusyBlock = stored.isGeneratedBusyBlock;
}

// One Google event key of the calendar being merged: where its stored event stands in the event
// list (the first of a repeated key) and where its latest delivery stands among the incoming
// events; -1 for none.
struct KeySlot {
    qsizetype stored = -1;
    qsizetype incoming = -1;
};

struct CalendarIndex {
    QHash<QString, KeySlot> keys;
    // Every id the calendar uses, so that a new event never takes one that is in use.
    QSet<QUuid> takenIDs;
};

// Enters where the calendar's keyed events stand; collects the calendar's ids when asked.
void indexCalendar(const QList<CalendarEvent> &events, const QUuid &calendarID, CalendarIndex &index, bool collectsIDs)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        const CalendarEvent &event = events.at(i);
        if (event.calendarID != calendarID)
            continue;
        if (collectsIDs)
            index.takenIDs.insert(event.id);
        if (const std::optional<QString> key = nonempty(event.googleEventID)) {
            KeySlot &slot = index.keys[*key];
            if (slot.stored < 0)
                slot.stored = i;
        }
    }
}

// The delivered events of one listing, identified and mapped, in delivery order, each with its
// key. A key delivered again supersedes its earlier delivery: each key counts once, at the place
// and with the content of its last delivery.
struct IncomingEvents {
    QList<CalendarEvent> events;
    QList<QString> keys;
    QList<bool> superseded;
    qint64 skipped = 0;
    QList<QString> deletions;
};

IncomingEvents identifiedEvents(const QList<GoogleEventPage> &pages, const CalendarSource &calendar,
                                const QTimeZone &calendarTimeZone, const QList<CalendarEvent> &stored,
                                CalendarIndex &index)
{
    IncomingEvents incoming;
    qsizetype delivered = 0;
    for (const GoogleEventPage &page : pages)
        delivered += page.events.size();
    incoming.events.reserve(delivered);
    incoming.keys.reserve(delivered);
    incoming.superseded.reserve(delivered);
    index.keys.reserve(index.keys.size() + delivered);
    index.takenIDs.reserve(index.takenIDs.size() + delivered);
    QHash<QString, QTimeZone> zones;

    for (const GoogleEventPage &page : pages) {
        incoming.skipped += page.skippedItemCount;
        QTimeZone zone = calendarTimeZone;
        if (page.timeZone) {
            auto known = zones.constFind(*page.timeZone);
            if (known == zones.cend())
                known = zones.insert(*page.timeZone, QTimeZone(page.timeZone->toUtf8()));
            if (known->isValid())
                zone = *known;
        }
        for (const GoogleEventDTO &record : page.events) {
            const std::optional<QString> key = nonempty(record.id);
            if (!key) {
                ++incoming.skipped;
                continue;
            }
            KeySlot &slot = index.keys[*key];
            // The event this delivery updates: one merged earlier in this listing, else the stored one.
            const CalendarEvent *existing = nullptr;
            if (slot.incoming >= 0)
                existing = &incoming.events.at(slot.incoming);
            else if (slot.stored >= 0)
                existing = &stored.at(slot.stored);
            QUuid localID;
            if (existing) {
                localID = existing->id;
            } else {
                localID = GoogleSyncIdentity::stableIdentifier(
                    calendar.id, *key, [&](const QUuid &id) { return index.takenIDs.contains(id); });
            }
            std::optional<CalendarEvent> mapped = GoogleCalendarMapper::event(record, localID, calendar.id, zone);
            if (!mapped) {
                ++incoming.skipped;
                continue;
            }
            if (existing)
                preserveAppOwnedEventState(*existing, record, *mapped);
            else
                index.takenIDs.insert(localID);
            if (slot.incoming >= 0)
                incoming.superseded[slot.incoming] = true;
            slot.incoming = incoming.events.size();
            incoming.events.append(std::move(*mapped));
            incoming.keys.append(*key);
            incoming.superseded.append(false);
        }
        for (const QString &deleted : page.deletedEventIDs)
            if (const std::optional<QString> key = nonempty(deleted))
                incoming.deletions.append(*key);
    }
    return incoming;
}

} // namespace

namespace GoogleSyncEngine {

GoogleSyncMergeResult upsertingAccount(const GoogleIdentity &identity, AppSnapshot snapshot)
{
    const GoogleAccountPresentation presentation = GoogleAccountPresentation::forEmail(identity.email);
    const std::optional<QString> name = nonempty(identity.name);
    for (Account &account : snapshot.accounts) {
        if (!account.googleSubject || *account.googleSubject != identity.subject)
            continue;
        if (name)
            account.name = *name;
        account.email = identity.email;
        account.isConnected = true;
        if (account.colorHex.compare(QLatin1String(kDefaultCalendarColor), Qt::CaseInsensitive) == 0) {
            account.kind = presentation.kind;
            account.colorHex = presentation.colorHex;
        }
        return {std::move(snapshot), {}};
    }

    QSet<QUuid> taken;
    for (const Account &account : std::as_const(snapshot.accounts))
        taken.insert(account.id);
    Account account;
    account.id = GoogleSyncIdentity::stableIdentifier(kAccountNamespace, identity.subject,
                                                      [&](const QUuid &id) { return taken.contains(id); });
    account.name = name.value_or(identity.email);
    account.email = identity.email;
    account.kind = presentation.kind;
    account.colorHex = presentation.colorHex;
    account.isConnected = true;
    account.googleSubject = identity.subject;
    snapshot.accounts.append(std::move(account));
    return {std::move(snapshot), {}};
}

GoogleSyncMergeResult mergingCalendars(const QList<GoogleCalendarListEntryDTO> &entries, const QUuid &accountID,
                                       qint64 skippedItemCount, AppSnapshot snapshot)
{
    QHash<QString, qsizetype> positions;
    QSet<QUuid> takenIDs;
    for (qsizetype i = 0; i < snapshot.calendars.size(); ++i) {
        const CalendarSource &calendar = snapshot.calendars[i];
        takenIDs.insert(calendar.id);
        if (calendar.accountID == accountID && calendar.googleCalendarID && !positions.contains(*calendar.googleCalendarID))
            positions.insert(*calendar.googleCalendarID, i);
    }

    qint64 skipped = skippedItemCount;
    for (const GoogleCalendarListEntryDTO &entry : entries) {
        const std::optional<QString> googleID = nonempty(entry.id);
        if (!googleID) {
            ++skipped;
            continue;
        }
        CalendarSource calendar;
        calendar.accountID = accountID;
        if (const std::optional<QString> own = nonempty(entry.summaryOverride))
            calendar.name = *own;
        else
            calendar.name = nonempty(entry.summary).value_or(*googleID);
        calendar.colorHex = normalizedColor(entry.backgroundColor);
        calendar.isVisible = entry.selected.value_or(false);
        calendar.receivesBusyBlocks = false;
        calendar.googleCalendarID = *googleID;
        calendar.googleTimeZoneIdentifier = GoogleCalendarMapper::normalizedTimeZoneIdentifier(entry.timeZone);

        if (const auto existing = positions.constFind(*googleID); existing != positions.cend()) {
            const CalendarSource &stored = snapshot.calendars[*existing];
            calendar.id = stored.id;
            calendar.isVisible = stored.isVisible;
            calendar.receivesBusyBlocks = stored.receivesBusyBlocks;
            if (!calendar.googleTimeZoneIdentifier)
                calendar.googleTimeZoneIdentifier = stored.googleTimeZoneIdentifier;
            snapshot.calendars[*existing] = std::move(calendar);
        } else {
            calendar.id = GoogleSyncIdentity::stableIdentifier(accountID, *googleID,
                                                               [&](const QUuid &id) { return takenIDs.contains(id); });
            takenIDs.insert(calendar.id);
            positions.insert(*googleID, snapshot.calendars.size());
            snapshot.calendars.append(std::move(calendar));
        }
    }

    QList<GoogleSyncWarning> warnings;
    if (skipped > 0)
        warnings.append(GoogleSyncWarning::skippedCalendars(accountID, skipped));
    return {std::move(snapshot), std::move(warnings)};
}

GoogleSyncMergeResult mergingEventPages(const QList<GoogleEventPage> &pages, const CalendarSource &calendar,
                                        const QTimeZone &calendarTimeZone, GoogleSyncMode mode, Date completedAt,
                                        AppSnapshot snapshot)
{
    checkListing(pages);
    const QString syncToken = nonempty(pages.last().nextSyncToken).value_or(QString());

    // Read through a const view: the list is copied only once something is written to it.
    const QList<CalendarEvent> &stored = snapshot.events;
    CalendarIndex index;
    indexCalendar(stored, calendar.id, index, true);
    IncomingEvents incoming = identifiedEvents(pages, calendar, calendarTimeZone, stored, index);

    // Removals keep the order of what stays; only this calendar's events are looked at.
    QList<CalendarEvent> &events = snapshot.events;
    const bool removesAllListed = mode == GoogleSyncMode::full && incoming.skipped == 0;
    if (removesAllListed || (mode == GoogleSyncMode::incremental && !incoming.deletions.isEmpty())) {
        const QSet<QString> deletions(incoming.deletions.cbegin(), incoming.deletions.cend());
        const qsizetype before = events.size();
        events.removeIf([&](const CalendarEvent &event) {
            if (event.calendarID != calendar.id || !event.googleEventID)
                return false;
            if (removesAllListed)
                return !event.googleEventID->trimmed().isEmpty();
            return deletions.contains(*event.googleEventID);
        });
        if (events.size() != before) {
            for (KeySlot &slot : index.keys)
                slot.stored = -1;
            indexCalendar(events, calendar.id, index, false);
        }
    }

    for (qsizetype i = 0; i < incoming.events.size(); ++i) {
        if (incoming.superseded.at(i))
            continue;
        KeySlot &slot = index.keys[incoming.keys.at(i)];
        if (slot.stored >= 0) {
            events[slot.stored] = std::move(incoming.events[i]);
        } else {
            slot.stored = events.size();
            events.append(std::move(incoming.events[i]));
        }
    }

    if (mode == GoogleSyncMode::full && incoming.skipped > 0)
        setSyncState({calendar.id, std::nullopt, std::nullopt}, snapshot);
    else
        setSyncState({calendar.id, syncToken, completedAt}, snapshot);

    QList<GoogleSyncWarning> warnings;
    if (incoming.skipped > 0)
        warnings.append(GoogleSyncWarning::skippedEvents(calendar.id, incoming.skipped));
    return {std::move(snapshot), std::move(warnings)};
}

void checkListing(const QList<GoogleEventPage> &pages)
{
    using Kind = GoogleSyncEngineError::Kind;
    if (pages.isEmpty() || pages.last().nextPageToken)
        throw GoogleSyncEngineError(Kind::incompletePagination);
    for (qsizetype i = 0; i + 1 < pages.size(); ++i)
        if (!pages[i].nextPageToken)
            throw GoogleSyncEngineError(Kind::incompletePagination);
    if (!nonempty(pages.last().nextSyncToken))
        throw GoogleSyncEngineError(Kind::missingSyncToken);
}

AppSnapshot clearingSyncToken(const QUuid &calendarID, AppSnapshot snapshot)
{
    setSyncState({calendarID, std::nullopt, std::nullopt}, snapshot);
    return snapshot;
}

QList<GoogleCalendarListEntryDTO> uniqueSelectedEntries(const QList<GoogleCalendarListEntryDTO> &entries)
{
    QList<GoogleCalendarListEntryDTO> selected;
    QHash<QString, qsizetype> positions;
    for (const GoogleCalendarListEntryDTO &entry : entries) {
        if (!entry.selected.value_or(false))
            continue;
        const std::optional<QString> id = nonempty(entry.id);
        if (!id)
            continue;
        if (const auto position = positions.constFind(*id); position != positions.cend()) {
            selected[*position] = entry;
        } else {
            positions.insert(*id, selected.size());
            selected.append(entry);
        }
    }
    return selected;
}

} // namespace GoogleSyncEngine
