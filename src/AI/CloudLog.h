#pragma once

#include <QLoggingCategory>

// Keychain and cloud failures worth a line in the log: account names and status codes only,
// never a token or key.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
