#pragma once

#include "Models/Account.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Services/GoogleAccountService.h"
#include "Support/Date.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct CalendarContext;

// What the account settings pane shows: one card per account with its status, actions and
// calendars, and the add-account button. Pure functions over the store's state.
namespace AccountSettingsModel {

// How many items the warnings stand for: the counts of skipped calendars and events, one per
// failed calendar.
qint64 warningCount(const QList<GoogleSyncWarning> &warnings);

// Events per calendar that start in the calendar month containing now (half-open: an event at
// the first instant of the next month belongs to the next month). One pass over the events.
QHash<QUuid, qint64> monthlyEventCounts(const QList<CalendarEvent> &events, Date now, const CalendarContext &calendar);

enum class Tone { secondary, green, orange };

struct StatusLabel {
    QString text;
    QString symbol;
    Tone tone = Tone::secondary;
    bool operator==(const StatusLabel &) const = default;
};

// "ローカル" for an account without a Google subject; "Google認証中" while a reconnect waits for
// the browser; otherwise the store's status line with the status's symbol and colour.
StatusLabel statusLabel(const Account &account, GoogleSyncStatus status, const QString &statusMessage,
                        bool isAuthenticationPending);

struct CalendarRow {
    QUuid id;
    QString name;
    QString colorHex;
    bool isVisible = true;
    // "今月 N件".
    QString countText;
    bool operator==(const CalendarRow &) const = default;
};

enum class PrimaryAction { sync, reconnect };

struct Card {
    QUuid accountID;
    QString name;
    QString email;
    QString colorHex;
    // The first character of the name; empty for an empty name.
    QString avatarText;
    StatusLabel status;
    // "最終同期 " and how long ago, when the account was synced.
    std::optional<QString> lastSyncText;
    // The action row exists only for Google accounts.
    bool isGoogle = false;
    bool actionsEnabled = false;
    // A progress indicator while the account syncs, with its accessible name.
    bool showsProgress = false;
    QString progressAccessibleName;
    // "確認が必要な項目 N件" when there is at least one item.
    std::optional<QString> warningText;
    PrimaryAction primaryAction = PrimaryAction::sync;
    QString primaryTitle;
    QString primaryAccessibleName;
    QString disconnectAccessibleName;
    bool calendarsEnabled = true;
    QList<CalendarRow> calendars;
    bool operator==(const Card &) const = default;
};

// The store's state that the cards read.
struct Inputs {
    QList<Account> accounts;
    QList<CalendarSource> calendars;
    QList<CalendarEvent> events;
    QHash<QUuid, GoogleSyncStatus> statuses;
    QHash<QUuid, QString> statusMessages;
    QHash<QUuid, QList<GoogleSyncWarning>> warnings;
    bool isSyncing = false;
    bool isAuthenticationPending = false;
    bool hasGoogleAccountService = false;
};

// One card per account in store order, each with the calendars of that account in store order.
QList<Card> cards(const Inputs &inputs, Date now, const CalendarContext &calendar);

struct AddButton {
    bool showsProgress = false;
    bool isEnabled = false;
    QString help;
    QString accessibleName;
    bool operator==(const AddButton &) const = default;
};

AddButton addButton(bool hasGoogleAccountService, bool isSyncing, bool isAuthenticationPending);

// The destructive button of the disconnect confirmation: the e-mail and " の接続を解除".
QString disconnectConfirmationTitle(const Account &account);

} // namespace AccountSettingsModel
