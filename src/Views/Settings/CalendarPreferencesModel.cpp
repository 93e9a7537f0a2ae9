/*
 * Converts between the preferences value and the section's controls. It reads and writes one
 * boolean toggle, the busy-block scope or the custom target set, each time returning a changed
 * copy, and works out which controls are visible.
 */
#include "Views/Settings/CalendarPreferencesModel.h"

namespace CalendarPreferencesModel {

namespace {

// The field of a toggle, writable when the preferences are.
template <typename Preferences>
auto &field(Preferences &preferences, Toggle toggle)
{
    // automaticBusyBlocks is returned after the switch so every path returns a reference. With
    // const preferences the deduced type is a const reference, which value relies on.
    switch (toggle) {
    case Toggle::mergeDuplicates:
        return preferences.mergeDuplicates;
    case Toggle::crossAccountAvailability:
        return preferences.crossAccountAvailability;
    case Toggle::automaticBusyBlocks:
        break;
    }
    return preferences.automaticBusyBlocks;
}

} // namespace

bool value(const AppPreferences &preferences, Toggle toggle)
{
    return field(preferences, toggle);
}

AppPreferences setting(AppPreferences preferences, Toggle toggle, bool on)
{
    field(preferences, toggle) = on;
    return preferences;
}

AppPreferences settingScope(AppPreferences preferences, BusyBlockScope scope)
{
    preferences.busyBlockScope = scope;
    return preferences;
}

AppPreferences settingCustomTarget(AppPreferences preferences, const QUuid &calendarID, bool on)
{
    if (on)
        preferences.customBusyBlockCalendarIDs.insert(calendarID);
    else
        preferences.customBusyBlockCalendarIDs.remove(calendarID);
    return preferences;
}

// Example: busy blocks on with scope custom, and three calendars, two of which receive busy blocks
// and one of those two is a target. Both flags are then true and customTargets holds two pairs,
// one marked true. With busy blocks off, neither control shows and the list stays empty whatever
// the scope.
Layout layout(const AppPreferences &preferences, const QList<CalendarSource> &calendars)
{
    Layout result;
    result.showsScopePicker = preferences.automaticBusyBlocks;
    result.showsCustomTargets = preferences.automaticBusyBlocks && preferences.busyBlockScope == BusyBlockScope::custom;
    if (result.showsCustomTargets)
        for (const CalendarSource &calendar : calendars)
            if (calendar.receivesBusyBlocks)
                result.customTargets.append({calendar, preferences.customBusyBlockCalendarIDs.contains(calendar.id)});
    return result;
}

} // namespace CalendarPreferencesModel
