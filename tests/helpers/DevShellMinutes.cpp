/*
 * Makes the fake cloud answer each meeting-note job with minutes built from the job's own request.
 * When a job id runs, the handler scans every job body the cloud holds and parses each as a
 * summary request. The one whose id matches becomes minutes JSON, which goes back inside a
 * completed-status envelope.
 */
#include "DevShellMinutes.h"

#include "FakeCloudServer.h"

#include "Models/MeetingSummaryRequest.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

namespace {

void item(JsonWriter &writer, const QString &text, const QStringList &sources)
{
    writer.beginObject();
    writer.field("text", text);
    writer.key("sources");
    writer.beginArray();
    for (const QString &source : sources)
        writer.value(source);
    writer.endArray();
    writer.endObject();
}

// The point quotes the notes' first line, the decision the first utterance and the action the
// last, each cut to 60 characters. A single utterance is cited by both the decision and the
// action. Blank notes and no utterances give three empty arrays.
QByteArray minutesOf(const MeetingSummaryRequest &request)
{
    JsonWriter writer;
    writer.beginObject();
    writer.key("points");
    writer.beginArray();
    if (!request.notes.trimmed().isEmpty())
        item(writer, QStringLiteral("メモの要点: ") + request.notes.section(QLatin1Char('\n'), 0, 0).left(60),
             {QStringLiteral("notes")});
    writer.endArray();
    writer.key("decisions");
    writer.beginArray();
    if (!request.segments.isEmpty())
        item(writer, QStringLiteral("決定: ") + request.segments.first().text.left(60),
             {UuidText::lower(request.segments.first().id)});
    writer.endArray();
    writer.key("actions");
    writer.beginArray();
    if (!request.segments.isEmpty()) {
        QStringList sources {UuidText::lower(request.segments.last().id)};
        if (!request.notes.trimmed().isEmpty())
            sources.prepend(QStringLiteral("notes"));
        item(writer, QStringLiteral("次回までに: ") + request.segments.last().text.left(60), sources);
    }
    writer.endArray();
    writer.endObject();
    return writer.take();
}

} // namespace

namespace DevShellMinutes {

void install(FakeCloudServer &cloud)
{
    // The handler keeps a reference to cloud, so the server must outlive it. The loop does not
    // stop on a match, so the last matching body wins, and no match yields "{}".
    cloud.setMeetingNoteRun([&cloud](const QString &id) {
        QByteArray output = "{}";
        for (const QByteArray &body : cloud.meetingNoteJobs()) {
            try {
                const JsonDocument document = JsonDocument::parse(body);
                const MeetingSummaryRequest request =
                    MeetingSummaryRequest::fromJson(document.root(), DateEncoding::secondsSince1970);
                if (UuidText::lower(request.id) == id.toLower())
                    output = minutesOf(request);
            } catch (const std::exception &) {
                // Not a request of ours: answered with empty minutes.
            }
        }
        JsonWriter writer;
        writer.beginObject();
        writer.field("id", id);
        writer.field("status", QStringLiteral("completed"));
        // The minutes are embedded as a JSON string, not a nested object.
        writer.field("output", QString::fromUtf8(output));
        writer.field("endedAt", qint64(1700000100));
        writer.endObject();
        return writer.take();
    });
}

} // namespace DevShellMinutes
