#pragma once

#include "Support/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
class JsonValue;

// The incremental-sync cursor of one Google calendar. No token: the next sync fetches everything.
struct GoogleCalendarSyncState {
    QUuid calendarID;
    std::optional<QString> syncToken;
    std::optional<Date> lastSync;

    bool operator==(const GoogleCalendarSyncState &) const = default;

    void writeJson(JsonWriter &writer) const;
    static GoogleCalendarSyncState fromJson(const JsonValue &value);
};
