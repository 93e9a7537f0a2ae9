#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// Typed reads of the user-defaults keys. A value of another type reads as none, as the platform's
// typed accessors do.
namespace UserDefaults {

// The program's user defaults: "jp.sorvel/app.conf" in the user's configuration folder. The file
// holds the server address and the sign-in, so it is private like the program's other files:
// the folder 0700, the file 0600. Something at that path that cannot be read without waiting (a
// FIFO) is read as an unreadable settings file is: nothing stored, nothing written.
std::shared_ptr<QSettings> standard();

// A stored Boolean (also in the "true"/"false" text form the settings file keeps it in).
std::optional<bool> boolean(const QSettings &defaults, const QString &key);
// A stored text.
std::optional<QString> text(const QSettings &defaults, const QString &key);

} // namespace UserDefaults
