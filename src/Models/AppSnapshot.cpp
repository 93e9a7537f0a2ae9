/*
 * Builds, encodes and decodes the whole-workspace snapshot. The field constructor runs the sync
 * states through normalizedSyncStates, and fromJson goes through that constructor, so a built or
 * decoded snapshot holds at most one state per calendar. writeJson emits each part under its own
 * key. fromJson needs every key except googleSyncStates.
 */
#include "Models/AppSnapshot.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <QHash>

// Lists are moved in; only googleSyncStates is copied through normalizedSyncStates, so duplicates
// are folded before the snapshot exists.
AppSnapshot::AppSnapshot(int version, QList<Account> accounts, QList<CalendarSource> calendars,
                         QList<CalendarEvent> events, QList<Tag> tags, AppPreferences preferences,
                         QList<GoogleCalendarSyncState> googleSyncStates)
    : version(version),
      accounts(std::move(accounts)),
      calendars(std::move(calendars)),
      events(std::move(events)),
      tags(std::move(tags)),
      preferences(std::move(preferences)),
      googleSyncStates(normalizedSyncStates(googleSyncStates))
{
}

const AppSnapshot &AppSnapshot::empty()
{
    // Built once and shared: current version, no stored rows, default preferences.
    static const AppSnapshot snapshot(currentVersion, {}, {}, {}, {}, AppPreferences::defaults(), {});
    return snapshot;
}

QList<GoogleCalendarSyncState> AppSnapshot::normalizedSyncStates(const QList<GoogleCalendarSyncState> &states)
{
    QList<GoogleCalendarSyncState> result;
    result.reserve(states.size());
    // Maps each calendar id to the index its state holds in result, so a repeat is found without
    // scanning.
    QHash<QUuid, qsizetype> positions;
    for (const GoogleCalendarSyncState &state : states) {
        const auto it = positions.constFind(state.calendarID);
        if (it != positions.cend()) {
            // A later state for a calendar already seen overwrites the earlier one in place; [A1,
            // B, A2] becomes [A2, B].
            result[*it] = state;
        } else {
            positions.insert(state.calendarID, result.size());
            result.append(state);
        }
    }
    return result;
}

void AppSnapshot::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("version", version);
    w.field("accounts", accounts);
    w.field("calendars", calendars);
    w.field("events", events);
    w.field("tags", tags);
    w.field("preferences", preferences);
    w.field("googleSyncStates", googleSyncStates);
    w.endObject();
}

AppSnapshot AppSnapshot::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    // Read as 64-bit and range-checked before narrowing, so a value beyond int is rejected, not
    // truncated.
    const qint64 version = o.integer("version");
    if (version < std::numeric_limits<int>::min() || version > std::numeric_limits<int>::max())
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                              QStringLiteral("Parsed JSON number does not fit in Int."));
    QList<GoogleCalendarSyncState> states;
    // The key may be missing; then the snapshot starts with no sync states.
    if (const auto list = o.optional("googleSyncStates"))
        states = list->toArray().decode<GoogleCalendarSyncState>();
    return AppSnapshot(static_cast<int>(version), o.array("accounts").decode<Account>(),
                       o.array("calendars").decode<CalendarSource>(), o.array("events").decode<CalendarEvent>(),
                       o.array("tags").decode<Tag>(), AppPreferences::fromJson(o.required("preferences")), states);
}
