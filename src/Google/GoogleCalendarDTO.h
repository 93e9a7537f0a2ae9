#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class JsonValue;
class JsonWriter;

// The JSON bodies of the Google Calendar API v3, with the API's texts as they come (dates,
// statuses, colours and time zones stay strings here).
//
// Reading: a missing key or JSON null gives an absent optional; a required field that is missing,
// null or of the wrong type, or a present optional of the wrong type, fails the record with
// JsonDecodeError; unknown keys are ignored. Writing: absent optionals write no key. The member
// "private" of the extended-property records is the field privateProperties.

// One item of the calendar list (read only).
struct GoogleCalendarListEntryDTO {
    std::optional<QString> id;
    std::optional<QString> summary;
    std::optional<QString> summaryOverride;
    std::optional<QString> backgroundColor;
    std::optional<bool> selected;
    std::optional<QString> accessRole;
    std::optional<bool> primary;
    std::optional<QString> timeZone;

    bool operator==(const GoogleCalendarListEntryDTO &) const = default;
    static GoogleCalendarListEntryDTO fromJson(const JsonValue &value);
};

// "date" ("yyyy-MM-dd", all-day), or "dateTime" (RFC 3339) with an optional IANA "timeZone".
struct GoogleEventDateTimeDTO {
    std::optional<QString> date;
    std::optional<QString> dateTime;
    std::optional<QString> timeZone;

    bool operator==(const GoogleEventDateTimeDTO &) const = default;
    static GoogleEventDateTimeDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

struct GoogleEventAttendeeDTO {
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> displayName;
    // "accepted", "tentative", "declined", "needsAction"
    std::optional<QString> responseStatus;

    bool operator==(const GoogleEventAttendeeDTO &) const = default;
    static GoogleEventAttendeeDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

struct GoogleEventReminderOverrideDTO {
    QString method;
    qint64 minutes = 0;

    bool operator==(const GoogleEventReminderOverrideDTO &) const = default;
    static GoogleEventReminderOverrideDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

struct GoogleEventRemindersDTO {
    bool useDefault = false;
    std::optional<QList<GoogleEventReminderOverrideDTO>> overrides;

    bool operator==(const GoogleEventRemindersDTO &) const = default;
    static GoogleEventRemindersDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

// Read only.
struct GoogleConferenceEntryPointDTO {
    std::optional<QString> entryPointType; // the video entry is "video"
    std::optional<QString> uri;

    bool operator==(const GoogleConferenceEntryPointDTO &) const = default;
    static GoogleConferenceEntryPointDTO fromJson(const JsonValue &value);
};

// Read only.
struct GoogleConferenceDataDTO {
    std::optional<QList<GoogleConferenceEntryPointDTO>> entryPoints;

    bool operator==(const GoogleConferenceDataDTO &) const = default;
    static GoogleConferenceDataDTO fromJson(const JsonValue &value);
};

struct GoogleConferenceSolutionKeyDTO {
    QString type; // "hangoutsMeet" on write

    bool operator==(const GoogleConferenceSolutionKeyDTO &) const = default;
    static GoogleConferenceSolutionKeyDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

// Written only.
struct GoogleConferenceCreateRequestDTO {
    QString requestId;
    GoogleConferenceSolutionKeyDTO conferenceSolutionKey;

    bool operator==(const GoogleConferenceCreateRequestDTO &) const = default;
    void writeJson(JsonWriter &writer) const;
};

// Written only.
struct GoogleConferenceDataRequestDTO {
    GoogleConferenceCreateRequestDTO createRequest;

    bool operator==(const GoogleConferenceDataRequestDTO &) const = default;
    void writeJson(JsonWriter &writer) const;
};

struct GoogleExtendedPropertiesDTO {
    std::optional<QMap<QString, QString>> privateProperties; // key "private"

    bool operator==(const GoogleExtendedPropertiesDTO &) const = default;
    static GoogleExtendedPropertiesDTO fromJson(const JsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

// Written only: an absent value is written as null, which removes the property on the server.
struct GoogleExtendedPropertiesPatchDTO {
    QMap<QString, std::optional<QString>> privateProperties; // key "private"

    bool operator==(const GoogleExtendedPropertiesPatchDTO &) const = default;
    void writeJson(JsonWriter &writer) const;
};

// An event as Google sends it (read only). Every field may be absent.
struct GoogleEventDTO {
    std::optional<QString> id;
    std::optional<QString> etag;
    std::optional<QString> status; // "cancelled" marks a deleted event
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> location;
    std::optional<QString> iCalUID;
    std::optional<QString> updated;
    std::optional<GoogleEventDateTimeDTO> start;
    std::optional<GoogleEventDateTimeDTO> end;
    std::optional<QList<QString>> recurrence;
    std::optional<QString> recurringEventId;
    std::optional<GoogleEventDateTimeDTO> originalStartTime;
    std::optional<QString> transparency;
    std::optional<QString> visibility;
    std::optional<QList<GoogleEventAttendeeDTO>> attendees;
    std::optional<GoogleEventRemindersDTO> reminders;
    std::optional<QString> hangoutLink;
    std::optional<GoogleConferenceDataDTO> conferenceData;
    std::optional<GoogleExtendedPropertiesDTO> extendedProperties;

    bool operator==(const GoogleEventDTO &) const = default;
    static GoogleEventDTO fromJson(const JsonValue &value);
};

// The body of an insert (written only).
struct GoogleEventInsertDTO {
    QString id;
    QString summary;
    std::optional<QString> description;
    std::optional<QString> location;
    GoogleEventDateTimeDTO start;
    GoogleEventDateTimeDTO end;
    std::optional<QList<QString>> recurrence;
    std::optional<QString> transparency;
    std::optional<QString> visibility;
    QList<GoogleEventAttendeeDTO> attendees;
    GoogleEventRemindersDTO reminders;
    std::optional<GoogleConferenceDataRequestDTO> conferenceData;
    GoogleExtendedPropertiesDTO extendedProperties;

    bool operator==(const GoogleEventInsertDTO &) const = default;
    void writeJson(JsonWriter &writer) const;
};

// One field of a PATCH: a new value, not part of the patch, or emptied on the server (null).
template <typename T>
class GooglePatchValue {
public:
    enum class State { value, omitted, clear };

    GooglePatchValue() = default;
    static GooglePatchValue of(T value) { return GooglePatchValue(State::value, std::move(value)); }
    static GooglePatchValue omitted() { return GooglePatchValue(); }
    static GooglePatchValue clear() { return GooglePatchValue(State::clear, std::nullopt); }

    State state() const { return m_state; }
    bool isOmitted() const { return m_state == State::omitted; }
    // A value or a clear: the field is part of the patch.
    bool isCarried() const { return m_state != State::omitted; }
    const std::optional<T> &value() const { return m_value; }

    bool operator==(const GooglePatchValue &) const = default;

private:
    GooglePatchValue(State state, std::optional<T> value) : m_state(state), m_value(std::move(value)) {}

    State m_state = State::omitted;
    std::optional<T> m_value;
};

// The parts of an event a patch may carry.
enum class GoogleEventPatchField {
    summary,
    timing,
    description,
    location,
    recurrence,
    attendees,
    reminders,
    availability,
    visibility,
    linkage,
    conference,
};

inline size_t qHash(GoogleEventPatchField field, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(field), seed);
}

using GoogleEventPatchFields = QSet<GoogleEventPatchField>;

// The body of a PATCH. The etag is never written: it travels as the If-Match header.
struct GoogleEventPatchDTO {
    std::optional<QString> etag;
    GooglePatchValue<QString> summary;
    GooglePatchValue<QString> description;
    GooglePatchValue<QString> location;
    GooglePatchValue<GoogleEventDateTimeDTO> start;
    GooglePatchValue<GoogleEventDateTimeDTO> end;
    GooglePatchValue<QList<QString>> recurrence;
    GooglePatchValue<QString> transparency;
    GooglePatchValue<QString> visibility;
    GooglePatchValue<QList<GoogleEventAttendeeDTO>> attendees;
    GooglePatchValue<GoogleEventRemindersDTO> reminders;
    GooglePatchValue<GoogleConferenceDataRequestDTO> conferenceData;
    GooglePatchValue<GoogleExtendedPropertiesPatchDTO> extendedProperties;

    bool operator==(const GoogleEventPatchDTO &) const = default;
    // Carries a field guests see (summary, description, location, start, end, recurrence,
    // attendees, conferenceData), so they are told about the change.
    bool carriesGuestVisibleField() const;
    void writeJson(JsonWriter &writer) const;
};

struct GoogleFreeBusyPeriodDTO {
    QString start;
    QString end;

    bool operator==(const GoogleFreeBusyPeriodDTO &) const = default;
    static GoogleFreeBusyPeriodDTO fromJson(const JsonValue &value);
};

struct GoogleFreeBusyErrorDTO {
    std::optional<QString> domain;
    std::optional<QString> reason;

    bool operator==(const GoogleFreeBusyErrorDTO &) const = default;
    static GoogleFreeBusyErrorDTO fromJson(const JsonValue &value);
};

struct GoogleFreeBusyCalendarDTO {
    std::optional<QList<GoogleFreeBusyPeriodDTO>> busy;
    std::optional<QList<GoogleFreeBusyErrorDTO>> errors;

    bool operator==(const GoogleFreeBusyCalendarDTO &) const = default;
    static GoogleFreeBusyCalendarDTO fromJson(const JsonValue &value);
};

// The free/busy reply (read only), keyed by calendar identifier.
struct GoogleFreeBusyResponseDTO {
    QMap<QString, GoogleFreeBusyCalendarDTO> calendars;

    bool operator==(const GoogleFreeBusyResponseDTO &) const = default;
    static GoogleFreeBusyResponseDTO fromJson(const JsonValue &value);
};
