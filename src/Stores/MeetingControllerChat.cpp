// The meeting chat: questions as chat turns, their cloud jobs moved forward by the polling pass,
// and retries.

#include "Stores/MeetingController.h"

#include "AI/MeetingNotesTooLargeError.h"
#include "AI/RIRavedStore.h"
#include "Stores/MeetingControllerInternals.h"
#include "Support/UnicodeText.h"

namespace {

// This text is shared: failureText returns it for a cancelled job, and it covers a job of another
// account or connection.
QString connectionChangedText()
{
    return QStringLiteral("RI Ravedの接続が変更されました。現在の接続で質問するには再試行してください。");
}

// The sentence stored for a failed submission, fetch or validation.
QString failureText(const std::exception_ptr &failure)
{
    // The catch order picks the message: a too-large error first, then a cancellation, then
    // anything else, which gets the generic text.
    try {
        std::rethrow_exception(failure);
    } catch (const MeetingNotesTooLargeError &) {
        return QStringLiteral("会議の内容が長すぎます。送信できるサイズを超えています。");
    } catch (const CancellationError &) {
        return connectionChangedText();
    } catch (...) {
        return QStringLiteral(
            "回答を取得できませんでした。RI Ravedの接続を確認し、他のAI処理が終わってから再試行してください。");
    }
}

} // namespace

// isChatPending scans every record. One pending turn anywhere blocks new questions and retries, so
// at most one chat job is in flight across all meetings.
bool MeetingController::isChatPending() const
{
    for (const MeetingRecord &r : m_records) {
        if (!r.chat)
            continue;
        for (const MeetingChatTurn &turn : *r.chat)
            if (turn.isPending())
                return true;
    }
    return false;
}

// askMeeting returns true only once a turn has been appended. It returns false for a blank,
// overlong or concurrent question, a missing record, no content, or no session, which opens the
// cloud settings instead.
QCoro::Task<bool> MeetingController::askMeeting(QString question, QUuid id)
{
    const QString trimmed = question.trimmed();
    // The length limit counts Unicode scalars, not UTF-16 code units, so a character outside the
    // BMP counts as one.
    if (m_isClosing || trimmed.isEmpty() || UnicodeText::scalarCount(trimmed) > kMaxQuestionScalars || isChatPending())
        co_return false;
    const MeetingRecord *asked = record(id);
    if (!asked)
        co_return false;
    if (!m_riRaved || !m_riRaved->session()) {
        showCloudSettings();
        co_return false;
    }
    if (asked->notes.trimmed().isEmpty() && asked->segments.isEmpty())
        co_return false;

    MeetingSummaryRequest request = newRequest(*asked);
    request.question = trimmed;
    QList<MeetingChatContext> history;
    // The history holds only turns that have both a question and an answer. Failed or pending
    // turns never reach the model as context.
    if (asked->chat) {
        for (const MeetingChatTurn &turn : *asked->chat)
            if (turn.answer && turn.request.question)
                history.append(MeetingChatContext {*turn.request.question, turn.answer->text});
    }
    if (history.size() > kChatHistoryLength)
        history = history.mid(history.size() - kChatHistoryLength);
    request.history = history;

    MeetingChatTurn turn;
    turn.id = QUuid::createUuid();
    turn.request = std::move(request);
    turn.createdAt = now();
    modifyRecord(id, [&turn](MeetingRecord &r) {
        // The chat list is created on the first question.
        if (!r.chat)
            r.chat = QList<MeetingChatTurn> {};
        r.chat->append(turn);
    });
    markDirty(id);
    QPointer<MeetingController> self(this);
    // Polling starts only after a successful save, so no job is sent before its turn is on disk.
    // The result is true even when the save fails, since the turn is already in memory.
    if (co_await save() && self)
        co_await pollSummaries();
    co_return true;
}

// retryChat clears a turn's error so the next polling pass handles it again.
QCoro::Task<void> MeetingController::retryChat(QUuid turnID, QUuid id)
{
    if (m_isClosing || isChatPending())
        co_return;
    const MeetingRecord *retried = record(id);
    if (!retried || !retried->chat)
        co_return;
    const auto turn = std::find_if(
        retried->chat->cbegin(), retried->chat->cend(), [&turnID](const MeetingChatTurn &t) { return t.id == turnID; });
    if (turn == retried->chat->cend())
        co_return;
    if (!m_riRaved || !m_riRaved->session()) {
        showCloudSettings();
        co_return;
    }
    const std::optional<QString> workspaceID = m_riRaved->workspaceID();
    const QString connectionID = m_riRaved->connectionID();
    // A finished job, or one of another account or connection, is asked anew under this one; an
    // unsent or unanswered one is sent or fetched again under its own id.
    const bool renews = turn->requestFinished.value_or(false) || !turn->request.belongsTo(workspaceID, connectionID);
    modifyRecord(id, [&](MeetingRecord &r) {
        for (MeetingChatTurn &t : *r.chat) {
            if (t.id != turnID)
                continue;
            if (renews) {
                // A new request id makes the cloud treat the retry as a new job, and the reset
                // marks the turn as unsubmitted.
                t.request.id = QUuid::createUuid();
                t.request.submitted = false;
                t.request.connectionID = connectionID;
                t.request.workspaceID = workspaceID;
                t.requestFinished.reset();
            }
            // The error is cleared in both cases, so the turn counts as pending again.
            t.error.reset();
            break;
        }
    });
    markDirty(id);
    QPointer<MeetingController> self(this);
    if (co_await save() && self)
        co_await pollSummaries();
}

// storeChat replaces a turn by its id. It does nothing if the record, its chat or the turn has
// gone, for example after a deletion during an await.
void MeetingController::storeChat(const MeetingChatTurn &turn, const QUuid &recordID)
{
    const int i = indexOf(recordID);
    if (i < 0 || !m_records[i].chat)
        return;
    QList<MeetingChatTurn> &turns = *m_records[i].chat;
    for (MeetingChatTurn &stored : turns) {
        if (stored.id == turn.id) {
            stored = turn;
            emit recordsChanged();
            markDirty(recordID);
            return;
        }
    }
}

// pollChats walks a copy of the records, because each await can change m_records. Results are
// written back by id through storeChat.
QCoro::Task<void> MeetingController::pollChats(QPointer<RIRavedStore> cloud, std::stop_token stop)
{
    QPointer<MeetingController> self(this);
    const auto ends = [&] { return !self || m_isClosing || stop.stop_requested() || !cloud; };
    // Pending edits are saved first, and a failed save skips the whole pass.
    if (ends() || !co_await save() || ends())
        co_return;

    const QList<MeetingRecord> snapshot = m_records;
    for (const MeetingRecord &copy : snapshot) {
        if (!copy.chat)
            continue;
        for (const MeetingChatTurn &pending : *copy.chat) {
            if (!pending.isPending())
                continue;
            if (ends())
                co_return;
            MeetingChatTurn turn = pending;
            std::exception_ptr failure;
            // A turn of another workspace or connection is not sent and fails as a session change.
            // It then stores the connection-changed text.
            if (!turn.request.belongsTo(cloud->workspaceID(), cloud->connectionID()))
                failure = std::make_exception_ptr(CancellationError(CancellationError::Reason::sessionChanged));

            if (!failure && !turn.request.submitted) {
                try {
                    co_await cloud->submitMeetingNotes(turn.request, stop);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!failure) {
                    if (ends())
                        co_return;
                    // The submitted mark is saved before the result is fetched, so a later pass
                    // fetches this job instead of sending it again.
                    turn.request.submitted = true;
                    storeChat(turn, copy.id);
                    if (!co_await save())
                        continue; // fetched in a later pass
                    if (ends())
                        co_return;
                }
            }

            if (!failure) {
                std::optional<MeetingRun> run;
                try {
                    run = co_await cloud->meetingNotesResult(turn.request.id, stop);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!failure) {
                    if (ends())
                        co_return;
                    // A completed run marks the turn finished. An answer that fails to decode
                    // falls through to the generic failure text.
                    if (run->status == QLatin1String("completed")) {
                        turn.requestFinished = true;
                        try {
                            turn.answer = MeetingChatTurn::decode(run->output, turn.request);
                        } catch (...) {
                            failure = std::current_exception();
                        }
                    } else if (run->status != QLatin1String("queued") && run->status != QLatin1String("running")) {
                        turn.requestFinished = true;
                        turn.error = cloudFailureText(run->error)
                                         .value_or(QStringLiteral("回答を取得できませんでした。再試行してください。"));
                    }
                    if (!failure) {
                        storeChat(turn, copy.id);
                        co_await save();
                        continue;
                    }
                }
            }

            // This is reached for every failure: a wrong session, a failed submission or fetch, or
            // a decode error.
            turn.error = failureText(failure);
            if (ends())
                co_return;
            storeChat(turn, copy.id);
            co_await save();
        }
    }
}
