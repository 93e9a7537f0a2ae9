/*
 * Checks a chat job's JSON output against the request it answered, and encodes and decodes a whole
 * chat turn with the caller's date encoding. decode parses the output into a summary item and
 * throws MeetingAnswerValidationError when any limit or source check fails. The request's
 * admissible sources decide which citations pass.
 */
#include "Models/MeetingChatTurn.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Models/MeetingAnswerValidationError.h"
#include "Support/UnicodeText.h"

MeetingSummary::Item MeetingChatTurn::decode(const QString &output, const MeetingSummaryRequest &request)
{
    constexpr qsizetype kMaxAnswerScalars = 8000;
    constexpr qsizetype kMaxSources = 100;
    // Malformed JSON throws here, before any limit is checked.
    MeetingSummary::Item item = decodeJson<MeetingSummary::Item>(output.toUtf8());
    // The length counts Unicode scalar values, not UTF-16 units: 8,000 emoji take 16,000 QChars
    // and still pass. A blank text fails even when its sources are valid.
    if (item.text.trimmed().isEmpty() || UnicodeText::scalarCount(item.text) > kMaxAnswerScalars
        || item.sources.size() > kMaxSources || !item.citesOnly(request.admissibleSources()))
        throw MeetingAnswerValidationError();
    return item;
}

bool MeetingChatTurn::operator==(const MeetingChatTurn &other) const
{
    // Only the error text uses canonical equality; the other fields use their own operator==.
    return id == other.id && request == other.request && requestFinished == other.requestFinished
        && answer == other.answer && UnicodeText::canonicallyEqualOptional(error, other.error)
        && createdAt == other.createdAt;
}

void MeetingChatTurn::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("id", id);
    w.field("request", request, dates);
    w.optionalField("requestFinished", requestFinished);
    w.optionalField("answer", answer);
    w.optionalField("error", error);
    w.field("createdAt", createdAt, dates);
    w.endObject();
}

MeetingChatTurn MeetingChatTurn::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingChatTurn t;
    t.id = o.uuid("id");
    t.request = MeetingSummaryRequest::fromJson(o.required("request"), dates);
    t.requestFinished = o.optionalBoolean("requestFinished");
    if (const auto answer = o.optional("answer"))
        t.answer = MeetingSummary::Item::fromJson(*answer);
    t.error = o.optionalString("error");
    t.createdAt = o.date("createdAt", dates);
    return t;
}
