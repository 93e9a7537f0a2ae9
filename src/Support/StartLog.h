#pragma once

#include <QLoggingCategory>

// The moments of the program's start that decide how soon the user sees the calendar: the
// workspace shown, the calendar loaded, the week painted with its events. Silent unless the rule
// "jp.sorvel.app.start.info=true" enables it; timing tools read these lines.
Q_DECLARE_LOGGING_CATEGORY(lcStart)
