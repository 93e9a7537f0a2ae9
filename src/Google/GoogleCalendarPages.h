#pragma once

#include "Google/GoogleCalendarDTO.h"

#include <QList>
#include <QString>

#include <optional>

// One decoded page of an event listing. Items that were not usable (not an object, not
// decodable, no id) are counted in skippedItemCount instead of failing the page; cancelled items
// become bare identifiers in deletedEventIDs.
struct GoogleEventPage {
    QList<GoogleEventDTO> events;           // in reply order, exactly as decoded
    QList<QString> deletedEventIDs;         // trimmed
    std::optional<QString> nextPageToken;   // untouched
    std::optional<QString> nextSyncToken;   // untouched
    std::optional<QString> timeZone;        // trimmed; absent when blank
    qint64 skippedItemCount = 0;

    bool operator==(const GoogleEventPage &) const = default;
};

// One decoded page of the calendar list.
struct GoogleCalendarListPage {
    QList<GoogleCalendarListEntryDTO> entries;
    std::optional<QString> nextPageToken;
    qint64 skippedItemCount = 0;

    bool operator==(const GoogleCalendarListPage &) const = default;
};
