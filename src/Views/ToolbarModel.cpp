/*
 * Derives the toolbar's visibility flags and control wording from the section, the sync state and
 * the accounts, depending only on its arguments.
 */
#include "Views/ToolbarModel.h"

#include <algorithm>

ToolbarModel ToolbarModel::make(NavigationItem navigation, bool isSyncing, bool hasGoogleAccountService,
                                const QList<Account> &accounts)
{
    ToolbarModel model;
    // Week and month both count as calendar sections; the help text takes the month wording only
    // for month and the week wording otherwise.
    const bool isCalendar = navigation == NavigationItem::week || navigation == NavigationItem::month;
    const bool isMonth = navigation == NavigationItem::month;
    model.showsDateNavigation = isCalendar;
    model.showsViewPicker = isCalendar;
    model.previousHelp = isMonth ? QStringLiteral("前の月") : QStringLiteral("前の週");
    model.nextHelp = isMonth ? QStringLiteral("次の月") : QStringLiteral("次の週");
    model.showsActions = navigation != NavigationItem::meetings && navigation != NavigationItem::settings;
    model.showsProgress = isSyncing;
    const bool hasGoogleAccount = std::any_of(accounts.cbegin(), accounts.cend(),
                                              [](const Account &account) { return account.googleSubject.has_value(); });
    // Sync stays disabled while one runs, without Google support, or when no account has a Google
    // subject, which includes an empty list.
    model.isSyncEnabled = !isSyncing && hasGoogleAccountService && hasGoogleAccount;
    model.syncHelp = isSyncing ? QStringLiteral("同期中") : QStringLiteral("Googleカレンダーを今すぐ同期");
    model.syncAccessibleName = isSyncing ? QStringLiteral("Googleカレンダーを同期中") : QStringLiteral("Googleカレンダーを更新");
    return model;
}
