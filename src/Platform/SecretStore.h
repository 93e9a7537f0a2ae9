#pragma once

#include "Support/SorvelError.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The secret store failed for a reason other than a missing item. status is the back end's code,
// for the log only; the secret itself never appears in an error.
class SecretStoreError : public SorvelError {
public:
    SecretStoreError(int status, QString message) : m_status(status), m_message(std::move(message)) {}

    int status() const { return m_status; }
    const QString &message() const { return m_message; }
    QString localizedDescription() const override { return m_message; }

private:
    int m_status;
    QString m_message;
};

// Generic-password items addressed by service and account, like a keychain.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes, or nothing when there is no such item.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Creates or replaces the item.
    virtual QCoro::Task<void> write(QString service, QString account, QByteArray secret) = 0;
    // Deletes the item; answers false when there was none.
    virtual QCoro::Task<bool> remove(QString service, QString account) = 0;
};
