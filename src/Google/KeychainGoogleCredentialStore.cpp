/*
 * Stores Google credentials as JSON secrets in the system keyring, keyed by the store's service
 * name and the credential's subject. load(), save() and delete_() each make one call on the shared
 * SecretStore and turn a SecretStoreError into KeychainGoogleCredentialStoreError. The keyring
 * status is logged for load and save; delete_ logs nothing.
 */
#include "Google/KeychainGoogleCredentialStore.h"

#include "Google/GoogleLog.h"
#include "Platform/SecretStore.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

QString KeychainGoogleCredentialStoreError::localizedDescription() const
{
    return QStringLiteral("Google credential storage is unavailable.");
}

KeychainGoogleCredentialStore::KeychainGoogleCredentialStore(std::shared_ptr<SecretStore> secrets, QString service)
    : m_secrets(std::move(secrets)), m_service(std::move(service))
{
}

QString KeychainGoogleCredentialStore::serviceName(const QString &workspaceID)
{
    return QStringLiteral("jp.sorvel.app.google-oauth.") + workspaceID;
}

QCoro::Task<std::optional<GoogleCredential>> KeychainGoogleCredentialStore::load(QString subject)
{
    // The shared pointer is copied into the coroutine frame, so the secret store stays alive
    // across the suspension.
    const auto secrets = m_secrets;
    std::optional<QByteArray> data;
    try {
        data = co_await secrets->read(m_service, subject);
    } catch (const SecretStoreError &error) {
        qCCritical(sorvelSyncLog, "Keychain load failed: OSStatus %d", error.status());
        throw KeychainGoogleCredentialStoreError();
    }
    // A missing item is not an error: a subject that was never saved loads as nullopt.
    if (!data)
        co_return std::nullopt;
    try {
        // A stored secret that does not decode as a credential is logged and reported as a store
        // failure, not as a missing credential.
        co_return decodeJson<GoogleCredential>(*data);
    } catch (const JsonDecodeError &) {
        qCCritical(sorvelSyncLog, "Keychain credential decoding failed");
        throw KeychainGoogleCredentialStoreError();
    }
}

QCoro::Task<void> KeychainGoogleCredentialStore::save(GoogleCredential credential)
{
    const auto secrets = m_secrets;
    try {
        co_await secrets->write(m_service, credential.subject, encodeJson(credential));
    } catch (const SecretStoreError &error) {
        qCCritical(sorvelSyncLog, "Keychain update failed: OSStatus %d", error.status());
        throw KeychainGoogleCredentialStoreError();
    }
}

QCoro::Task<void> KeychainGoogleCredentialStore::delete_(QString subject)
{
    const auto secrets = m_secrets;
    try {
        co_await secrets->remove(m_service, subject);
    } catch (const SecretStoreError &) {
        throw KeychainGoogleCredentialStoreError();
    }
}
