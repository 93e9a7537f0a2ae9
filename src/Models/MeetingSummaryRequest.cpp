/*
 * Decides whether a stored request still belongs to the current account, lists what its answer may
 * cite, compares requests and reads and writes them as JSON. The set from admissibleSources is
 * what MeetingSummary::decode checks cited sources against. writeJson and fromJson use the same
 * keys, so a written request reads back, with the caller's date encoding used for both.
 */
#include "Models/MeetingSummaryRequest.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

bool MeetingSummaryRequest::belongsTo(const std::optional<QString> &currentWorkspaceID,
                                      const QString &currentConnectionID) const
{
    // The workspace id wins: a request that has one is judged only by it, even when the connection
    // ids match, and it belongs to nothing while there is no current workspace.
    if (workspaceID)
        return currentWorkspaceID && *currentWorkspaceID == *workspaceID;
    if (connectionID)
        return *connectionID == currentConnectionID;
    return false;
}

QSet<QString> MeetingSummaryRequest::admissibleSources() const
{
    QSet<QString> sources;
    // One slot more than the segments, for "notes".
    sources.reserve(segments.size() + 1);
    for (const MeetingSegment &segment : segments)
        sources.insert(UuidText::lower(segment.id));
    // Blank notes are not citable: notes of only spaces and line breaks leave just the segment
    // ids.
    if (!notes.trimmed().isEmpty())
        sources.insert(QStringLiteral("notes"));
    return sources;
}

bool MeetingSummaryRequest::operator==(const MeetingSummaryRequest &other) const
{
    // Id, the submitted flag, history and segments compare exactly; texts compare under canonical
    // equivalence, so composed and decomposed forms of the same text are equal.
    return id == other.id && UnicodeText::canonicallyEqualOptional(connectionID, other.connectionID)
        && UnicodeText::canonicallyEqualOptional(workspaceID, other.workspaceID) && submitted == other.submitted
        && UnicodeText::canonicallyEqualOptional(question, other.question) && history == other.history
        && UnicodeText::canonicallyEqual(title, other.title) && UnicodeText::canonicallyEqual(notes, other.notes)
        && segments == other.segments;
}

void MeetingSummaryRequest::writeJson(JsonWriter &w, DateEncoding dates) const
{
    w.beginObject();
    w.field("id", id);
    w.optionalField("connectionID", connectionID);
    w.optionalField("workspaceID", workspaceID);
    w.field("submitted", submitted);
    w.optionalField("question", question);
    w.optionalField("history", history);
    w.field("title", title);
    w.field("notes", notes);
    w.key("segments");
    w.beginArray();
    for (const MeetingSegment &segment : segments)
        segment.writeJson(w, dates);
    w.endArray();
    w.endObject();
}

MeetingSummaryRequest MeetingSummaryRequest::fromJson(const JsonValue &value, DateEncoding dates)
{
    const JsonObject o = value.toObject();
    MeetingSummaryRequest r;
    r.id = o.uuid("id");
    r.connectionID = o.optionalString("connectionID");
    r.workspaceID = o.optionalString("workspaceID");
    r.submitted = o.boolean("submitted");
    r.question = o.optionalString("question");
    // A missing key leaves history unset, which stays distinct from an empty list.
    if (const auto history = o.optional("history"))
        r.history = history->toArray().decode<MeetingChatContext>();
    r.title = o.string("title");
    r.notes = o.string("notes");
    r.segments = o.array("segments").map([dates](const JsonValue &v) { return MeetingSegment::fromJson(v, dates); });
    return r;
}
