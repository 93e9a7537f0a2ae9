#pragma once

#include "AI/AISchedule.h"
#include "Models/Account.h"
#include "Stores/SceneStateTypes.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QUuid>

struct CalendarContext;

// Which parts of the main window's toolbar are present and how its controls read, for a section
// and the store's sync state.
struct ToolbarModel {
    // Leading: "今日", previous, next (week and month only).
    bool showsDateNavigation = false;
    QString previousHelp;
    QString nextHelp;
    // Centre: the "週" / "月" picker (week and month only).
    bool showsViewPicker = false;
    // Trailing: progress, sync, search and create (not in meetings or settings).
    bool showsActions = false;
    bool showsProgress = false;
    bool isSyncEnabled = false;
    QString syncHelp;
    QString syncAccessibleName;

    // hasGoogleAccountService: the workspace was built with Google support.
    static ToolbarModel make(NavigationItem navigation, bool isSyncing, bool hasGoogleAccountService,
                             const QList<Account> &accounts);

    // The AI schedule the create menu proposes: untitled, repeating daily, not paused, in the
    // calendar's time zone, first running at 09:00 on the selected day, but never sooner than five
    // minutes from now.
    static AISchedule proposedAISchedule(QUuid id, Date selectedDate, Date now, const CalendarContext &calendar);
};
