/*
 * Encodes and decodes one stored event as a JSON object, hashes it, and sets the rule for stored
 * link text. writeJson and fromJson use the same keys. recurrence and meetURL are written only
 * when present and read only when their key exists. A read meetURL passes through storedLink, so
 * the decoded value matches what the next save writes. qHash folds in all twenty-four fields, in
 * line with the defaulted equality.
 */
#include "Models/CalendarEvent.h"

#include "Support/HashSupport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

const QUrl &CalendarEvent::pendingMeetURL()
{
    // Built once and shared; the scheme marks a meeting link that is still to be created.
    static const QUrl url(QStringLiteral("sorvel://meet/pending"));
    return url;
}

std::optional<QUrl> storedLink(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing rejects text with characters QUrl would otherwise repair silently.
    const QUrl parsed(text, QUrl::StrictMode);
    // Only absolute links are kept, so "meet/x" without a scheme gives none.
    if (!parsed.isValid() || parsed.isRelative())
        return std::nullopt;
    // The text that is written, read again: the value held is then the value a reload gives. Text
    // already in that form reads back as what was just parsed.
    const QString written = parsed.toString(QUrl::FullyEncoded);
    // Text already in fully encoded form skips the second parse and keeps the value just read.
    if (written == text)
        return parsed;
    // The reparse can still fail or turn relative, and then the link is refused as well.
    const QUrl url(written, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

QUrl decodeURL(const JsonValue &value)
{
    const auto url = storedLink(value.toString());
    if (!url)
        throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
    return *url;
}

void CalendarEvent::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("groupID", groupID);
    w.optionalField("sourceEventID", sourceEventID);
    w.field("kind", enumText(kind));
    w.field("title", title);
    w.field("start", start, DateEncoding::iso8601);
    w.field("end", end, DateEncoding::iso8601);
    w.field("isAllDay", isAllDay);
    // An absent recurrence omits the key, which fromJson reads as no recurrence.
    if (recurrence)
        w.field("recurrence", enumText(*recurrence));
    w.field("calendarID", calendarID);
    w.optionalField("tagID", tagID);
    w.field("location", location);
    w.field("notes", notes);
    w.field("guests", guests);
    w.field("notifications", notifications);
    // The fully encoded text is the form storedLink settles on, so writing then reading gives back
    // an equal value.
    if (meetURL)
        w.field("meetURL", meetURL->toString(QUrl::FullyEncoded));
    w.field("availability", enumText(availability));
    w.field("visibility", enumText(visibility));
    w.field("isCompleted", isCompleted);
    w.field("isGeneratedBusyBlock", isGeneratedBusyBlock);
    w.optionalField("externalUID", externalUID);
    w.optionalField("googleEventID", googleEventID);
    w.optionalField("googleETag", googleETag);
    w.optionalField("googleUpdatedAt", googleUpdatedAt, DateEncoding::iso8601);
    w.endObject();
}

CalendarEvent CalendarEvent::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    CalendarEvent e;
    e.id = o.uuid("id");
    e.groupID = o.uuid("groupID");
    e.sourceEventID = o.optionalUuid("sourceEventID");
    e.kind = decodeEnumField<EventKind>(o, "kind");
    e.title = o.string("title");
    e.start = o.date("start", DateEncoding::iso8601);
    e.end = o.date("end", DateEncoding::iso8601);
    e.isAllDay = o.boolean("isAllDay");
    e.recurrence = decodeOptionalEnumField<EventRecurrence>(o, "recurrence");
    e.calendarID = o.uuid("calendarID");
    e.tagID = o.optionalUuid("tagID");
    e.location = o.string("location");
    e.notes = o.string("notes");
    e.guests = o.array("guests").decode<Guest>();
    // Each reminder is read as a 64-bit integer and narrowed only after the range check that
    // follows.
    e.notifications = o.array("notifications").map([](const JsonValue &v) {
        const qint64 minutes = v.toInt();
        if (minutes < std::numeric_limits<int>::min() || minutes > std::numeric_limits<int>::max())
            throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                                  QStringLiteral("Parsed JSON number does not fit in Int."));
        return static_cast<int>(minutes);
    });
    // The key is optional, but a present one must hold a valid link, or decoding throws.
    if (const auto url = o.optional("meetURL"))
        e.meetURL = decodeURL(*url);
    e.availability = decodeEnumField<Availability>(o, "availability");
    e.visibility = decodeEnumField<EventVisibility>(o, "visibility");
    e.isCompleted = o.boolean("isCompleted");
    e.isGeneratedBusyBlock = o.boolean("isGeneratedBusyBlock");
    e.externalUID = o.optionalString("externalUID");
    e.googleEventID = o.optionalString("googleEventID");
    e.googleETag = o.optionalString("googleETag");
    e.googleUpdatedAt = o.optionalDate("googleUpdatedAt", DateEncoding::iso8601);
    return e;
}

size_t qHash(const CalendarEvent &e, size_t seed)
{
    // The fields are fed in three chained qHashMulti calls, each seeded with the previous result.
    size_t h = qHashMulti(seed, e.id, e.groupID, qHashOptional(e.sourceEventID), static_cast<int>(e.kind), e.title,
                          e.start, e.end, e.isAllDay);
    // An absent recurrence hashes as -1, which none of the cases (0 to 2) takes, so it differs
    // from daily.
    h = qHashMulti(h, e.recurrence ? static_cast<int>(*e.recurrence) : -1, e.calendarID, qHashOptional(e.tagID),
                   e.location, e.notes, qHashRange(e.guests.begin(), e.guests.end()),
                   qHashRange(e.notifications.begin(), e.notifications.end()));
    return qHashMulti(h, qHashOptional(e.meetURL), static_cast<int>(e.availability), static_cast<int>(e.visibility),
                      e.isCompleted, e.isGeneratedBusyBlock, qHashOptional(e.externalUID),
                      qHashOptional(e.googleEventID), qHashOptional(e.googleETag), qHashOptional(e.googleUpdatedAt));
}
