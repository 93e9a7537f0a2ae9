#include "Services/GoogleSyncEngine.h"

#include "Google/GoogleCalendarDTO.h"
#include "Google/GoogleCalendarMapper.h"
#include "Google/GoogleCalendarPages.h"
#include "Google/GoogleCredential.h"
#include "Services/GoogleSyncIdentity.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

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

bool hasProperty(const GoogleEventDTO &record, const QString &key)
{
    return record.extendedProperties && record.extendedProperties->privateProperties
        && record.extendedProperties->privateProperties->contains(key);
}

// What only this program knows about an event survives Google's copy of it, unless the copy
// carries the app's own property for that field.
void preserveAppOwnedEventState(const CalendarEvent &stored, const GoogleEventDTO &record, CalendarEvent &mapped)
{
    const GoogleCalendarMapper::PropertyKeys &keys = GoogleCalendarMapper::propertyKeys();
    mapped.kind = stored.kind;
    mapped.isCompleted = stored.isCompleted;
    if (!mapped.tagID)
        mapped.tagID = stored.tagID;
    if (!hasProperty(record, keys.groupID))
        mapped.groupID = stored.groupID;
    if (!hasProperty(record, keys.parentEventID))
        mapped.sourceEventID = stored.sourceEventID;
    if (!hasProperty(record, keys.generatedBusyBlock))
        mapped.isGeneratedBusyBlock = stored.isGeneratedBusyBlock;
}

// A Google event key: the identifier trimmed, empty when absent or blank. The merge keys its
// tables by views into the pages and the event list; a text that an update would release stays
// alive as long as a table can read it.
QStringView keyOf(const std::optional<QString> &googleID)
{
    return googleID ? QStringView(*googleID).trimmed() : QStringView();
}

// One Google event key of the calendar being merged: where its stored event stands in the event
// list (the first of a repeated key) and where its latest delivery stands; -1 for none.
struct KeySlot {
    qsizetype stored = -1;
    qsizetype incoming = -1;
};

// One mapped delivery set aside: its key, where it lands in the event list as long as nothing is
// removed (-1: appended), and whether a later delivery of its key replaced it.
struct Arrival {
    QStringView key;
    qsizetype target = -1;
    bool superseded = false;
};

// The delivered events of one listing, identified and mapped, in delivery order. A key delivered
// again supersedes its earlier delivery: each key counts once, at the place and with the content
// of its last delivery.
//
// Without removals to come, deliveries go straight into the event list: updates over their stored
// events, new keys appended, where an appended one that a later delivery supersedes is left out
// afterwards. Otherwise they are set aside (events, arrivals) until the removals are done.
struct IncomingEvents {
    QList<CalendarEvent> events;
    QList<Arrival> arrivals;
    qsizetype appendedFrom = 0;
    QList<bool> appendedSuperseded;
    qint64 skipped = 0;
    QList<QStringView> deletions;
};

// Every id the calendar uses, so that a new event never takes one that is in use. Gathered when
// the first new event asks: a listing of changes to known events needs none.
class CalendarIDs {
public:
    CalendarIDs(const QList<CalendarEvent> &events, const QList<qsizetype> &rows, qsizetype room)
        : m_events(events), m_rows(rows), m_room(room)
    {
    }
    bool contains(const QUuid &id)
    {
        gather();
        return m_ids.contains(id);
    }
    void insert(const QUuid &id)
    {
        gather();
        m_ids.insert(id);
    }

private:
    void gather()
    {
        if (m_gathered)
            return;
        m_gathered = true;
        m_ids.reserve(m_room);
        for (const qsizetype row : m_rows)
            m_ids.insert(m_events.at(row).id);
    }

    const QList<CalendarEvent> &m_events;
    const QList<qsizetype> &m_rows;
    qsizetype m_room;
    bool m_gathered = false;
    QSet<QUuid> m_ids;
};

qsizetype deliveredCount(const QList<GoogleEventPage> &pages)
{
    qsizetype delivered = 0;
    for (const GoogleEventPage &page : pages)
        delivered += page.events.size();
    return delivered;
}

IncomingEvents identifiedEvents(const QList<GoogleEventPage> &pages, const CalendarSource &calendar,
                                const QTimeZone &calendarTimeZone, QList<CalendarEvent> &events, bool updatesInPlace)
{
    // Reads go through a const view: the list is copied (when shared) only once something is written.
    const QList<CalendarEvent> &stored = events;
    const qsizetype delivered = deliveredCount(pages);

    // The calendar's stored events; each keyed one enters the table under its key (the first of a
    // repeated key wins). Texts of stored keys that updates replace are kept for the table.
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored.at(i).calendarID == calendar.id)
            rows.append(i);
    QList<QString> replacedKeys;
    QHash<QStringView, KeySlot> keys;
    keys.reserve(rows.size() + delivered);
    for (const qsizetype row : std::as_const(rows)) {
        const QStringView key = keyOf(stored.at(row).googleEventID);
        if (!key.isEmpty()) {
            KeySlot &slot = keys[key];
            if (slot.stored < 0)
                slot.stored = row;
        }
    }
    CalendarIDs takenIDs(stored, rows, rows.size() + delivered);
    const auto isTaken = [&](const QUuid &id) { return takenIDs.contains(id); };

    IncomingEvents incoming;
    incoming.appendedFrom = stored.size();
    if (!updatesInPlace) {
        incoming.events.reserve(delivered);
        incoming.arrivals.reserve(delivered);
    }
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
            const QStringView key = keyOf(record.id);
            if (key.isEmpty()) {
                ++incoming.skipped;
                continue;
            }
            KeySlot &slot = keys[key];
            // The event this delivery updates: its latest delivery in this listing, else the stored one.
            const CalendarEvent *existing = nullptr;
            if (slot.incoming >= 0)
                existing = updatesInPlace ? &stored.at(slot.incoming) : &incoming.events.at(slot.incoming);
            else if (slot.stored >= 0)
                existing = &stored.at(slot.stored);
            const QUuid localID = existing ? existing->id
                                           : GoogleSyncIdentity::stableIdentifier(calendar.id, key, isTaken);
            std::optional<CalendarEvent> mapped = GoogleCalendarMapper::event(record, localID, calendar.id, zone);
            if (!mapped) {
                ++incoming.skipped;
                continue;
            }
            if (existing)
                preserveAppOwnedEventState(*existing, record, *mapped);
            else
                takenIDs.insert(localID);

            if (updatesInPlace && slot.stored >= 0) {
                CalendarEvent &target = events[slot.stored];
                if (slot.incoming < 0 && target.googleEventID)
                    replacedKeys.append(std::move(*target.googleEventID));
                target = std::move(*mapped);
                slot.incoming = slot.stored;
            } else if (updatesInPlace) {
                if (slot.incoming >= 0)
                    incoming.appendedSuperseded[slot.incoming - incoming.appendedFrom] = true;
                slot.incoming = events.size();
                events.append(std::move(*mapped));
                incoming.appendedSuperseded.append(false);
            } else {
                if (slot.incoming >= 0)
                    incoming.arrivals[slot.incoming].superseded = true;
                slot.incoming = incoming.events.size();
                incoming.events.append(std::move(*mapped));
                incoming.arrivals.append({key, slot.stored, false});
            }
        }
        for (const QString &deleted : page.deletedEventIDs)
            if (const QStringView key = QStringView(deleted).trimmed(); !key.isEmpty())
                incoming.deletions.append(key);
    }
    return incoming;
}

// Leaves out the appended events that a later delivery of their key superseded, keeping the order.
void dropSupersededAppends(const IncomingEvents &incoming, QList<CalendarEvent> &events)
{
    if (!incoming.appendedSuperseded.contains(true))
        return;
    qsizetype kept = incoming.appendedFrom;
    for (qsizetype i = incoming.appendedFrom; i < events.size(); ++i) {
        if (incoming.appendedSuperseded.at(i - incoming.appendedFrom))
            continue;
        if (kept != i)
            events[kept] = std::move(events[i]);
        ++kept;
    }
    events.resize(kept);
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

    // An incremental listing without deletions removes nothing: its deliveries can go straight to
    // their places.
    const bool removesNothing = mode == GoogleSyncMode::incremental
        && std::none_of(pages.cbegin(), pages.cend(), [](const GoogleEventPage &page) {
               return std::any_of(page.deletedEventIDs.cbegin(), page.deletedEventIDs.cend(),
                                  [](const QString &id) { return !QStringView(id).trimmed().isEmpty(); });
           });
    QList<CalendarEvent> &events = snapshot.events;
    // A list still shared with the caller's copy is copied at the first write; that one copy gets
    // room for the new events, or the first append would move every event into a larger block.
    if (const qsizetype delivered = deliveredCount(pages); delivered > 0 && !events.isDetached())
        events.reserve(events.size() + delivered);
    IncomingEvents incoming = identifiedEvents(pages, calendar, calendarTimeZone, events, removesNothing);
    if (removesNothing)
        dropSupersededAppends(incoming, events);

    // Removals keep the order of what stays; only this calendar's events are looked at.
    const bool removesAllListed = mode == GoogleSyncMode::full && incoming.skipped == 0;
    bool removed = false;
    if (removesAllListed || (mode == GoogleSyncMode::incremental && !incoming.deletions.isEmpty())) {
        const QSet<QStringView> deletions(incoming.deletions.cbegin(), incoming.deletions.cend());
        removed = events.removeIf([&](const CalendarEvent &event) {
            if (event.calendarID != calendar.id || !event.googleEventID)
                return false;
            if (removesAllListed)
                return !keyOf(event.googleEventID).isEmpty();
            return deletions.contains(*event.googleEventID);
        }) > 0;
    }

    // After removals, each arrival lands where its key's first remaining event stands; after
    // removing every keyed event of the calendar there is none. The places are all found before
    // the first event is written, which may release a text the table reads.
    if (removed) {
        QHash<QStringView, qsizetype> positions;
        if (!removesAllListed) {
            for (qsizetype i = 0; i < events.size(); ++i) {
                const CalendarEvent &event = std::as_const(events).at(i);
                if (event.calendarID != calendar.id)
                    continue;
                if (const QStringView key = keyOf(event.googleEventID); !key.isEmpty() && !positions.contains(key))
                    positions.insert(key, i);
            }
        }
        for (Arrival &arrival : incoming.arrivals)
            arrival.target = positions.value(arrival.key, -1);
    }

    for (qsizetype i = 0; i < incoming.events.size(); ++i) {
        const Arrival &arrival = incoming.arrivals.at(i);
        if (arrival.superseded)
            continue;
        if (arrival.target >= 0)
            events[arrival.target] = std::move(incoming.events[i]);
        else
            events.append(std::move(incoming.events[i]));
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
