#pragma once

#include "Models/Account.h"
#include "Stores/SceneStateTypes.h"

#include <QList>
#include <QString>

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
};
