#pragma once

#include "Models/AppPreferences.h"
#include "Models/CalendarSource.h"

#include <QList>
#include <QUuid>

// The calendar preferences section: which of its controls are shown and how a control's value
// turns the preferences into new ones.
namespace CalendarPreferencesModel {

enum class Toggle { mergeDuplicates, crossAccountAvailability, automaticBusyBlocks };

bool value(const AppPreferences &preferences, Toggle toggle);
AppPreferences setting(AppPreferences preferences, Toggle toggle, bool on);
// The custom target set is kept when the scope changes.
AppPreferences settingScope(AppPreferences preferences, BusyBlockScope scope);
// Inserts or removes the calendar of the custom target set.
AppPreferences settingCustomTarget(AppPreferences preferences, const QUuid &calendarID, bool on);

struct Layout {
    // The scope picker, while busy blocks are created automatically.
    bool showsScopePicker = false;
    // The custom targets, while the scope is custom as well.
    bool showsCustomTargets = false;
    // The calendars that can receive busy blocks, in store order, with whether each is a target.
    QList<std::pair<CalendarSource, bool>> customTargets;
};

Layout layout(const AppPreferences &preferences, const QList<CalendarSource> &calendars);

} // namespace CalendarPreferencesModel
