/*
 * Compares, writes and reads one earlier question-and-answer pair of chat history as a JSON object
 * with two string fields.
 */
#include "Models/MeetingChatContext.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

bool MeetingChatContext::operator==(const MeetingChatContext &other) const
{
    // Under canonical equivalence, texts that differ only in Unicode normalization compare equal,
    // such as a precomposed accented letter and its decomposed form.
    return UnicodeText::canonicallyEqual(question, other.question) && UnicodeText::canonicallyEqual(answer, other.answer);
}

void MeetingChatContext::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("question", question);
    w.field("answer", answer);
    w.endObject();
}

MeetingChatContext MeetingChatContext::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    MeetingChatContext c;
    c.question = o.string("question");
    c.answer = o.string("answer");
    return c;
}
