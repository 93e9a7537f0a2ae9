// The meeting AI's answers: minutes and chat answers, validated against the request they answer,
// and the support report. The input is the answer, optionally preceded by a request record (dates
// since 1970) and a NUL byte; without one the answer is checked against a small fixed request.
// What validates must be stored and read back equal (minutes, and a chat turn holding the answer).
#include "FuzzRoundTrip.h"

#include "Models/MeetingAnswerValidationError.h"
#include "Models/MeetingChatTurn.h"
#include "Models/MeetingSummary.h"
#include "Models/MeetingSummaryRequest.h"
#include "Models/MeetingSupportReport.h"

namespace {

MeetingSummaryRequest fixedRequest()
{
    MeetingSummaryRequest request;
    request.id = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a1b-2c3d4e5f6a7b}"));
    request.workspaceID = QStringLiteral("workspace");
    request.submitted = true;
    request.title = QStringLiteral("定例会議");
    request.notes = QStringLiteral("議題: 予算");
    const Date at = Date::fromSecondsSince1970(1767225600.0);
    request.segments = {
        {QUuid(QStringLiteral("{0a000000-0000-4000-8000-000000000001}")), MeetingAudioSource::mixed, at,
         QStringLiteral("予算を確認します"), true},
        {QUuid(QStringLiteral("{0a000000-0000-4000-8000-000000000002}")), MeetingAudioSource::mixed,
         at.addingTimeInterval(5), QStringLiteral("来週までに提出"), true},
    };
    return request;
}

void checkAnswers(const QString &output, const MeetingSummaryRequest &request)
{
    const Date generatedAt = Date::fromSecondsSince1970(1767229200.0);
    try {
        const MeetingSummary minutes = MeetingSummary::decode(output, request, generatedAt);
        Fuzz::expectReadsBack(minutes, DateEncoding::secondsSince2001, "minutes in a meeting file");
        Fuzz::expectReadsBack(minutes, DateEncoding::secondsSince1970, "minutes on the cloud");
    } catch (const JsonDecodeError &) {
    } catch (const MeetingAnswerValidationError &) {
    }
    try {
        MeetingChatTurn turn;
        turn.id = request.id;
        turn.request = request;
        turn.requestFinished = true;
        turn.answer = MeetingChatTurn::decode(output, request);
        turn.createdAt = generatedAt;
        Fuzz::expectReadsBack(turn, DateEncoding::secondsSince2001, "chat answer in a meeting file");
        Fuzz::expectReadsBack(turn, DateEncoding::secondsSince1970, "chat answer on the cloud");
    } catch (const JsonDecodeError &) {
    } catch (const MeetingAnswerValidationError &) {
    }
}

} // namespace

SORVEL_FUZZ_TARGET(meeting_answers)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype separator = input.indexOf('\0');
    QByteArray answer = input;
    MeetingSummaryRequest request = fixedRequest();
    if (separator >= 0) {
        answer = input.mid(separator + 1);
        try {
            request = decodeJson<MeetingSummaryRequest>(input.left(separator), DateEncoding::secondsSince1970);
        } catch (const JsonDecodeError &) {
            return;
        }
    }
    checkAnswers(QString::fromUtf8(answer), request);

    if (const auto document = Fuzz::parseJson(reinterpret_cast<const uint8_t *>(answer.constData()),
                                              static_cast<size_t>(answer.size())))
        Fuzz::roundTrips<MeetingSupportReport>(document->root(), "support report");
}
