#pragma once

#include "Models/EventEnums.h"
#include "Models/Guest.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class JsonWriter;
class JsonValue;

// One stored event or task in one calendar. An event saved to several calendars is several
// copies sharing groupID; generated busy blocks belong to the same group.
//
// All-day items start at the start of their first day and end at the start of the day after
// their last day (the end is exclusive). Dates are written as ISO 8601 UTC, whole seconds.
struct CalendarEvent {
    QUuid id;
    QUuid groupID;
    std::optional<QUuid> sourceEventID;
    EventKind kind = EventKind::event;
    QString title;
    Date start;
    Date end;
    bool isAllDay = false;
    std::optional<EventRecurrence> recurrence;
    QUuid calendarID;
    std::optional<QUuid> tagID;
    QString location;
    QString notes;
    QList<Guest> guests;
    // Reminders in minutes before start, in order.
    QList<int> notifications;
    std::optional<QUrl> meetURL;
    Availability availability = Availability::busy;
    EventVisibility visibility = EventVisibility::normal;
    bool isCompleted = false;
    bool isGeneratedBusyBlock = false;
    std::optional<QString> externalUID;
    std::optional<QString> googleEventID;
    std::optional<QString> googleETag;
    std::optional<Date> googleUpdatedAt;

    bool operator==(const CalendarEvent &) const = default;

    // "sorvel://meet/pending": a video-meeting link was asked for and is not created yet.
    static const QUrl &pendingMeetURL();

    void writeJson(JsonWriter &writer) const;
    static CalendarEvent fromJson(const JsonValue &value);
};

size_t qHash(const CalendarEvent &event, size_t seed = 0);

// A link as the store keeps it: absolute text that parses strictly, held in the form it is read
// back in after a save (QUrl tells "#a#b" from "#a%23b" although both are written "#a%23b").
// None for anything else.
std::optional<QUrl> storedLink(const QString &text);

// Reads a stored link (storedLink). Throws JsonDecodeError.
QUrl decodeURL(const JsonValue &value);
