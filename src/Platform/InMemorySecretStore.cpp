/*
 * Keeps secrets in a hash keyed by the (service, account) pair. Every read, write and remove first
 * consumes any failure armed with failNextWith.
 */
#include "Platform/InMemorySecretStore.h"

void InMemorySecretStore::throwIfFailing()
{
    // std::exchange clears the armed status before throwing, so only the next operation fails and
    // later ones run normally.
    if (const auto status = std::exchange(m_failStatus, std::nullopt))
        throw SecretStoreError(*status, QStringLiteral("secret store failure %1").arg(*status));
}

QCoro::Task<std::optional<QByteArray>> InMemorySecretStore::read(QString service, QString account)
{
    throwIfFailing();
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemorySecretStore::write(QString service, QString account, QByteArray secret)
{
    throwIfFailing();
    m_items.insert({service, account}, secret);
    co_return;
}

QCoro::Task<bool> InMemorySecretStore::remove(QString service, QString account)
{
    throwIfFailing();
    // QHash::remove returns the number of items removed, so false means nothing was stored for the
    // pair.
    co_return m_items.remove({service, account}) > 0;
}

bool InMemorySecretStore::contains(const QString &service, const QString &account) const
{
    return m_items.contains({service, account});
}
