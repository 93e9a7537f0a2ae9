#pragma once

#include <QString>

class JsonValue;

// A short-lived bearer token for the streaming speech-to-text service; expires_in is in seconds.
struct TranscriptionToken {
    QString access_token;
    double expires_in = 0;

    static TranscriptionToken fromJson(const JsonValue &value);

    bool operator==(const TranscriptionToken &) const = default;
};
