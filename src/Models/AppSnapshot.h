#pragma once

#include "Models/Account.h"
#include "Models/AppPreferences.h"
#include "Models/CalendarEvent.h"
#include "Models/CalendarSource.h"
#include "Models/GoogleCalendarSyncState.h"
#include "Models/Tag.h"

#include <QList>

class JsonWriter;
class JsonValue;

// The whole calendar data of one workspace. A snapshot made from its fields or decoded keeps one
// sync cursor per calendar (first position, last value); assigning googleSyncStates later stores
// the list as given.
struct AppSnapshot {
    static constexpr int currentVersion = 2;

    int version = currentVersion;
    QList<Account> accounts;
    QList<CalendarSource> calendars;
    QList<CalendarEvent> events;
    QList<Tag> tags;
    AppPreferences preferences;
    QList<GoogleCalendarSyncState> googleSyncStates;

    AppSnapshot() = default;
    AppSnapshot(int version, QList<Account> accounts, QList<CalendarSource> calendars, QList<CalendarEvent> events,
                QList<Tag> tags, AppPreferences preferences, QList<GoogleCalendarSyncState> googleSyncStates);

    bool operator==(const AppSnapshot &) const = default;

    // Version 2, nothing stored, default preferences; without the built-in calendar.
    static const AppSnapshot &empty();

    static QList<GoogleCalendarSyncState> normalizedSyncStates(const QList<GoogleCalendarSyncState> &states);

    void writeJson(JsonWriter &writer) const;
    static AppSnapshot fromJson(const JsonValue &value);
};
