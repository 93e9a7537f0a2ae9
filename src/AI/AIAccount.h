#pragma once

#include <QString>

#include <optional>

class JsonValue;

// The ChatGPT account linked to the cloud account, as the cloud reports it.
struct AIAccount {
    bool connected = false;
    std::optional<QString> email;
    std::optional<QString> plan;

    static AIAccount fromJson(const JsonValue &value);

    bool operator==(const AIAccount &) const = default;
};
