#pragma once

#include "Platform/SecretStore.h"

// The system keyring through QtKeychain (the Secret Service on Linux, the Keychain on macOS).
// There is no plain-file fallback: without a keyring every operation throws SecretStoreError.
class KeychainSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<bool> remove(QString service, QString account) override;
};
