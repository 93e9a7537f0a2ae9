/*
 * Turns the store's account state into the plain values that the account settings pane shows: one
 * card per account, plus the add button. cards does the main work. It counts this month's events
 * per calendar once, then gives each account a status label, last-sync text, warning line, primary
 * action and the rows of its own calendars. The functions keep no state, and the structs compare
 * whole through their defaulted equality.
 */
#include "Views/Settings/AccountSettingsModel.h"

#include "Support/CalendarContext.h"
#include "Support/CalendarMath.h"
#include "Support/SorvelDateFormatting.h"

#include <QTextBoundaryFinder>

namespace AccountSettingsModel {

namespace {

// Cuts at the first grapheme boundary, so a letter with combining marks or a multi-unit emoji
// stays whole. If no boundary past the start is found, one code unit is taken.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

} // namespace

qint64 warningCount(const QList<GoogleSyncWarning> &warnings)
{
    qint64 count = 0;
    // Each warning adds its own item count.
    for (const GoogleSyncWarning &warning : warnings)
        count += warning.itemCount();
    return count;
}

QHash<QUuid, qint64> monthlyEventCounts(const QList<CalendarEvent> &events, Date now, const CalendarContext &calendar)
{
    QHash<QUuid, qint64> counts;
    // When now has no month interval in this calendar, every calendar reads zero.
    const auto month = CalendarMath::monthInterval(now, calendar);
    if (!month)
        return counts;
    // Counts are keyed by calendar id; a calendar with no events this month has no entry and reads
    // 0 through value().
    for (const CalendarEvent &event : events)
        if (event.start >= month->start && event.start < month->end)
            ++counts[event.calendarID];
    return counts;
}

StatusLabel statusLabel(const Account &account, GoogleSyncStatus status, const QString &statusMessage,
                        bool isAuthenticationPending)
{
    // Accounts without a Google subject read as local, whatever status is passed.
    if (!account.googleSubject)
        return {QStringLiteral("ローカル"), QStringLiteral("internaldrive"), Tone::secondary};
    // The pending-authentication label replaces the message only while syncing; other statuses
    // still show the store's message.
    if (isAuthenticationPending && status == GoogleSyncStatus::syncing)
        return {QStringLiteral("Google認証中"), QStringLiteral("arrow.triangle.2.circlepath"), Tone::secondary};
    switch (status) {
    case GoogleSyncStatus::idle:
        return {statusMessage, QStringLiteral("circle"), Tone::secondary};
    case GoogleSyncStatus::syncing:
        return {statusMessage, QStringLiteral("arrow.triangle.2.circlepath"), Tone::secondary};
    case GoogleSyncStatus::connected:
        return {statusMessage, QStringLiteral("checkmark.circle.fill"), Tone::green};
    case GoogleSyncStatus::reconnectRequired:
    case GoogleSyncStatus::failed:
        return {statusMessage, QStringLiteral("exclamationmark.circle.fill"), Tone::orange};
    }
    // Reached only by a status value outside the listed cases, which then looks like idle.
    return {statusMessage, QStringLiteral("circle"), Tone::secondary};
}

QList<Card> cards(const Inputs &inputs, Date now, const CalendarContext &calendar)
{
    const QHash<QUuid, qint64> counts = monthlyEventCounts(inputs.events, now, calendar);
    QList<Card> result;
    result.reserve(inputs.accounts.size());
    for (const Account &account : inputs.accounts) {
        Card card;
        card.accountID = account.id;
        card.name = account.name;
        card.email = account.email;
        card.colorHex = account.colorHex;
        card.avatarText = firstCharacter(account.name);
        // An account with no status entry is treated as idle.
        const GoogleSyncStatus status = inputs.statuses.value(account.id, GoogleSyncStatus::idle);
        card.status = statusLabel(account, status, inputs.statusMessages.value(account.id),
                                  inputs.isAuthenticationPending);
        if (account.lastSync)
            card.lastSyncText = QStringLiteral("最終同期 ") + SorvelDateFormatting::relative(*account.lastSync, now, calendar);
        card.isGoogle = account.googleSubject.has_value();
        // The actions are disabled on every card while any sync runs or without the Google account
        // service.
        card.actionsEnabled = !inputs.isSyncing && inputs.hasGoogleAccountService;
        card.showsProgress = status == GoogleSyncStatus::syncing;
        card.progressAccessibleName = account.name + QStringLiteral("を同期中");
        const qint64 warnings = warningCount(inputs.warnings.value(account.id));
        // The warning line appears only when the summed count is at least 1.
        if (warnings >= 1)
            card.warningText = QStringLiteral("確認が必要な項目 ") + QString::number(warnings) + QStringLiteral("件");
        // An account that needs reconnecting offers reconnect in place of sync, under the same
        // primary button.
        if (status == GoogleSyncStatus::reconnectRequired) {
            card.primaryAction = PrimaryAction::reconnect;
            card.primaryTitle = QStringLiteral("再接続");
            card.primaryAccessibleName = account.name + QStringLiteral("を再接続");
        } else {
            card.primaryAction = PrimaryAction::sync;
            card.primaryTitle = QStringLiteral("今すぐ同期");
            card.primaryAccessibleName = account.name + QStringLiteral("を今すぐ同期");
        }
        card.disconnectAccessibleName = account.name + QStringLiteral("の接続を解除");
        card.calendarsEnabled = !inputs.isAuthenticationPending;
        // Scans all calendars for each account, so the work grows with accounts times calendars.
        // Rows keep the store's calendar order.
        for (const CalendarSource &source : inputs.calendars) {
            if (source.accountID != account.id)
                continue;
            // A calendar without events this month shows "今月 0件".
            card.calendars.append(CalendarRow{source.id, source.name, source.colorHex, source.isVisible,
                                              QStringLiteral("今月 ") + QString::number(counts.value(source.id))
                                                  + QStringLiteral("件")});
        }
        result.append(std::move(card));
    }
    return result;
}

AddButton addButton(bool hasGoogleAccountService, bool isSyncing, bool isAuthenticationPending)
{
    AddButton button;
    button.showsProgress = isAuthenticationPending;
    button.isEnabled = hasGoogleAccountService && !isSyncing;
    button.help = hasGoogleAccountService ? QStringLiteral("Googleアカウントを接続")
                                          : QStringLiteral("OAuth設定ファイルが必要です");
    button.accessibleName = isAuthenticationPending ? QStringLiteral("Google認証を待っています")
                                                    : QStringLiteral("Googleアカウントを追加");
    return button;
}

QString disconnectConfirmationTitle(const Account &account)
{
    return account.email + QStringLiteral(" の接続を解除");
}

} // namespace AccountSettingsModel
