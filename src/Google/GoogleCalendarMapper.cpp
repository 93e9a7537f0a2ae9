/*
 * Converts between Google Calendar event records and CalendarEvent in both directions. Reading
 * goes through event(): it drops cancelled or id-less records, places the record in time with
 * dates(), trims every instant to whole seconds through storedInstant, and fills the rest from the
 * record and its private extended properties. Writing goes through insertRequest() and patch(),
 * which share timePoint, attendees, reminders and the other small writers, so a field is formatted
 * the same whether it is sent whole or as a change. Date-times are written in the given zone as
 * hand-built RFC 3339 text.
 */
#include "Google/GoogleCalendarMapper.h"

#include "Google/StableUUID.h"
#include "Support/DateCodec.h"
#include "Support/UuidText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace GoogleCalendarMapper {
namespace {

// The placed span of an event: its start and exclusive end as whole-second instants, with isAllDay
// true only when both ends came from date-only fields.
struct EventDates {
    Date start;
    Date end;
    bool isAllDay = false;
};

QString trimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Reads count ASCII digits starting at position at into value and fails on any other character. It
// does no bounds check, so every caller checks the text length first. For "0915" with count 4,
// value goes 0, 9, 91, 915.
bool readDigits(QStringView text, qsizetype at, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// Google may send fractions of a second; the store keeps whole seconds. Both the event held and
// the remote version it is compared with take the whole second, so a reload, the next sync and a
// conflict check all see the same instant. Instants no stored date can hold are none.
std::optional<Date> storedInstant(std::optional<Date> date)
{
    // A missing date and one outside what Date supports both give none, so callers handle them the
    // same way.
    if (!date || !date->isSupported())
        return std::nullopt;
    return DateCodec::wholeSecond(*date);
}

// "yyyy-MM-dd", nothing more.
std::optional<QDate> parseDay(QStringView text)
{
    int year = 0, month = 0, day = 0;
    // The length check comes first so that the fixed offsets below stay inside the text. QDate
    // then rejects impossible values such as month 13 or day 31 in a 30-day month.
    if (text.size() != 10 || !readDigits(text, 0, 4, year) || text[4] != QLatin1Char('-')
        || !readDigits(text, 5, 2, month) || text[7] != QLatin1Char('-') || !readDigits(text, 8, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Midnight at the start of the day in the zone (the first moment of the day where midnight is
// skipped by a clock change).
std::optional<Date> parseDate(const std::optional<QString> &text, const QTimeZone &timeZone)
{
    if (!text)
        return std::nullopt;
    const auto day = parseDay(*text);
    if (!day)
        return std::nullopt;
    // startOfDay can return an invalid QDateTime, and that case gives none instead of a shifted
    // instant.
    const QDateTime start = day->startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return storedInstant(Date::fromQDateTime(start));
}

// "yyyy-MM-dd'T'HH:mm:ss" or the same with ".SSSSSS", read in the zone.
std::optional<Date> parseLocalDateTime(const QString &text, const QTimeZone &timeZone)
{
    // Only two exact lengths are accepted: 19 for whole seconds and 26 for a six-digit fraction.
    // Text with an offset or "Z" fails here; parseInstant has already tried it as an internet
    // date-time.
    if (text.size() != 19 && text.size() != 26)
        return std::nullopt;
    const auto day = parseDay(QStringView(text).left(10));
    int hour = 0, minute = 0, second = 0, micros = 0;
    if (!day || text[10] != QLatin1Char('T') || !readDigits(text, 11, 2, hour) || text[13] != QLatin1Char(':')
        || !readDigits(text, 14, 2, minute) || text[16] != QLatin1Char(':') || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // The fraction must be exactly six digits of microseconds: "123456" adds 0.123456 s, which
    // storedInstant drops again in parseDateTime.
    if (text.size() == 26 && (text[19] != QLatin1Char('.') || !readDigits(text, 20, 6, micros)))
        return std::nullopt;
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    // If Qt reports the wall time as invalid in the zone, the result is none.
    const QDateTime local(*day, time, timeZone);
    if (!local.isValid())
        return std::nullopt;
    return Date::fromQDateTime(local).addingTimeInterval(micros / 1e6);
}

// A date-time that carries its own offset wins. Otherwise the text is read as wall time in the
// record's named zone, or in the fallback zone when that name is absent or unknown to the system.
std::optional<Date> parseInstant(const GoogleEventDateTimeDTO &record, const QTimeZone &fallbackTimeZone)
{
    if (!record.dateTime)
        return std::nullopt;
    if (const auto date = DateCodec::parseInternetDateTime(*record.dateTime))
        return date;
    QTimeZone zone = fallbackTimeZone;
    if (record.timeZone) {
        const QTimeZone named(record.timeZone->toUtf8());
        if (named.isValid())
            zone = named;
    }
    return parseLocalDateTime(*record.dateTime, zone);
}

std::optional<Date> parseDateTime(const GoogleEventDateTimeDTO &record, const QTimeZone &fallbackTimeZone)
{
    return storedInstant(parseInstant(record, fallbackTimeZone));
}

// All-day is tried first, and only when both ends carry a date. If that pair fails to parse or
// does not increase, the date-time fields are tried instead. An end equal to or before the start
// gives none, so zero-length events are dropped.
std::optional<EventDates> dates(const std::optional<GoogleEventDateTimeDTO> &start,
                                const std::optional<GoogleEventDateTimeDTO> &end, const QTimeZone &timeZone)
{
    if (!start || !end)
        return std::nullopt;
    if (start->date && end->date) {
        const auto first = parseDate(start->date, timeZone);
        const auto last = parseDate(end->date, timeZone);
        if (first && last && *last > *first)
            return EventDates{*first, *last, true};
    }
    const auto first = parseDateTime(*start, timeZone);
    const auto last = parseDateTime(*end, timeZone);
    if (first && last && *last > *first)
        return EventDates{*first, *last, false};
    return std::nullopt;
}

std::optional<QUuid> uuidProperty(const QMap<QString, QString> &properties, const QString &name)
{
    const auto it = properties.constFind(name);
    if (it == properties.cend())
        return std::nullopt;
    return UuidText::parse(QStringView(*it));
}

// The property holds a comma-separated list. Empty parts are skipped, entries that do not parse
// are passed over, and the first UUID found is the only one kept.
std::optional<QUuid> tagID(const QMap<QString, QString> &properties)
{
    const auto it = properties.constFind(propertyKeys().tagIDs);
    if (it == properties.cend())
        return std::nullopt;
    for (const QStringView entry : QStringView(*it).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto uuid = UuidText::parse(entry.trimmed()))
            return uuid;
    return std::nullopt;
}

// Each line is upper-cased, so case does not matter. Lines that are not RRULE, such as EXDATE, are
// skipped. The first RRULE line decides alone: a frequency other than the three below, yearly for
// instance, gives none without looking at any later rule.
std::optional<EventRecurrence> recurrence(const std::optional<QList<QString>> &lines)
{
    if (!lines)
        return std::nullopt;
    for (const QString &line : *lines) {
        const QString upper = line.toUpper();
        if (!upper.startsWith(QLatin1String("RRULE:")))
            continue;
        // Only the first rule line counts; its interval, count, end and weekdays are dropped.
        if (upper.contains(QLatin1String("FREQ=DAILY")))
            return EventRecurrence::daily;
        if (upper.contains(QLatin1String("FREQ=WEEKLY")))
            return EventRecurrence::weekly;
        if (upper.contains(QLatin1String("FREQ=MONTHLY")))
            return EventRecurrence::monthly;
        return std::nullopt;
    }
    return std::nullopt;
}

// Only what the store can keep and read back: a link it would refuse makes its whole file unreadable.
std::optional<QUrl> link(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return storedLink(*text);
}

// hangoutLink wins when the store accepts it. Otherwise the first video entry point decides, and
// if its uri is refused, no later video entry is tried.
std::optional<QUrl> meetingLink(const GoogleEventDTO &record)
{
    if (const auto hangout = link(record.hangoutLink))
        return hangout;
    if (!record.conferenceData || !record.conferenceData->entryPoints)
        return std::nullopt;
    for (const GoogleConferenceEntryPointDTO &entry : *record.conferenceData->entryPoints)
        if (entry.entryPointType == QLatin1String("video"))
            return link(entry.uri);
    return std::nullopt;
}

// Any other value, including needsAction, an unknown status or none at all, counts as pending.
GuestStatus guestStatus(const std::optional<QString> &responseStatus)
{
    if (responseStatus == QLatin1String("accepted"))
        return GuestStatus::accepted;
    if (responseStatus == QLatin1String("tentative"))
        return GuestStatus::tentative;
    if (responseStatus == QLatin1String("declined"))
        return GuestStatus::declined;
    return GuestStatus::pending;
}

// Attendees without an email are skipped. Each guest id comes from stableUUID over the event's
// local id and the attendee id, or the email when Google sends no id. A blank display name falls
// back to the email.
QList<Guest> guests(const std::optional<QList<GoogleEventAttendeeDTO>> &attendees, const QUuid &localID)
{
    QList<Guest> out;
    if (!attendees)
        return out;
    for (const GoogleEventAttendeeDTO &attendee : *attendees) {
        const QString email = trimmed(attendee.email);
        if (email.isEmpty())
            continue;
        const QString name = trimmed(attendee.displayName);
        out.append(Guest{stableUUID(localID, attendee.id ? *attendee.id : email), name.isEmpty() ? email : name, email,
                         guestStatus(attendee.responseStatus)});
    }
    return out;
}

// Only overrides are read, so default reminders give an empty list. Minutes outside 0 to INT_MAX
// are dropped before the narrowing cast: -5, or any value above 2147483647, is skipped.
QList<int> notifications(const std::optional<GoogleEventRemindersDTO> &reminders)
{
    QList<int> out;
    if (!reminders || !reminders->overrides)
        return out;
    for (const GoogleEventReminderOverrideDTO &reminder : *reminders->overrides)
        if (reminder.minutes >= 0 && reminder.minutes <= std::numeric_limits<int>::max())
            out.append(static_cast<int>(reminder.minutes));
    return out;
}

std::optional<Date> updatedAt(const std::optional<QString> &updated)
{
    if (!updated)
        return std::nullopt;
    return storedInstant(DateCodec::parseInternetDateTime(*updated));
}

// ---- Writing ----

void putDigits(QByteArray &out, qint64 value, int width)
{
    // Writes value as exactly width digits, zero-padded, keeping only the low digits: 7 with width
    // 2 gives "07", and 12345 with width 4 gives "2345". width must stay at most 8, the size of
    // the buffer.
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

QByteArray formatDay(qint64 daysSince1970)
{
    qint64 year = 0;
    int month = 0, day = 0;
    DateCodec::civilFromDays(daysSince1970, year, month, day);
    QByteArray out;
    // The year is clamped into four digits so the text keeps its fixed "yyyy-MM-dd" length.
    putDigits(out, std::clamp<qint64>(year, 0, 9999), 4);
    out.append('-');
    putDigits(out, month, 2);
    out.append('-');
    putDigits(out, day, 2);
    return out;
}

// Division rounded towards negative infinity, which C++ '/' does not do when the signs differ.
// floorDiv(-1, 86400) is -1, the day before 1970, where -1 / 86400 would be 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970 of 0000-01-01 and 9999-12-31.
const qint64 kFirstDay = DateCodec::daysFromCivil(0, 1, 1);
const qint64 kLastDay = DateCodec::daysFromCivil(9999, 12, 31);

// Whole seconds of the instant (towards the earlier second) and the zone's offset then.
std::pair<qint64, int> secondsAndOffset(Date date, const QTimeZone &timeZone)
{
    const qint64 seconds = DateCodec::wholeSecondsSince1970(date);
    // The offset is taken at that exact UTC second, so any daylight saving in force at the instant
    // is applied.
    const int offset = timeZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
    return {seconds, offset};
}

// The "yyyy-MM-dd" day that contains the instant in the zone.
QString formatDate(Date date, const QTimeZone &timeZone)
{
    const auto [seconds, offset] = secondsAndOffset(date, timeZone);
    // Adding the offset before the floor division gives the local day: 23:30 UTC with offset +3600
    // is 00:30 local, one day later.
    return QString::fromLatin1(formatDay(floorDiv(seconds + offset, 86400)));
}

// RFC 3339 in the zone without fractions: its offset, or "Z" for none. An offset with seconds
// (local mean time before standard zones) or a local date outside the four-digit years has no
// exact RFC 3339 form in the zone: the instant is then written in UTC, which names it exactly.
QString formatDateTime(Date date, const QTimeZone &timeZone)
{
    auto [seconds, offset] = secondsAndOffset(date, timeZone);
    qint64 days = floorDiv(seconds + offset, 86400);
    if (offset % 60 != 0 || days < kFirstDay || days > kLastDay) {
        offset = 0;
        days = floorDiv(seconds, 86400);
    }
    const qint64 local = seconds + offset;
    // rest is the number of seconds into the local day, 0 to 86399, because days came from a floor
    // division of the same local seconds. A local value of 3725 with days 0 gives 01:02:05.
    const qint64 rest = local - days * 86400;
    QByteArray out = formatDay(days);
    out.append('T');
    putDigits(out, rest / 3600, 2);
    out.append(':');
    putDigits(out, (rest / 60) % 60, 2);
    out.append(':');
    putDigits(out, rest % 60, 2);
    if (offset == 0) {
        out.append('Z');
    } else {
        // A negative offset is written from its magnitude after a minus sign: -18000 becomes
        // "-05:00".
        const int magnitude = std::abs(offset);
        out.append(offset > 0 ? '+' : '-');
        putDigits(out, magnitude / 3600, 2);
        out.append(':');
        putDigits(out, (magnitude / 60) % 60, 2);
    }
    return QString::fromLatin1(out);
}

// All-day points carry only the date. Timed points carry the date-time and the zone's id, and
// leave the date unset.
GoogleEventDateTimeDTO timePoint(const CalendarEvent &event, Date date, const QTimeZone &timeZone)
{
    if (event.isAllDay)
        return {formatDate(date, timeZone), std::nullopt, std::nullopt};
    return {std::nullopt, formatDateTime(date, timeZone), QString::fromUtf8(timeZone.id())};
}

std::optional<QList<QString>> recurrenceLines(const CalendarEvent &event)
{
    if (!event.recurrence)
        return std::nullopt;
    // The frequency is written as the upper-cased enumText of the stored value. Any interval,
    // count, end or weekdays Google had are not sent back.
    return QList<QString>{QStringLiteral("RRULE:FREQ=") + QString::fromLatin1(enumText(*event.recurrence)).toUpper()};
}

QString responseStatus(GuestStatus status)
{
    switch (status) {
    case GuestStatus::accepted:
        return QStringLiteral("accepted");
    case GuestStatus::tentative:
        return QStringLiteral("tentative");
    case GuestStatus::declined:
        return QStringLiteral("declined");
    case GuestStatus::pending:
        break;
    }
    return QStringLiteral("needsAction");
}

// The attendee id is left unset, and a blank name is sent as absent rather than empty.
QList<GoogleEventAttendeeDTO> attendees(const CalendarEvent &event)
{
    QList<GoogleEventAttendeeDTO> out;
    out.reserve(event.guests.size());
    for (const Guest &guest : event.guests) {
        const QString name = guest.name.trimmed();
        out.append({std::nullopt, guest.email, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                    responseStatus(guest.status)});
    }
    return out;
}

// Each stored notification becomes a popup override with the same minutes, in the same order.
GoogleEventRemindersDTO reminders(const CalendarEvent &event)
{
    QList<GoogleEventReminderOverrideDTO> overrides;
    for (const int minutes : event.notifications)
        overrides.append({QStringLiteral("popup"), minutes});
    return {false, overrides};
}

std::optional<QString> nonEmptyTrimmed(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString transparency(const CalendarEvent &event)
{
    // Only free is sent as transparent; every other availability is sent as opaque, just as
    // reading treats anything but transparent as busy.
    return event.availability == Availability::free ? QStringLiteral("transparent") : QStringLiteral("opaque");
}

QString visibility(const CalendarEvent &event)
{
    // Only normal is sent as default. Reading maps both private and confidential to
    // privateDetails, so a confidential event is written back as private.
    return event.visibility == EventVisibility::normal ? QStringLiteral("default") : QStringLiteral("private");
}

// The request id is passed through unchanged, with hangoutsMeet as the requested conference type.
GoogleConferenceDataRequestDTO conferenceRequest(const QString &requestID)
{
    return {{requestID, {QStringLiteral("hangoutsMeet")}}};
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

std::optional<CalendarEvent> event(const GoogleEventDTO &record, const QUuid &localID, const QUuid &calendarID,
                                   const QTimeZone &timeZone)
{
    if (record.status == QLatin1String("cancelled"))
        return std::nullopt;
    const QString googleID = trimmed(record.id);
    if (googleID.isEmpty())
        return std::nullopt;
    const auto when = dates(record.start, record.end, timeZone);
    if (!when)
        return std::nullopt;
    // A static empty map is used when the record has no private properties, so the lookups below
    // need no absence checks.
    static const QMap<QString, QString> kNoProperties;
    const QMap<QString, QString> &properties = record.extendedProperties && record.extendedProperties->privateProperties
                                                   ? *record.extendedProperties->privateProperties
                                                   : kNoProperties;

    CalendarEvent event;
    event.id = localID;
    // Without a parseable group id, the event forms its own group keyed by its local id.
    event.groupID = uuidProperty(properties, propertyKeys().groupID).value_or(localID);
    event.sourceEventID = uuidProperty(properties, propertyKeys().parentEventID);
    event.kind = EventKind::event;
    const QString title = trimmed(record.summary);
    // A blank summary gets a fixed placeholder title.
    event.title = title.isEmpty() ? QStringLiteral("予定あり") : title;
    event.start = when->start;
    event.end = when->end;
    event.isAllDay = when->isAllDay;
    // Instances of a series carry recurringEventId; the listings ask for single instances.
    event.recurrence = record.recurringEventId ? std::nullopt : recurrence(record.recurrence);
    event.calendarID = calendarID;
    event.tagID = tagID(properties);
    event.location = record.location.value_or(QString());
    event.notes = record.description.value_or(QString());
    event.guests = guests(record.attendees, localID);
    event.notifications = notifications(record.reminders);
    event.meetURL = meetingLink(record);
    event.availability = record.transparency == QLatin1String("transparent") ? Availability::free : Availability::busy;
    event.visibility = record.visibility == QLatin1String("private") || record.visibility == QLatin1String("confidential")
                           ? EventVisibility::privateDetails
                           : EventVisibility::normal;
    event.isCompleted = false;
    // Only the exact text "true" sets the flag, which is the text flag() writes.
    event.isGeneratedBusyBlock = properties.value(propertyKeys().generatedBusyBlock) == QLatin1String("true");
    event.externalUID = record.iCalUID;
    event.googleEventID = googleID;
    event.googleETag = record.etag;
    event.googleUpdatedAt = updatedAt(record.updated);
    return event;
}

// Built once on first use; C++ makes that static initialization thread-safe.
const PropertyKeys &propertyKeys()
{
    static const PropertyKeys keys;
    return keys;
}

std::optional<QString> normalizedTimeZoneIdentifier(const std::optional<QString> &identifier)
{
    if (!identifier)
        return std::nullopt;
    const QString text = identifier->trimmed();
    // A blank id gives none, as does an id the system cannot resolve to a zone.
    if (text.isEmpty() || !QTimeZone(text.toUtf8()).isValid())
        return std::nullopt;
    return text;
}

GoogleEventInsertDTO insertRequest(const CalendarEvent &event, const QTimeZone &timeZone,
                                   const std::optional<QString> &conferenceRequestID)
{
    GoogleEventInsertDTO insert;
    // The local UUID in lower case without hyphens becomes the requested Google event id, so the
    // same event always asks for the same id.
    insert.id = UuidText::lower(event.id).remove(QLatin1Char('-'));
    insert.summary = event.title;
    insert.description = nonEmptyTrimmed(event.notes);
    insert.location = nonEmptyTrimmed(event.location);
    insert.start = timePoint(event, event.start, timeZone);
    insert.end = timePoint(event, event.end, timeZone);
    insert.recurrence = recurrenceLines(event);
    insert.transparency = transparency(event);
    insert.visibility = visibility(event);
    insert.attendees = attendees(event);
    insert.reminders = reminders(event);
    if (conferenceRequestID)
        insert.conferenceData = conferenceRequest(*conferenceRequestID);
    QMap<QString, QString> properties;
    // The group id and busy-block flag are always written. The parent and tag ids are written only
    // when present, so an insert never sends those keys empty.
    properties.insert(QLatin1String(kGroupIDProperty), UuidText::lower(event.groupID));
    properties.insert(QLatin1String(kGeneratedBusyBlockProperty), flag(event.isGeneratedBusyBlock));
    if (event.sourceEventID)
        properties.insert(QLatin1String(kParentEventIDProperty), UuidText::lower(*event.sourceEventID));
    if (event.tagID)
        properties.insert(QLatin1String(kTagIDsProperty), UuidText::lower(*event.tagID));
    insert.extendedProperties.privateProperties = properties;
    return insert;
}

GoogleEventPatchDTO patch(const CalendarEvent &event, const QTimeZone &timeZone, const GoogleEventPatchFields &changes,
                          const std::optional<QString> &conferenceRequestID)
{
    GoogleEventPatchDTO patch;
    // Only the listed fields are set below; every other field of the patch stays as
    // default-constructed.
    patch.etag = event.googleETag;
    // Absent text clears the remote field, so emptying the notes or location removes them instead
    // of keeping the old value.
    const auto valueOrClear = [](const std::optional<QString> &text) {
        return text ? GooglePatchValue<QString>::of(*text) : GooglePatchValue<QString>::clear();
    };
    for (const GoogleEventPatchField field : changes) {
        switch (field) {
        case GoogleEventPatchField::summary:
            patch.summary = GooglePatchValue<QString>::of(event.title);
            break;
        case GoogleEventPatchField::timing:
            patch.start = GooglePatchValue<GoogleEventDateTimeDTO>::of(timePoint(event, event.start, timeZone));
            patch.end = GooglePatchValue<GoogleEventDateTimeDTO>::of(timePoint(event, event.end, timeZone));
            break;
        case GoogleEventPatchField::description:
            patch.description = valueOrClear(nonEmptyTrimmed(event.notes));
            break;
        case GoogleEventPatchField::location:
            patch.location = valueOrClear(nonEmptyTrimmed(event.location));
            break;
        case GoogleEventPatchField::recurrence:
            if (const auto lines = recurrenceLines(event))
                patch.recurrence = GooglePatchValue<QList<QString>>::of(*lines);
            else
                patch.recurrence = GooglePatchValue<QList<QString>>::clear();
            break;
        case GoogleEventPatchField::attendees:
            patch.attendees = GooglePatchValue<QList<GoogleEventAttendeeDTO>>::of(attendees(event));
            break;
        case GoogleEventPatchField::reminders:
            patch.reminders = GooglePatchValue<GoogleEventRemindersDTO>::of(reminders(event));
            break;
        case GoogleEventPatchField::availability:
            patch.transparency = GooglePatchValue<QString>::of(transparency(event));
            break;
        case GoogleEventPatchField::visibility:
            patch.visibility = GooglePatchValue<QString>::of(visibility(event));
            break;
        case GoogleEventPatchField::linkage: {
            GoogleExtendedPropertiesPatchDTO properties;
            properties.privateProperties.insert(QLatin1String(kGroupIDProperty), UuidText::lower(event.groupID));
            properties.privateProperties.insert(QLatin1String(kGeneratedBusyBlockProperty), flag(event.isGeneratedBusyBlock));
            // Unlike insertRequest, a missing parent or tag id is still inserted here, as nullopt,
            // rather than being left out of the map.
            properties.privateProperties.insert(QLatin1String(kParentEventIDProperty),
                                                event.sourceEventID ? std::optional<QString>(UuidText::lower(*event.sourceEventID))
                                                                    : std::nullopt);
            properties.privateProperties.insert(QLatin1String(kTagIDsProperty),
                                                event.tagID ? std::optional<QString>(UuidText::lower(*event.tagID))
                                                            : std::nullopt);
            patch.extendedProperties = GooglePatchValue<GoogleExtendedPropertiesPatchDTO>::of(properties);
            break;
        }
        case GoogleEventPatchField::conference:
            // A request id asks for a new conference. Without one, the conference is cleared only
            // when the event has no meeting link; an event that still has a link leaves the remote
            // conference as it is.
            if (conferenceRequestID)
                patch.conferenceData = GooglePatchValue<GoogleConferenceDataRequestDTO>::of(conferenceRequest(*conferenceRequestID));
            else if (!event.meetURL)
                patch.conferenceData = GooglePatchValue<GoogleConferenceDataRequestDTO>::clear();
            break;
        }
    }
    return patch;
}

} // namespace GoogleCalendarMapper
