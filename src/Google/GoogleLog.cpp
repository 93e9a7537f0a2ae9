/*
 * Defines the synchronisation logging category that the header declares.
 */
#include "Google/GoogleLog.h"

Q_LOGGING_CATEGORY(sorvelSyncLog, "jp.sorvel.app.sync")
