#pragma once

#include <QString>

#include <optional>

class QSettings;

// Typed reads of the user-defaults keys. A value of another type reads as none, as the platform's
// typed accessors do.
namespace UserDefaults {

// A stored Boolean (also in the "true"/"false" text form the settings file keeps it in).
std::optional<bool> boolean(const QSettings &defaults, const QString &key);
// A stored text.
std::optional<QString> text(const QSettings &defaults, const QString &key);

} // namespace UserDefaults
