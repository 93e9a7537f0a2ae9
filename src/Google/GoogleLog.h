#pragma once

#include <QLoggingCategory>

// The synchronisation log ("jp.sorvel.app.sync"): keychain, token-provider and calendar-list
// failures. Case names and status codes only; never a token or a credential.
Q_DECLARE_LOGGING_CATEGORY(sorvelSyncLog)
