/*
 * Converts the calendar API's calendar-list, event and free/busy records from JsonValue trees into
 * typed structs, and writes the date, reminder, conference, insert and patch bodies through
 * JsonWriter. Readers pull each key with JsonObject's optional or required accessors. Nested
 * records and arrays go through small helpers that turn a missing key into nullopt and otherwise
 * call the element type's fromJson. Writers open an object, emit fields in a fixed order and close
 * it. Patch fields have three states, so an omitted member writes no key and a cleared one writes
 * JSON null.
 */
#include "Google/GoogleCalendarDTO.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

namespace {

// A missing key gives nullopt. A present value is handed to T::fromJson, and any failure there
// propagates and fails the enclosing record.
template <typename T>
std::optional<T> optionalRecord(const JsonObject &object, std::string_view key)
{
    if (const auto value = object.optional(key))
        return T::fromJson(*value);
    return std::nullopt;
}

// A present but empty array gives an empty list, not nullopt, so the two cases stay distinct. One
// bad element fails the whole list.
template <typename T>
std::optional<QList<T>> optionalRecords(const JsonObject &object, std::string_view key)
{
    if (const auto value = object.optional(key))
        return value->toArray().decode<T>();
    return std::nullopt;
}

// Same as optionalRecords, but each element is read with toString.
std::optional<QList<QString>> optionalStrings(const JsonObject &object, std::string_view key)
{
    if (const auto value = object.optional(key))
        return value->toArray().map([](const JsonValue &element) { return element.toString(); });
    return std::nullopt;
}

// The string_view has no terminating null, so its length is passed explicitly; the bytes are read
// as UTF-8.
QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// omitted writes nothing, not even the key. clear writes the key followed by null. value
// dereferences the stored optional, which of() always fills.
template <typename T>
void patchField(JsonWriter &writer, std::string_view name, const GooglePatchValue<T> &field)
{
    switch (field.state()) {
    case GooglePatchValue<T>::State::omitted:
        return;
    case GooglePatchValue<T>::State::clear:
        writer.key(name);
        writer.nullValue();
        return;
    case GooglePatchValue<T>::State::value:
        writer.field(name, *field.value());
        return;
    }
}

} // namespace

// Every member is optional, so an empty object decodes to an entry with all fields absent.
// summaryOverride is kept apart from summary instead of replacing it.
GoogleCalendarListEntryDTO GoogleCalendarListEntryDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    GoogleCalendarListEntryDTO entry;
    entry.id = o.optionalString("id");
    entry.summary = o.optionalString("summary");
    entry.summaryOverride = o.optionalString("summaryOverride");
    entry.backgroundColor = o.optionalString("backgroundColor");
    entry.selected = o.optionalBoolean("selected");
    entry.accessRole = o.optionalString("accessRole");
    entry.primary = o.optionalBoolean("primary");
    entry.timeZone = o.optionalString("timeZone");
    return entry;
}

// Neither date nor dateTime is required, and nothing here checks that exactly one is present.
GoogleEventDateTimeDTO GoogleEventDateTimeDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.optionalString("date"), o.optionalString("dateTime"), o.optionalString("timeZone")};
}

void GoogleEventDateTimeDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.optionalField("date", date);
    writer.optionalField("dateTime", dateTime);
    writer.optionalField("timeZone", timeZone);
    writer.endObject();
}

GoogleEventAttendeeDTO GoogleEventAttendeeDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.optionalString("id"), o.optionalString("email"), o.optionalString("displayName"),
            o.optionalString("responseStatus")};
}

void GoogleEventAttendeeDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.optionalField("id", id);
    writer.optionalField("email", email);
    writer.optionalField("displayName", displayName);
    writer.optionalField("responseStatus", responseStatus);
    writer.endObject();
}

// method and minutes are required. A missing one fails this override and, through optionalRecords,
// the whole reminders record.
GoogleEventReminderOverrideDTO GoogleEventReminderOverrideDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.string("method"), o.integer("minutes")};
}

void GoogleEventReminderOverrideDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("method", method);
    writer.field("minutes", minutes);
    writer.endObject();
}

// useDefault is required even though overrides is optional.
GoogleEventRemindersDTO GoogleEventRemindersDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.boolean("useDefault"), optionalRecords<GoogleEventReminderOverrideDTO>(o, "overrides")};
}

void GoogleEventRemindersDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("useDefault", useDefault);
    writer.optionalField("overrides", overrides);
    writer.endObject();
}

GoogleConferenceEntryPointDTO GoogleConferenceEntryPointDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.optionalString("entryPointType"), o.optionalString("uri")};
}

GoogleConferenceDataDTO GoogleConferenceDataDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {optionalRecords<GoogleConferenceEntryPointDTO>(o, "entryPoints")};
}

GoogleConferenceSolutionKeyDTO GoogleConferenceSolutionKeyDTO::fromJson(const JsonValue &value)
{
    return {value.toObject().string("type")};
}

void GoogleConferenceSolutionKeyDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("type", type);
    writer.endObject();
}

void GoogleConferenceCreateRequestDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("requestId", requestId);
    writer.field("conferenceSolutionKey", conferenceSolutionKey);
    writer.endObject();
}

void GoogleConferenceDataRequestDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("createRequest", createRequest);
    writer.endObject();
}

// Without "private", privateProperties stays nullopt. An empty "private" object gives an empty
// map, which writeJson writes back as an empty "private" object.
GoogleExtendedPropertiesDTO GoogleExtendedPropertiesDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    GoogleExtendedPropertiesDTO properties;
    if (const auto privateMap = o.optional("private")) {
        QMap<QString, QString> map;
        for (const auto &[key, element] : privateMap->toObject())
            map.insert(keyText(key), JsonValue(element).toString());
        properties.privateProperties = std::move(map);
    }
    return properties;
}

void GoogleExtendedPropertiesDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    // QMap iterates in key order, so the written keys come out sorted. Each key is re-encoded to
    // UTF-8 for the writer.
    if (privateProperties) {
        writer.key("private");
        writer.beginObject();
        for (auto it = privateProperties->cbegin(); it != privateProperties->cend(); ++it)
            writer.field(it.key().toUtf8().toStdString(), it.value());
        writer.endObject();
    }
    writer.endObject();
}

// "private" is always written, even for an empty map. A nullopt value becomes null, so {"a": "1",
// "b": absent} writes {"private":{"a":"1","b":null}}.
void GoogleExtendedPropertiesPatchDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key("private");
    writer.beginObject();
    for (auto it = privateProperties.cbegin(); it != privateProperties.cend(); ++it) {
        writer.key(it.key().toUtf8().toStdString());
        if (it.value())
            writer.value(*it.value());
        else
            writer.nullValue();
    }
    writer.endObject();
    writer.endObject();
}

// Each field is read through optional accessors or the helpers above. A present field of the wrong
// type, or a bad nested record such as a reminder override without minutes, fails the whole event.
GoogleEventDTO GoogleEventDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    GoogleEventDTO event;
    event.id = o.optionalString("id");
    event.etag = o.optionalString("etag");
    event.status = o.optionalString("status");
    event.summary = o.optionalString("summary");
    event.description = o.optionalString("description");
    event.location = o.optionalString("location");
    event.iCalUID = o.optionalString("iCalUID");
    event.updated = o.optionalString("updated");
    event.start = optionalRecord<GoogleEventDateTimeDTO>(o, "start");
    event.end = optionalRecord<GoogleEventDateTimeDTO>(o, "end");
    event.recurrence = optionalStrings(o, "recurrence");
    event.recurringEventId = o.optionalString("recurringEventId");
    event.originalStartTime = optionalRecord<GoogleEventDateTimeDTO>(o, "originalStartTime");
    event.transparency = o.optionalString("transparency");
    event.visibility = o.optionalString("visibility");
    event.attendees = optionalRecords<GoogleEventAttendeeDTO>(o, "attendees");
    event.reminders = optionalRecord<GoogleEventRemindersDTO>(o, "reminders");
    event.hangoutLink = o.optionalString("hangoutLink");
    event.conferenceData = optionalRecord<GoogleConferenceDataDTO>(o, "conferenceData");
    event.extendedProperties = optionalRecord<GoogleExtendedPropertiesDTO>(o, "extendedProperties");
    return event;
}

// id, summary, start, end, attendees, reminders and extendedProperties are written
// unconditionally, attendees even when the list is empty. The other fields appear only when
// present.
void GoogleEventInsertDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.field("id", id);
    writer.field("summary", summary);
    writer.optionalField("description", description);
    writer.optionalField("location", location);
    writer.field("start", start);
    writer.field("end", end);
    writer.optionalField("recurrence", recurrence);
    writer.optionalField("transparency", transparency);
    writer.optionalField("visibility", visibility);
    writer.field("attendees", attendees);
    writer.field("reminders", reminders);
    writer.optionalField("conferenceData", conferenceData);
    writer.field("extendedProperties", extendedProperties);
    writer.endObject();
}

// A cleared field counts as carried, so clearing only the description returns true. transparency,
// visibility, reminders and extendedProperties never make this true.
bool GoogleEventPatchDTO::carriesGuestVisibleField() const
{
    return summary.isCarried() || description.isCarried() || location.isCarried() || start.isCarried()
           || end.isCarried() || recurrence.isCarried() || attendees.isCarried() || conferenceData.isCarried();
}

// etag is never written here. A patch with every field omitted writes an empty object.
void GoogleEventPatchDTO::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    patchField(writer, "summary", summary);
    patchField(writer, "description", description);
    patchField(writer, "location", location);
    patchField(writer, "start", start);
    patchField(writer, "end", end);
    patchField(writer, "recurrence", recurrence);
    patchField(writer, "transparency", transparency);
    patchField(writer, "visibility", visibility);
    patchField(writer, "attendees", attendees);
    patchField(writer, "reminders", reminders);
    patchField(writer, "conferenceData", conferenceData);
    patchField(writer, "extendedProperties", extendedProperties);
    writer.endObject();
}

// Both bounds are required strings, so one incomplete period fails its whole calendar entry.
GoogleFreeBusyPeriodDTO GoogleFreeBusyPeriodDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.string("start"), o.string("end")};
}

GoogleFreeBusyErrorDTO GoogleFreeBusyErrorDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {o.optionalString("domain"), o.optionalString("reason")};
}

GoogleFreeBusyCalendarDTO GoogleFreeBusyCalendarDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    return {optionalRecords<GoogleFreeBusyPeriodDTO>(o, "busy"), optionalRecords<GoogleFreeBusyErrorDTO>(o, "errors")};
}

// "calendars" is required, and its absence fails the reply. Each member's key becomes the map key,
// and its value is decoded as one calendar whose busy and errors lists are both optional.
GoogleFreeBusyResponseDTO GoogleFreeBusyResponseDTO::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    GoogleFreeBusyResponseDTO response;
    for (const auto &[key, element] : o.object("calendars"))
        response.calendars.insert(keyText(key), GoogleFreeBusyCalendarDTO::fromJson(JsonValue(element)));
    return response;
}
