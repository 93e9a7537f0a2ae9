/*
 * Derives the toolbar's visibility flags and control wording from the section and the sync state,
 * and builds the AI schedule the create menu proposes from the selected day and the calendar's
 * zone. Both results depend only on their arguments.
 */
#include "Views/Shell/ToolbarModel.h"

#include "Support/CalendarContext.h"

#include <algorithm>

ToolbarModel ToolbarModel::make(NavigationItem navigation, bool isSyncing, bool hasGoogleAccountService,
                                const QList<Account> &accounts)
{
    ToolbarModel model;
    const bool isCalendar = navigation == NavigationItem::week || navigation == NavigationItem::month;
    const bool isMonth = navigation == NavigationItem::month;
    model.showsDateNavigation = isCalendar;
    model.showsViewPicker = isCalendar;
    model.previousHelp = isMonth ? QStringLiteral("前の月") : QStringLiteral("前の週");
    model.nextHelp = isMonth ? QStringLiteral("次の月") : QStringLiteral("次の週");
    // Any section other than meetings and settings shows the trailing actions, even where date
    // navigation is hidden.
    model.showsActions = navigation != NavigationItem::meetings && navigation != NavigationItem::settings;
    model.showsProgress = isSyncing;
    const bool hasGoogleAccount = std::any_of(accounts.cbegin(), accounts.cend(),
                                              [](const Account &account) { return account.googleSubject.has_value(); });
    // Sync is offered only when idle, built with Google support, and at least one account has a
    // Google subject; an empty account list disables it.
    model.isSyncEnabled = !isSyncing && hasGoogleAccountService && hasGoogleAccount;
    model.syncHelp = isSyncing ? QStringLiteral("同期中") : QStringLiteral("Googleカレンダーを今すぐ同期");
    model.syncAccessibleName = isSyncing ? QStringLiteral("Googleカレンダーを同期中") : QStringLiteral("Googleカレンダーを更新");
    return model;
}

AISchedule ToolbarModel::proposedAISchedule(QUuid id, Date selectedDate, Date now, const CalendarContext &calendar)
{
    constexpr double kSoonest = 300;
    const QDateTime nine(calendar.localDay(selectedDate), QTime(9, 0), calendar.timeZone);
    const Date atNine = nine.isValid() ? Date::fromQDateTime(nine) : now;
    AISchedule schedule;
    schedule.id = id;
    // Example: with the selected day being today at 10:00, 09:00 has passed, so firstRun is 10:05.
    // An invalid 09:00 falls back to now and ends the same way.
    schedule.firstRun = std::max(atNine, now.addingTimeInterval(kSoonest));
    schedule.timeZoneID = QString::fromUtf8(calendar.timeZone.id());
    schedule.recurrence = EventRecurrence::daily;
    schedule.isPaused = false;
    return schedule;
}
