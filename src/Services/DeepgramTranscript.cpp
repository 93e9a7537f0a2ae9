/*
 * Builds the request that opens the Deepgram streaming connection and turns each message of the
 * service into at most one transcript segment. The request carries the bearer token, a fixed query
 * and a 15 s transfer timeout; receive() keeps the current utterance between calls, so results of
 * one utterance share its id and start time.
 */
#include "Services/DeepgramTranscript.h"

#include "Models/MeetingCaptureError.h"
#include "Platform/ServiceHosts.h"
#include "Support/Json.h"

#include <QNetworkRequest>
#include <QUrl>

#include <cmath>

namespace {

bool isLoopback(const QString &hostAndPort)
{
    const QUrl url(QStringLiteral("ws://") + hostAndPort);
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

MeetingCaptureError unreadableResult()
{
    return MeetingCaptureError(QStringLiteral("Deepgramからの認識結果を読み取れませんでした。"));
}

} // namespace

QNetworkRequest DeepgramTranscript::request(const QString &accessToken, const QString &locale)
{
    const QString host = ServiceHosts::current().speechToTextHost;
    // Only the exact text "ja-JP" selects Japanese; "ja" or "ja_JP" give en-US.
    const QString language = locale == QLatin1String("ja-JP") ? QStringLiteral("ja") : QStringLiteral("en-US");
    // In ascending byte order of the names.
    const QString query
        = QStringLiteral("channels=1&encoding=linear16&endpointing=500&interim_results=true&language=") + language
          + QStringLiteral("&mip_opt_out=true&model=nova-3&punctuate=true&sample_rate=16000&smart_format=true");
    const QString scheme = isLoopback(host) ? QStringLiteral("ws") : QStringLiteral("wss");
    QNetworkRequest request(
        QUrl(scheme + QLatin1String("://") + host + QLatin1String("/v1/listen?") + query, QUrl::StrictMode));
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    // 15000 ms; the session uses this as the deadline for connecting and for the first pong.
    request.setTransferTimeout(int(std::chrono::milliseconds(kConnectTimeout).count()));
    return request;
}

std::optional<MeetingSegment> DeepgramTranscript::receive(const QByteArray &message, Date beganAt)
{
    const JsonDocument document = JsonDocument::parse(message);
    const JsonObject object = document.root().toObject();
    const QString type = object.string("type");
    if (type == QLatin1String("Error"))
        throw MeetingCaptureError(QStringLiteral("Deepgramで認識エラーが発生しました。接続状態・選択言語を確認してください。"));
    // Other message types give nothing, even when they carry a transcript.
    if (type != QLatin1String("Results"))
        return std::nullopt;

    const std::optional<JsonValue> channel = object.optional("channel");
    QList<QString> transcripts;
    if (channel) {
        for (const simdjson::dom::element alternative : channel->toObject().array("alternatives"))
            transcripts.append(JsonValue(alternative).toObject().string("transcript"));
    }
    const std::optional<bool> isFinal = object.optionalBoolean("is_final");
    const std::optional<double> start = object.optionalNumber("start");
    // A missing channel, no alternatives, a missing is_final, or a start that is missing,
    // infinite, NaN or negative all make the result unreadable.
    if (transcripts.isEmpty() || !isFinal || !start || !std::isfinite(*start) || *start < 0)
        throw unreadableResult();

    // Only the first alternative is used.
    const QString text = transcripts.first().trimmed();
    // An empty text, even in a final result, neither opens nor ends an utterance.
    if (text.isEmpty())
        return std::nullopt;
    // Set by the utterance's first non-empty result: streaming from 10:00:00 with start 12.5 gives
    // 10:00:12.5, and later results of that utterance keep it whatever their own start.
    if (!utterance.startedAt)
        utterance.startedAt = beganAt.addingTimeInterval(*start);
    MeetingSegment segment{utterance.id, MeetingAudioSource::mixed, *utterance.startedAt, text, *isFinal};
    // A final result resets the utterance, so the next non-empty result opens a new one.
    if (*isFinal)
        utterance = MeetingUtterance{};
    return segment;
}
