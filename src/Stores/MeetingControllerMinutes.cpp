// Minutes jobs: the request attached to a record, the polling pass that submits and asks about
// it, and the user's own notes and edited minutes.

#include "Stores/MeetingController.h"

#include "AI/MeetingNotesTooLargeError.h"
#include "AI/RIRavedStore.h"
#include "Stores/MeetingControllerInternals.h"

#include <QScopeGuard>

namespace {

// Three kinds, each mapped to its own minutes error message below.
enum class FailureKind { cancellation, tooLarge, other };

FailureKind classify(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError &) {
        return FailureKind::cancellation;
    } catch (const MeetingNotesTooLargeError &) {
        return FailureKind::tooLarge;
    } catch (...) {
        return FailureKind::other;
    }
}

} // namespace

// newRequest takes a snapshot of the title, notes and transcript paragraphs as they are now, so
// later edits are not in this job. m_riRaved must be non-null, and callers check the session
// first.
MeetingSummaryRequest MeetingController::newRequest(const MeetingRecord &record) const
{
    MeetingSummaryRequest request;
    request.id = QUuid::createUuid();
    request.connectionID = m_riRaved->connectionID();
    request.workspaceID = m_riRaved->workspaceID();
    request.submitted = false;
    request.title = record.title;
    request.notes = record.notes;
    request.segments = record.transcriptParagraphs();
    return request;
}

void MeetingController::updateNotes(const QString &notes, const QUuid &id)
{
    // modifyRecord returns false for an unknown id, and then nothing is marked dirty.
    if (modifyRecord(id, [&notes](MeetingRecord &r) { r.notes = notes; }))
        markDirty(id);
}

void MeetingController::updateSummary(const MeetingSummary &summary, const QUuid &id)
{
    if (modifyRecord(id, [&summary](MeetingRecord &r) { r.summary = summary; }))
        markDirty(id);
}

QCoro::Task<void> MeetingController::generateNotes(QUuid id)
{
    // Minutes are refused while this record is still being captured.
    if (m_isClosing || m_activeID == id)
        co_return;
    const MeetingRecord *target = record(id);
    if (!target)
        co_return;
    if (!m_riRaved || !m_riRaved->session()) {
        showCloudSettings();
        co_return;
    }
    if (target->notes.trimmed().isEmpty() && target->segments.isEmpty())
        co_return;
    const std::optional<QString> workspaceID = m_riRaved->workspaceID();
    const QString connectionID = m_riRaved->connectionID();
    // A request is kept only if it belongs to the current workspace and connection; otherwise a
    // new snapshot replaces it.
    const bool keepsRequest = target->summaryRequest && target->summaryRequest->belongsTo(workspaceID, connectionID);
    // A request of this account is resumed as it is: same job, same snapshot.
    std::optional<MeetingSummaryRequest> request;
    if (!keepsRequest)
        request = newRequest(*target);
    modifyRecord(id, [&request](MeetingRecord &r) {
        if (request)
            r.summaryRequest = request;
        // Clearing the error puts the record back into pollSummaries' pass, which skips records
        // that carry an error.
        r.summaryError.reset();
    });
    markDirty(id);
    QPointer<MeetingController> self(this);
    if (co_await save() && self)
        co_await pollSummaries();
}

QCoro::Task<void> MeetingController::pollSummaries(std::stop_token stop)
{
    // The m_pollingSummary flag lets only one pass run at a time, and the scope guard clears it on
    // every exit.
    if (m_isClosing || stop.stop_requested() || m_pollingSummary || !m_riRaved || !m_riRaved->session())
        co_return;
    QPointer<MeetingController> self(this);
    QPointer<RIRavedStore> cloud = m_riRaved;
    m_pollingSummary = true;
    const auto finished = qScopeGuard([self] {
        if (self)
            self->m_pollingSummary = false;
    });
    const auto ends = [&] { return !self || m_isClosing || stop.stop_requested() || !cloud; };

    // Copies are taken because the awaits below can change m_records.
    QList<MeetingRecord> open;
    for (const MeetingRecord &r : std::as_const(m_records))
        if (r.summaryRequest && !r.summaryError)
            open.append(r);

    for (const MeetingRecord &copy : std::as_const(open)) {
        if (ends())
            co_return;
        MeetingSummaryRequest request = *copy.summaryRequest;
        const QUuid recordID = copy.id;
        // Only the request that was sent is acted on: a replaced one keeps its own state.
        const auto holdsRequest
            = [&](const MeetingRecord &r) { return r.summaryRequest && r.summaryRequest->id == request.id; };
        std::exception_ptr failure;
        if (!request.belongsTo(cloud->workspaceID(), cloud->connectionID()))
            failure = std::make_exception_ptr(CancellationError(CancellationError::Reason::sessionChanged));

        if (!failure && !request.submitted) {
            try {
                co_await cloud->submitMeetingNotes(request, stop);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                if (ends())
                    co_return;
                const MeetingRecord *current = record(recordID);
                // During the submission the record may have been deleted or its request replaced
                // by generateNotes. Either case is skipped without a write.
                if (!current || !holdsRequest(*current))
                    continue;
                modifyRecord(recordID, [](MeetingRecord &r) { r.summaryRequest->submitted = true; });
                request.submitted = true;
                markDirty(recordID);
                if (!co_await save())
                    continue; // asked about in a later pass
                if (ends())
                    co_return;
            }
        }

        std::optional<MeetingRun> run;
        if (!failure) {
            try {
                run = co_await cloud->meetingNotesResult(request.id, stop);
            } catch (...) {
                failure = std::current_exception();
            }
        }

        if (ends())
            co_return;
        const MeetingRecord *current = record(recordID);
        // The same check runs after the fetch, so a result never lands on a request that has been
        // replaced.
        if (!current || !holdsRequest(*current))
            continue;

        if (failure) {
            const FailureKind kind = classify(failure);
            modifyRecord(recordID, [kind](MeetingRecord &r) {
                switch (kind) {
                // A cancellation keeps the request. A later generateNotes replaces it if the
                // connection changed, or resumes it otherwise.
                case FailureKind::cancellation:
                    r.summaryError = QStringLiteral(
                        "RI Ravedの接続が変更されました。現在の接続で生成するには再試行してください。");
                    break;
                case FailureKind::tooLarge:
                    // A too-large job drops its request, so the next attempt builds a new snapshot
                    // from the edited title and notes.
                    r.summaryRequest.reset();
                    r.summaryError = QStringLiteral(
                        "会議名が空か、内容が長すぎます。会議名とメモを確認して再試行してください。元の記録は"
                        "保存されています。");
                    break;
                case FailureKind::other:
                    r.summaryError = QStringLiteral(
                        "議事録を生成できませんでした。RI Ravedの接続・サーバーの対応状況を確認して再試行"
                        "してください。");
                    break;
                }
            });
        } else if (run->status == QLatin1String("completed")) {
            std::optional<MeetingSummary> minutes;
            try {
                // The generated time falls back in order: the run's end, then the recording's end,
                // then the scheduled end.
                const Date generatedAt = run->endedAt.value_or(copy.recordingEndedAt.value_or(copy.end));
                minutes = MeetingSummary::decode(run->output, request, generatedAt);
            } catch (const std::exception &) { }
            modifyRecord(recordID, [&minutes](MeetingRecord &r) {
                if (minutes)
                    r.summary = minutes;
                else
                    r.summaryError = QStringLiteral("議事録の形式・根拠を確認できませんでした。再生成してください。");
                // The request is dropped on success and on decode failure alike, so neither is
                // asked about again.
                r.summaryRequest.reset();
            });
        } else if (run->status != QLatin1String("queued") && run->status != QLatin1String("running")) {
            const QString message
                = cloudFailureText(run->error).value_or(QStringLiteral("議事録を生成できませんでした。再試行してください。"));
            modifyRecord(recordID, [&message](MeetingRecord &r) {
                r.summaryRequest.reset();
                r.summaryError = message;
            });
        }
        // Queued and running jobs are saved again too, with nothing changed.
        markDirty(recordID);
        co_await save();
    }
    if (ends())
        co_return;
    // Chats are polled after every summary, with the same cloud and stop token.
    co_await pollChats(cloud, stop);
}
