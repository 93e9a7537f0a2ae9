#pragma once

#include "Platform/SecretStore.h"

#include <QHash>
#include <QPair>

// A secret store that keeps its items in memory; for tests and for runs without a keyring.
// failNextWith() makes the next operation throw, to exercise error paths.
class InMemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<bool> remove(QString service, QString account) override;

    void failNextWith(int status) { m_failStatus = status; }
    bool contains(const QString &service, const QString &account) const;
    qsizetype size() const { return m_items.size(); }

private:
    void throwIfFailing();

    QHash<QPair<QString, QString>, QByteArray> m_items;
    std::optional<int> m_failStatus;
};
