/*
 * Defines lcStart, showing only warnings and above unless a logging rule overrides.
 */
#include "Support/StartLog.h"

Q_LOGGING_CATEGORY(lcStart, "jp.sorvel.app.start", QtWarningMsg)
