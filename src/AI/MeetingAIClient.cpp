/*
 * Sends title, guide and support requests to the cloud's meeting AI and checks what comes back.
 * Each public call goes through request, which first runs checkUsable and then posts the body to
 * meeting-ai/<operation> with the cloud client's send. The connection id copied at construction is
 * compared with the cloud's current id on every check, so a client built before a reconnection
 * refuses to send. The title and guide calls limit the text they send and refuse over-long or
 * malformed answers with MeetingAIError.
 */
#include "AI/MeetingAIClient.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingAIError.h"
#include "Models/MeetingGuide.h"
#include "Models/MeetingGuideProposal.h"
#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportInput.h"
#include "Models/MeetingSupportReport.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <QObject>
#include <QStringList>

namespace {

struct TitleAnswer {
    QString title;

    // Only the title member of the reply is read.
    static TitleAnswer fromJson(const JsonValue &value) { return {value.toObject().string("title")}; }
};

// A character whose first code point breaks a line.
bool hasLineBreak(const QString &text)
{
    // Scans UTF-16 units. All seven code points lie in the basic plane, so each is a single unit:
    // LF, VT, FF, CR, NEL and the two Unicode separators.
    for (const QChar c : text)
        switch (c.unicode()) {
        case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
            return true;
        default:
            break;
        }
    return false;
}

} // namespace

MeetingAIClient::MeetingAIClient(RIRavedStore *cloud)
    : m_cloud(cloud)
{
    // With a null cloud the connection id stays empty, so isAvailable is false and checkUsable
    // throws the sign-in error.
    if (cloud)
        m_connectionID = cloud->connectionID();
}

RIRavedStore *MeetingAIClient::cloud() const
{
    return m_cloud;
}

bool MeetingAIClient::isAvailable() const
{
    // Without this match, a client made before a reconnection would report on the new connection's
    // session.
    if (!m_cloud || !m_connectionID || *m_connectionID != m_cloud->connectionID())
        return false;
    const auto &session = m_cloud->session();
    return session && session->offers(QStringLiteral("managed-openai"));
}

void MeetingAIClient::observeAvailability(QObject *receiver, std::function<void()> onChange) const
{
    if (!m_cloud || !receiver)
        return;
    // All three signals call the same callback. Passing receiver as the context drops the
    // connections when the receiver is destroyed, and destroyed covers the cloud client going
    // away.
    QObject::connect(m_cloud, &RIRavedStore::sessionChanged, receiver, onChange);
    QObject::connect(m_cloud, &RIRavedStore::connectionIDChanged, receiver, onChange);
    QObject::connect(m_cloud, &QObject::destroyed, receiver, onChange);
}

void MeetingAIClient::checkUsable() const
{
    // The order matters: a missing client asks for sign-in, a changed connection becomes a
    // cancellation rather than an error, and only after that is the service offer checked.
    if (!m_cloud)
        throw MeetingAIError(MeetingAIError::signInText());
    if (!m_connectionID || *m_connectionID != m_cloud->connectionID())
        throw CancellationError(CancellationError::Reason::sessionChanged);
    if (!isAvailable())
        throw MeetingAIError(MeetingAIError::unavailableText());
}

template <typename T>
QCoro::Task<T> MeetingAIClient::request(QString operation, QByteArray body, std::stop_token stop) const
{
    // Runs before the request is sent, so a refused call fails without any network traffic.
    checkUsable();
    // The client is a value: keep the cloud client by a guard of this frame's own.
    QPointer<RIRavedStore> cloud = m_cloud;
    co_return co_await cloud->send<T>("POST", QStringLiteral("meeting-ai/") + operation, std::move(body),
                                      std::nullopt, std::nullopt, std::move(stop));
}

QByteArray MeetingAIClient::titleBody(const MeetingRecord &record)
{
    QStringList finals;
    // Only final segments are kept, one per line, in record order.
    for (const MeetingSegment &segment : record.segments)
        if (segment.isFinal)
            finals.append(segment.text);
    QString transcript = finals.join(QLatin1Char('\n'));
    // A transcript over 12000 characters keeps its first and last 6000, joined by a line holding
    // an ellipsis; 15000 characters become 6000, the marker, then 6000.
    if (UnicodeText::longerThan(transcript, kTitleTranscriptLimit))
        transcript = UnicodeText::graphemePrefix(transcript, kTitleTranscriptHalf) + QStringLiteral("\n…\n")
                     + UnicodeText::graphemeSuffix(transcript, kTitleTranscriptHalf);
    QString summary;
    // The summary stays empty when there is no support or no report; otherwise its first 2000
    // characters are sent.
    if (record.support && record.support->report)
        summary = UnicodeText::graphemePrefix(record.support->report->summary, kTitleSummaryLength);

    JsonWriter writer;
    writer.beginObject();
    writer.field("transcript", transcript);
    writer.field("notes", UnicodeText::graphemePrefix(record.notes, kTitleNotesLength));
    writer.field("summary", summary);
    writer.endObject();
    return writer.take();
}

QCoro::Task<QString> MeetingAIClient::meetingTitle(MeetingRecord record, std::stop_token stop) const
{
    const TitleAnswer answer = co_await request<TitleAnswer>(QStringLiteral("title"), titleBody(record), std::move(stop));
    const QString title = answer.title.trimmed();
    // The title is trimmed before the checks, so surrounding spaces do not count. An empty title,
    // one of 81 characters or one with any line break inside is refused.
    if (title.isEmpty() || UnicodeText::longerThan(title, kTitleLimit) || hasLineBreak(title))
        throw MeetingAIError(MeetingAIError::titleText());
    co_return title;
}

QCoro::Task<MeetingGuideProposal> MeetingAIClient::guideProposal(MeetingGuide guide, std::stop_token stop) const
{
    // Every line of the history counts, also those too old to be sent.
    bool tooLong = UnicodeText::longerThan(guide.instructions, MeetingGuide::kMaxInstructionsLength)
                   || UnicodeText::longerThan(guide.name, MeetingGuide::kMaxNameLength);
    // One message over 4000 characters is enough to fail the whole call before anything is sent.
    for (const MeetingGuideMessage &message : guide.messages)
        tooLong = tooLong || UnicodeText::longerThan(message.text, kGuideMessageLimit);
    if (tooLong)
        throw MeetingAIError(MeetingAIError::guideTooLongText());
    // guide is a copy, so the caller keeps its full history. With 20 messages, the 9th to the 20th
    // are sent.
    if (guide.messages.size() > kGuideMessagesSent)
        guide.messages = guide.messages.last(kGuideMessagesSent);

    MeetingGuideProposal proposal =
        co_await request<MeetingGuideProposal>(QStringLiteral("guide"), encodeJson(guide), std::move(stop));
    // The name and instructions are held to the guide's own limits, so an accepted proposal fits a
    // guide; the reply is held to 4000 characters.
    if (UnicodeText::longerThan(proposal.name, MeetingGuide::kMaxNameLength)
        || UnicodeText::longerThan(proposal.instructions, MeetingGuide::kMaxInstructionsLength)
        || UnicodeText::longerThan(proposal.reply, kProposalReplyLimit))
        throw MeetingAIError(MeetingAIError::proposalTooLongText());
    co_return proposal;
}

QCoro::Task<MeetingSupportReport> MeetingAIClient::support(MeetingSupportInput input, std::stop_token stop) const
{
    // The report is returned as decoded, with no limit checked here.
    co_return co_await request<MeetingSupportReport>(QStringLiteral("support"), encodeJson(input), std::move(stop));
}
