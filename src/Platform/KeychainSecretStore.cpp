/*
 * Runs each secret operation as a QtKeychain job inside a coroutine. `run` builds the read, write
 * or delete job for the service, keys it by account, starts it and awaits its finished signal.
 * Each operation then turns the job's error code into a result or a SecretStoreError.
 */
#include "Platform/KeychainSecretStore.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

template <typename Job>
QCoro::Task<std::unique_ptr<Job>> run(QString service, QString account, std::function<void(Job &)> prepare = {})
{
    auto job = std::make_unique<Job>(service);
    // With auto-delete off, the job survives its finished signal, so its error and data can still
    // be read. The unique_ptr frees it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    // prepare runs before start(), which is why the write's value is set here and not after the
    // job is created and running.
    if (prepare)
        prepare(*job);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString service, QString account)
{
    auto job = co_await run<QKeychain::ReadPasswordJob>(service, account);
    // A missing entry is an ordinary answer rather than a failure: read gives nullopt and remove
    // gives false. Any other error is thrown with the job's code and message.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(static_cast<int>(job->error()), job->errorString());
    co_return job->binaryData();
}

QCoro::Task<void> KeychainSecretStore::write(QString service, QString account, QByteArray secret)
{
    auto job = co_await run<QKeychain::WritePasswordJob>(
        service, account, [&secret](QKeychain::WritePasswordJob &j) { j.setBinaryData(secret); });
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(static_cast<int>(job->error()), job->errorString());
}

QCoro::Task<bool> KeychainSecretStore::remove(QString service, QString account)
{
    auto job = co_await run<QKeychain::DeletePasswordJob>(service, account);
    if (job->error() == QKeychain::EntryNotFound)
        co_return false;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(static_cast<int>(job->error()), job->errorString());
    co_return true;
}
