/*
 * Tests KeychainGoogleCredentialStore on top of an InMemorySecretStore. Credentials are kept as
 * the JSON encoding of GoogleCredential, under a service name built from a workspace id and keyed
 * by subject. Each test gets a fresh secret store, shared between the fixture's store and the
 * assertions, and every store operation is driven to its result through run().
 */
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Support/JsonWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using TestSupport::run;

namespace {

// Only the access token varies, so a later load shows which save it came from.
GoogleCredential credential(const QString &subject, const QString &access = QStringLiteral("a1"))
{
    return {subject, QStringLiteral("a@example.com"), QStringLiteral("r1"), access, Date(700000000),
            {QStringLiteral("openid")}};
}

struct CredentialStoreTest : testing::Test {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    KeychainGoogleCredentialStore store{secrets, KeychainGoogleCredentialStore::serviceName(QStringLiteral("ws1"))};
};

TEST_F(CredentialStoreTest, saveLoadReplaceDelete)
{
    // The service is a fixed prefix followed by the workspace id.
    EXPECT_EQ(store.service(), QStringLiteral("jp.sorvel.app.google-oauth.ws1"));
    EXPECT_EQ(run(store.load(QStringLiteral("sub"))), std::nullopt);

    run(store.save(credential(QStringLiteral("sub"))));
    EXPECT_TRUE(secrets->contains(store.service(), QStringLiteral("sub")));
    // The stored item is exactly encodeJson of the saved credential.
    EXPECT_EQ(run(secrets->read(store.service(), QStringLiteral("sub"))), encodeJson(credential(QStringLiteral("sub"))));

    // Saving the same subject again replaces the item: one item remains and it holds the new
    // access token.
    run(store.save(credential(QStringLiteral("sub"), QStringLiteral("a2"))));
    EXPECT_EQ(secrets->size(), 1);
    EXPECT_EQ(run(store.load(QStringLiteral("sub")))->accessToken, QStringLiteral("a2"));

    run(store.delete_(QStringLiteral("sub")));
    EXPECT_EQ(run(store.load(QStringLiteral("sub"))), std::nullopt);
    run(store.delete_(QStringLiteral("sub"))); // absent: still fine
}

TEST_F(CredentialStoreTest, workspacesKeepSeparateItems)
{
    // A second store on the same secret store but another workspace writes under its own service,
    // so the same subject does not collide.
    KeychainGoogleCredentialStore other{secrets, KeychainGoogleCredentialStore::serviceName(QStringLiteral("ws2"))};
    run(store.save(credential(QStringLiteral("sub"), QStringLiteral("first"))));
    run(other.save(credential(QStringLiteral("sub"), QStringLiteral("second"))));
    EXPECT_EQ(run(store.load(QStringLiteral("sub")))->accessToken, QStringLiteral("first"));
    EXPECT_EQ(run(other.load(QStringLiteral("sub")))->accessToken, QStringLiteral("second"));
}

TEST_F(CredentialStoreTest, unreadableBlobFailsAndStaysInPlace)
{
    // An expiry given as text cannot be read as a date.
    run(secrets->write(store.service(), QStringLiteral("sub"),
                       R"({"subject":"sub","email":"e","refreshToken":"r","accessToken":"a","expiry":"soon","scopes":[]})"));
    EXPECT_THROW(run(store.load(QStringLiteral("sub"))), KeychainGoogleCredentialStoreError);
    EXPECT_TRUE(secrets->contains(store.service(), QStringLiteral("sub")));
}

TEST_F(CredentialStoreTest, keyringFailuresBecomeOperationFailed)
{
    const std::function<void()> operations[] = {
        [&] { run(store.load(QStringLiteral("sub"))); },
        [&] { run(store.save(credential(QStringLiteral("sub")))); },
        [&] { run(store.delete_(QStringLiteral("sub"))); },
    };
    for (const auto &operation : operations) {
        // The next secret-store call fails with code 7, and each store operation reports it as the
        // generic storage error.
        secrets->failNextWith(7);
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const KeychainGoogleCredentialStoreError &error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Google credential storage is unavailable."));
        }
    }
    // Because the save failed, nothing was stored.
    EXPECT_EQ(secrets->size(), 0);
}

} // namespace
