/*
 * Builds the event editor's availability summary, looks up one account's answer, validates a
 * draft, and derives an availability assessment from a snapshot. assessment() finds the accounts
 * that own asked calendars, marks those with an asked busy calendar as unavailable, and lists them
 * in the snapshot's account order. summary() turns that list into counts whose wording depends on
 * the scope. validationMessage() normalises the draft, returns the draft's own error first, and
 * only then checks guest addresses for Google destinations.
 */
#include "Stores/EventEditorState.h"

#include "Models/AppSnapshot.h"

#include <algorithm>

QString EventAvailabilityAssessment::summary() const
{
    const qsizetype total = accounts.size();
    // With no entries it returns a fixed message without counts, before any counting.
    if (total == 0)
        return QStringLiteral("作成先カレンダーを選択してください");
    // Example: three accounts with two available gives the "2 / 3" form; with all three available
    // only the total appears.
    const qsizetype available
        = std::count_if(accounts.cbegin(), accounts.cend(), [](const AccountAvailability &a) { return a.isAvailable; });
    const QString n = QString::number(total);
    const QString a = QString::number(available);
    // The scope changes only the wording; the counts are the same in both branches.
    if (scope == EventAvailabilityScope::allConnectedAccounts) {
        if (available == total)
            return n + QStringLiteral("つのアカウントすべてで空き時間です");
        return a + QStringLiteral(" / ") + n + QStringLiteral("つのアカウントで空き時間です");
    }
    if (available == total)
        return QStringLiteral("選択した") + n + QStringLiteral("つのアカウントで空き時間です");
    return QStringLiteral("選択した") + a + QStringLiteral(" / ") + n + QStringLiteral("つのアカウントで空き時間です");
}

std::optional<bool> EventAvailabilityAssessment::isAccountAvailable(const QUuid &accountID) const
{
    // The first entry with the id decides. Nothing means the account was not asked, which is
    // distinct from false (busy).
    for (const AccountAvailability &entry : accounts)
        if (entry.accountID == accountID)
            return entry.isAvailable;
    return std::nullopt;
}

std::optional<QString> EventEditorState::validationMessage(
    const QSet<QUuid> &googleCalendarIDs, const CalendarContext &calendar) const
{
    // The error check uses the normalised draft's calendarIDs as given; they are not filtered to
    // the snapshot's calendars here.
    const EventDraft normalized = draft.normalizedForMutation(calendar);
    if (const auto error = normalized.validationError(normalized.calendarIDs))
        return error->localizedDescription();
    const bool hasGoogleDestination = std::any_of(normalized.calendarIDs.cbegin(), normalized.calendarIDs.cend(),
        [&](const QUuid &id) { return googleCalendarIDs.contains(id); });
    // Guest addresses are checked only when some destination is a given Google calendar; the first
    // invalid address stops the check.
    if (hasGoogleDestination) {
        for (const Guest &guest : normalized.guests)
            if (!isValidGuestEmail(guest.email))
                return QStringLiteral("Googleカレンダーの参加者には有効なメールアドレスを入力してください");
    }
    return std::nullopt;
}

EventAvailabilityAssessment EventEditorState::assessment(
    const AppSnapshot &snapshot, const QSet<QUuid> &calendarIDs, const QSet<QUuid> &busyCalendarIDs)
{
    QSet<QUuid> askedAccounts;
    QSet<QUuid> busyAccounts;
    // Only asked calendars that have an account count, so a busy calendar that was not asked is
    // ignored. Example: account A with asked c1 (busy) and asked c2 (free) ends up unavailable.
    for (const CalendarSource &calendar : snapshot.calendars) {
        if (!calendar.accountID || !calendarIDs.contains(calendar.id))
            continue;
        askedAccounts.insert(*calendar.accountID);
        if (busyCalendarIDs.contains(calendar.id))
            busyAccounts.insert(*calendar.accountID);
    }

    EventAvailabilityAssessment result;
    result.scope = snapshot.preferences.crossAccountAvailability ? EventAvailabilityScope::allConnectedAccounts
                                                                 : EventAvailabilityScope::selectedDestinations;
    // Iterating the snapshot's accounts gives the result its order; an asked account id missing
    // from that list gets no entry.
    for (const Account &account : snapshot.accounts)
        if (askedAccounts.contains(account.id))
            result.accounts.append(AccountAvailability{account.id, !busyAccounts.contains(account.id)});
    return result;
}
