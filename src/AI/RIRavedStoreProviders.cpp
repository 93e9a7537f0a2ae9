// AI schedules, the ChatGPT link, meeting-note jobs and speech-to-text tokens.
#include "AI/RIRavedStore.h"

#include "AI/CloudStringMap.h"
#include "AI/MeetingNotesTooLargeError.h"
#include "Models/MeetingCaptureError.h"
#include "Models/MeetingSummaryRequest.h"
#include "Platform/ServiceHosts.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"
#include "Support/UuidText.h"

namespace {

// submitMeetingNotes checks these limits before sending; any breach raises
// MeetingNotesTooLargeError.
constexpr qsizetype kMaxJobBytes = 600000;
constexpr qsizetype kMaxTitleScalars = 1000;
constexpr qsizetype kMaxNotesScalars = 300000;
constexpr qsizetype kMaxJobSegments = 10000;
// The access token may be at most 8192 UTF-8 bytes, and expires_in must lie in (0, 30].
constexpr qsizetype kMaxTokenBytes = 8192;
constexpr double kMaxTokenLifetime = 30;

// The cloud's answer while a ChatGPT device login is prepared; every member may be missing.
struct LoginProgress {
    std::optional<QString> status;
    std::optional<QUrl> verificationUrl;
    std::optional<QString> userCode;
    std::optional<Date> expiresAt;

    // Absent members stay empty; the URL is decoded through AILogin::decodeURL, and expiresAt is
    // read as seconds since 1970.
    static LoginProgress fromJson(const JsonValue &value)
    {
        const JsonObject object = value.toObject();
        LoginProgress progress;
        progress.status = object.optionalString("status");
        if (const auto url = object.optional("verificationUrl"))
            progress.verificationUrl = AILogin::decodeURL(*url);
        progress.userCode = object.optionalString("userCode");
        progress.expiresAt = object.optionalDate("expiresAt", DateEncoding::secondsSince1970);
        return progress;
    }
};

// The schedule ID is lowercase here and in delete_'s path, while document paths use uppercase IDs.
QByteArray runBody(const QUuid &scheduleID)
{
    JsonWriter writer;
    writer.beginObject();
    writer.field("scheduleID", UuidText::lower(scheduleID));
    writer.endObject();
    return writer.take();
}

// A value of 30 for expires_in is accepted, while 0 or 31 is rejected; a token containing a space
// or a non-ASCII byte is refused.
bool isUsableToken(const TranscriptionToken &token)
{
    const QByteArray bytes = token.access_token.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxTokenBytes)
        return false;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return token.expires_in > 0 && token.expires_in <= kMaxTokenLifetime;
}

} // namespace

// MARK: - AI schedules

std::optional<AIRun> RIRavedStore::latestRun(const QUuid &scheduleID, std::optional<Date> occurrence) const
{
    // Answered from the cached state without a network call.
    return m_state.latestRun(scheduleID, occurrence);
}

QCoro::Task<void> RIRavedStore::save(AISchedule schedule, std::stop_token stop)
{
    // The schedule's own validation message becomes the error text, and nothing is sent.
    if (const auto message = schedule.validationMessage())
        throw CloudError(*message);
    const QByteArray body = encodeJson(schedule);
    co_await send<AISchedule>("PUT", QStringLiteral("schedules"), body, std::nullopt, std::nullopt, stop);
    // The state is reloaded only after a successful send; if send throws, refresh is skipped.
    co_await refresh(stop);
}

QCoro::Task<void> RIRavedStore::runNow(QUuid scheduleID, std::stop_token stop)
{
    const QByteArray body = runBody(scheduleID);
    co_await send<CloudStringMap>("POST", QStringLiteral("run"), body, std::nullopt, std::nullopt, stop);
    co_await refresh(stop);
}

QCoro::Task<void> RIRavedStore::delete_(QUuid scheduleID, std::stop_token stop)
{
    const QString path = QStringLiteral("schedules/") + UuidText::lower(scheduleID);
    co_await send<CloudStringMap>("DELETE", path, std::nullopt, std::nullopt, std::nullopt, stop);
    co_await refresh(stop);
}

// MARK: - ChatGPT

QCoro::Task<AILogin> RIRavedStore::login(std::stop_token stop)
{
    // Starts the login with a POST and then polls with GET, at most kLoginPollCycles times,
    // checking the generation on each cycle.
    const quint64 g = m_generation;
    LoginProgress answer =
        co_await send<LoginProgress>("POST", QStringLiteral("login"), std::nullopt, std::nullopt, std::nullopt, stop);
    for (int cycle = 1; cycle <= kLoginPollCycles; ++cycle) {
        if (m_generation != g)
            throw CancellationError(CancellationError::Reason::sessionChanged);
        // Address and code win over the status word: a usable answer is taken whatever it says.
        if (answer.verificationUrl && answer.userCode && (!answer.expiresAt || *answer.expiresAt > now())) {
            const QUrl &url = *answer.verificationUrl;
            // A usable answer whose URL is not https on the expected verification host ends the
            // login with an error; it does not keep polling.
            if (url.scheme() == QLatin1String("https") && url.host() == ServiceHosts::current().chatGPTVerificationHost)
                co_return AILogin{answer.expiresAt, url, *answer.userCode};
            throw CloudError(QStringLiteral("認証URLを確認できませんでした。"));
        }
        // Only "failed" and "expired" stop the polling early; any other status, or none, waits and
        // asks again.
        if (answer.status == QLatin1String("failed") || answer.status == QLatin1String("expired"))
            throw CloudError(QStringLiteral("認証の有効期限が切れました。もう一度ログインしてください。"));
        co_await m_deps.sleep(kLoginPollInterval, stop);
        throwIfStale(g, stop);
        answer = co_await send<LoginProgress>("GET", QStringLiteral("login"), std::nullopt, std::nullopt, std::nullopt,
                                              stop);
    }
    throw CloudError(QStringLiteral("認証の準備に時間がかかっています。しばらく待って再試行してください。"));
}

QCoro::Task<void> RIRavedStore::logout(std::stop_token stop)
{
    const quint64 g = m_generation;
    co_await send<CloudStringMap>("POST", QStringLiteral("logout"), std::nullopt, std::nullopt, std::nullopt, stop);
    // The account is cleared only if the session has not changed during the call.
    if (m_generation == g)
        setAccount(std::nullopt);
}

QCoro::Task<void> RIRavedStore::refreshAccount(std::stop_token stop)
{
    const quint64 g = m_generation;
    AIAccount fetched =
        co_await send<AIAccount>("GET", QStringLiteral("account"), std::nullopt, std::nullopt, std::nullopt, stop);
    if (m_generation == g)
        setAccount(std::move(fetched));
}

// MARK: - Meeting-note jobs and tokens

QCoro::Task<void> RIRavedStore::submitMeetingNotes(MeetingSummaryRequest request, std::stop_token stop)
{
    JsonWriter writer;
    request.writeJson(writer, DateEncoding::secondsSince1970);
    const QByteArray body = writer.take();
    // The byte limit comes first, then title, notes and the number of segments.
    const qsizetype titleScalars = UnicodeText::scalarCount(request.title);
    if (body.size() > kMaxJobBytes || titleScalars < 1 || titleScalars > kMaxTitleScalars
        || UnicodeText::scalarCount(request.notes) > kMaxNotesScalars || request.segments.size() > kMaxJobSegments)
        throw MeetingNotesTooLargeError();
    // The generation is taken after validation; a session change during the POST surfaces as a
    // cancellation even though the job was sent.
    const quint64 g = m_generation;
    co_await send<CloudStringMap>("POST", QStringLiteral("meeting-notes"), body, std::nullopt, std::nullopt, stop);
    if (m_generation != g)
        throw CancellationError(CancellationError::Reason::sessionChanged);
}

QCoro::Task<RIRavedStore::MeetingRun> RIRavedStore::meetingNotesResult(QUuid id, std::stop_token stop)
{
    const quint64 g = m_generation;
    const QString path = QStringLiteral("meeting-notes/") + UuidText::lower(id);
    MeetingRun run = co_await send<MeetingRun>("GET", path, std::nullopt, std::nullopt, std::nullopt, stop);
    if (m_generation != g)
        throw CancellationError(CancellationError::Reason::sessionChanged);
    co_return run;
}

QCoro::Task<TranscriptionToken> RIRavedStore::transcriptionToken(QString connectionID, std::stop_token stop)
{
    // A token is issued only for the current connection and only if the session offers
    // "managed-deepgram"; otherwise the call is treated as a session change before any request.
    if (connectionID != m_connectionID || !m_session || !m_session->offers(QStringLiteral("managed-deepgram")))
        throw CancellationError(CancellationError::Reason::sessionChanged);
    const QByteArray body("{}");
    TranscriptionToken token = co_await send<TranscriptionToken>("POST", QStringLiteral("transcription-token"), body,
                                                                 std::nullopt, std::nullopt, stop);
    // A token that fails isUsableToken is reported as a capture error, not as a cloud error.
    if (!isUsableToken(token))
        throw MeetingCaptureError(QStringLiteral("文字起こしを準備できませんでした。再試行してください。"));
    co_return token;
}
