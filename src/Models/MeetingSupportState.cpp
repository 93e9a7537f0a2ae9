/*
 * Compares the in-meeting support state and writes it as deterministic JSON. Correction keys and
 * processed ids are written in the byte order of their upper-case id text, so equal states give
 * equal bytes whatever order the hash containers hold. fromJson reads the same shape back and
 * rejects any correction key that is not a UUID. fresh builds the state for a newly chosen guide.
 */
#include "Models/MeetingSupportState.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

#include <algorithm>
#include <vector>

namespace {

// Ids in the order of their upper-case text, the order they are written in.
std::vector<std::pair<QByteArray, QUuid>> sortedByText(auto &&ids)
{
    // Each id is paired with its text, so the text is made once rather than in every comparison.
    std::vector<std::pair<QByteArray, QUuid>> out;
    for (const QUuid &id : ids)
        out.emplace_back(UuidText::upperUtf8(id), id);
    // Distinct ids have distinct texts, so there are no ties and an unstable sort still gives one
    // order.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

} // namespace

MeetingSupportState MeetingSupportState::fresh(const MeetingGuide &guide)
{
    MeetingSupportState state;
    // Messages are stripped here, which keeps the stored guide free of them.
    state.guide = guide.withoutMessages();
    return state;
}

bool MeetingSupportState::operator==(const MeetingSupportState &other) const
{
    // Sizes are checked first so the lookup loop below proves both maps hold the same keys; QHash
    // equality would compare the texts exactly rather than canonically.
    if (!(guide == other.guide) || report != other.report || corrections.size() != other.corrections.size())
        return false;
    for (auto it = corrections.cbegin(); it != corrections.cend(); ++it) {
        const auto match = other.corrections.constFind(it.key());
        if (match == other.corrections.cend() || !UnicodeText::canonicallyEqual(it.value(), match.value()))
            return false;
    }
    // Set equality ignores order; updatedAt must match exactly.
    return processedIDs == other.processedIDs
        && UnicodeText::canonicallyEqualOptional(analyzedNotes, other.analyzedNotes) && updatedAt == other.updatedAt;
}

void MeetingSupportState::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("guide", guide);
    w.optionalField("report", report);
    w.key("corrections");
    w.beginObject();
    for (const auto &[text, id] : sortedByText(corrections.keys())) {
        // The upper-case text is the JSON key, and the value is looked up by the id it came from.
        w.key(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        w.value(corrections.value(id));
    }
    w.endObject();
    w.key("processedIDs");
    w.beginArray();
    for (const auto &entry : sortedByText(processedIDs))
        w.value(entry.second);
    w.endArray();
    w.optionalField("analyzedNotes", analyzedNotes);
    // Uses the caller's date encoding, which fromJson must be given as well.
    w.optionalField("updatedAt", updatedAt, dates);
    w.endObject();
}

MeetingSupportState MeetingSupportState::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingSupportState s;
    s.guide = MeetingGuide::fromJson(o.required("guide"));
    if (const auto report = o.optional("report"))
        s.report = MeetingSupportReport::fromJson(*report);
    for (auto field : o.object("corrections")) {
        // A key that does not parse stops the whole read with dataCorrupted.
        const std::optional<QUuid> id = UuidText::parse(std::string_view(field.key));
        if (!id)
            throw JsonDecodeError(JsonDecodeError::Kind::dataCorrupted,
                QStringLiteral("Attempted to decode UUID from invalid UUID string."));
        // Two keys that parse to the same id keep the later value.
        s.corrections.insert(*id, JsonValue(field.value).toString());
    }
    for (auto element : o.array("processedIDs"))
        s.processedIDs.insert(JsonValue(element).toUuid());
    s.analyzedNotes = o.optionalString("analyzedNotes");
    s.updatedAt = o.optionalDate("updatedAt", dates);
    return s;
}
