#pragma once

#include "Models/MeetingSegment.h"
#include "Models/MeetingUtterance.h"
#include "Support/Date.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkRequest;

// The speech service's streaming protocol without the socket: the request that opens the
// connection, and the parser that turns each message into at most one transcript segment. All
// results of one utterance share one segment id and the time of the utterance's first non-empty
// result; the next non-empty result after a final one opens a new utterance.
struct DeepgramTranscript {
    static constexpr std::chrono::seconds kConnectTimeout{15};

    MeetingUtterance utterance;

    // "wss://<speech host>/v1/listen?…" with the bearer token; "ws" only for a host on this
    // machine (tests). The language is "ja" for exactly "ja-JP" and "en-US" for anything else.
    static QNetworkRequest request(const QString &accessToken, const QString &locale);

    // One message of the service; beganAt is when streaming began (result times count from it).
    // Throws JsonDecodeError for a message that is not one, MeetingCaptureError for an "Error"
    // message or a "Results" message without what a segment needs. Messages of other types give
    // nothing, whatever else they carry.
    std::optional<MeetingSegment> receive(const QByteArray &message, Date beganAt);
};
