#pragma once

#include "Support/EnumText.h"

#include <QSet>
#include <QUuid>

class JsonWriter;
class JsonValue;

// Which calendars receive generated busy blocks, among those whose receivesBusyBlocks is true.
enum class BusyBlockScope { all, workOnly, custom };

template <>
struct EnumStrings<BusyBlockScope> {
    static constexpr std::string_view typeName = "BusyBlockScope";
    static constexpr std::array<std::pair<BusyBlockScope, std::string_view>, 3> cases = {{
        {BusyBlockScope::all, "all"},
        {BusyBlockScope::workOnly, "workOnly"},
        {BusyBlockScope::custom, "custom"},
    }};
};

// Calendar preferences, stored inside the snapshot.
struct AppPreferences {
    bool mergeDuplicates = true;
    bool crossAccountAvailability = true;
    bool automaticBusyBlocks = true;
    BusyBlockScope busyBlockScope = BusyBlockScope::all;
    QSet<QUuid> customBusyBlockCalendarIDs;
    bool includePastSearchResults = false;

    bool operator==(const AppPreferences &) const = default;

    static const AppPreferences &defaults();

    // The calendar set is written sorted by its upper-case text, so equal values encode equally.
    void writeJson(JsonWriter &writer) const;
    static AppPreferences fromJson(const JsonValue &value);
};

// Writes a set of UUIDs as an array sorted by upper-case text.
void writeUuidSet(JsonWriter &writer, const QSet<QUuid> &ids);
