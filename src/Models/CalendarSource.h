#pragma once

#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
class JsonValue;

// One calendar: of an account, or of no account (the built-in calendar).
struct CalendarSource {
    QUuid id;
    std::optional<QUuid> accountID;
    QString name;
    QString colorHex;
    bool isVisible = true;
    bool receivesBusyBlocks = false;
    std::optional<QString> googleCalendarID;
    std::optional<QString> googleTimeZoneIdentifier;

    bool operator==(const CalendarSource &) const = default;

    // The built-in local calendar. Its id never changes, so stored events keep pointing at it.
    static const CalendarSource &sorvel();

    // True when the calendar lives at Google: a Google calendar id that is not blank.
    bool isGoogleCalendar() const;

    void writeJson(JsonWriter &writer) const;
    static CalendarSource fromJson(const JsonValue &value);
};

// A Google calendar id that is present and not blank after trimming.
bool isGoogleCalendarID(const std::optional<QString> &googleCalendarID);

size_t qHash(const CalendarSource &calendar, size_t seed = 0);
