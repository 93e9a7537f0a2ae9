#pragma once

#include "Google/GoogleCredentialStore.h"
#include "Support/SorvelError.h"

#include <memory>

class SecretStore;

class KeychainGoogleCredentialStoreError : public SorvelError {
public:
    enum class Kind { operationFailed };

    explicit KeychainGoogleCredentialStoreError(Kind kind = Kind::operationFailed) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// Credentials in the system keyring: one item per subject under the store's service name
// ("jp.sorvel.app.google-oauth." followed by the workspace id), the credential's JSON as the secret.
// Keeps no state of its own. Every failure is operationFailed; the keyring's status goes to the
// sync log only.
class KeychainGoogleCredentialStore final : public GoogleCredentialStore {
public:
    KeychainGoogleCredentialStore(std::shared_ptr<SecretStore> secrets, QString service);

    // The service name of a workspace's credentials.
    static QString serviceName(const QString &workspaceID);

    const QString &service() const { return m_service; }

    QCoro::Task<std::optional<GoogleCredential>> load(QString subject) override;
    QCoro::Task<void> save(GoogleCredential credential) override;
    QCoro::Task<void> delete_(QString subject) override;

private:
    std::shared_ptr<SecretStore> m_secrets;
    QString m_service;
};
