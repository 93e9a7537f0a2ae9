/*
 * Pure calendar logic for meeting notes: it filters links, builds occurrence keys and selects the
 * meetings due to open. due builds in stages. It indexes accounts by id, maps visible calendars to
 * their connected account, and filters events by kind, time window, link, calendar and the owner's
 * reply. Then it sorts the survivors and keeps one event per occurrence key not already presented.
 */
#include "Models/MeetingSchedule.h"

#include "Models/Account.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Support/DecimalText.h"
#include "Support/UuidText.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace MeetingSchedule {

std::optional<QUrl> safeURL(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    // The scheme is compared lower-cased, so "HTTPS" passes. A link without a host is refused.
    if (url->scheme().toLower() != QLatin1String("https") || url->host().isEmpty())
        return std::nullopt;
    // Any user part, even an empty one ("https://@host"), is refused.
    if (!url->userName().isEmpty() || !url->password().isEmpty() || url->authority().contains(u'@'))
        return std::nullopt;
    return url;
}

QString key(const CalendarEvent &event)
{
    // The built-in calendar keys by event id alone, which is what MeetingRecord::isStandalone
    // compares against.
    if (event.calendarID == CalendarSource::sorvel().id)
        return UuidText::upper(event.id);
    const QString base
        = event.externalUID && !event.externalUID->isEmpty() ? *event.externalUID : UuidText::upper(event.groupID);
    // Occurrences that share a uid or group differ by their start. For example, a start of
    // 1700000000 s gives "uid|1700000000.0".
    return base + u'|' + DecimalText::shortestPlain(event.start.timeIntervalSince1970());
}

QList<CalendarEvent> due(const QList<CalendarEvent> &events, const QList<CalendarSource> &calendars,
    const QList<Account> &accounts, Date now, const QSet<QString> &presented)
{
    QHash<QUuid, const Account *> accountsByID;
    for (const Account &account : accounts)
        if (!accountsByID.contains(account.id))
            accountsByID.insert(account.id, &account);
    // Eligible calendars and the account each belongs to; the first of a repeated id wins.
    QHash<QUuid, const Account *> eligible;
    QSet<QUuid> seenCalendars;
    for (const CalendarSource &calendar : calendars) {
        if (seenCalendars.contains(calendar.id))
            continue;
        seenCalendars.insert(calendar.id);
        // A calendar is marked seen before the checks, so a later entry with the same id cannot
        // make a hidden or unlinked calendar eligible.
        if (!calendar.isVisible || !calendar.accountID)
            continue;
        const Account *account = accountsByID.value(*calendar.accountID);
        if (account && account->isConnected)
            eligible.insert(calendar.id, account);
    }

    // Every test but the key's is independent of the order, so only the survivors are sorted.
    struct Candidate {
        const CalendarEvent *event;
        QByteArray idText;
    };
    std::vector<Candidate> candidates;
    for (const CalendarEvent &event : events) {
        if (event.kind != EventKind::event || event.isAllDay || event.isGeneratedBusyBlock)
            continue;
        // For example, with a start of 10:00:00, a now of 10:02:00 passes and 10:02:01 is
        // excluded. An end at or before now also excludes the event.
        if (!(event.start <= now && now < event.end && now.timeIntervalSince(event.start) <= kDueWindow))
            continue;
        if (!safeURL(event.meetURL))
            continue;
        const Account *account = eligible.value(event.calendarID);
        if (!account)
            continue;
        // Only a guest whose email matches the account's, ignoring case, counts as the owner.
        const bool declinedByOwner = std::any_of(event.guests.cbegin(), event.guests.cend(), [account](const Guest &g) {
            return g.status == GuestStatus::declined && g.email.compare(account->email, Qt::CaseInsensitive) == 0;
        });
        if (declinedByOwner)
            continue;
        // The id text is computed once per survivor, so the sort does not reformat UUIDs.
        candidates.push_back({&event, UuidText::upperUtf8(event.id)});
    }
    // Ties on both start and id text keep the input order, because the sort is stable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.event->start != b.event->start)
            return a.event->start < b.event->start;
        return a.idText < b.idText;
    });

    // Seeding with presented drops occurrences already opened. Of several events sharing a key,
    // the first in sorted order is kept.
    QSet<QString> seen = presented;
    QList<CalendarEvent> result;
    for (const Candidate &candidate : candidates) {
        const QString occurrence = key(*candidate.event);
        if (seen.contains(occurrence))
            continue;
        seen.insert(occurrence);
        result.append(*candidate.event);
    }
    return result;
}

} // namespace MeetingSchedule
