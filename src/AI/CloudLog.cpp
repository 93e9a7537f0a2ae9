/*
 * Defines the cloud log category under the name jp.sorvel.app.sync.
 */
#include "AI/CloudLog.h"

Q_LOGGING_CATEGORY(lcCloud, "jp.sorvel.app.sync")
