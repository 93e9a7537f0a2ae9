#pragma once

#include "Models/AccountKind.h"
#include "Support/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
class JsonValue;

// One calendar account. Google accounts get an id derived from their Google subject.
struct Account {
    QUuid id;
    QString name;
    QString email;
    AccountKind kind = AccountKind::personal;
    QString colorHex;
    bool isConnected = false;
    std::optional<Date> lastSync;
    std::optional<QString> googleSubject;

    bool operator==(const Account &) const = default;

    void writeJson(JsonWriter &writer) const;
    static Account fromJson(const JsonValue &value);
};

size_t qHash(const Account &account, size_t seed = 0);
