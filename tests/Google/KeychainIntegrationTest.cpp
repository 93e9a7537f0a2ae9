/*
 * Round-trips a Google credential through KeychainGoogleCredentialStore, backed by the real
 * KeychainSecretStore. The test is skipped unless the environment marks a private Secret Service
 * session and the first load reaches it. A random workspace name keeps each run's entries apart. A
 * second store, whose name differs by one character, checks that entries are separated by service
 * name.
 */
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/KeychainSecretStore.h"

#include "TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

using TestSupport::run;

namespace {

// The real keyring through QtKeychain and the Secret Service. It runs only inside the private
// D-Bus session that CTest sets up for it (gnome-keyring unlocked there), never against the
// keyring of the person running the tests.
TEST(KeychainIntegration, credentialRoundTripInThePrivateKeyring)
{
    if (qgetenv("SORVEL_PRIVATE_KEYRING") != "1" || qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        GTEST_SKIP() << "no private Secret Service session";

    auto secrets = std::make_shared<KeychainSecretStore>();
    const QString workspace = QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainGoogleCredentialStore store(secrets, KeychainGoogleCredentialStore::serviceName(workspace));
    KeychainGoogleCredentialStore otherWorkspace(secrets, KeychainGoogleCredentialStore::serviceName(workspace + "x"));

    std::optional<GoogleCredential> missing;
    try {
        // The first load also probes reachability: a store error here skips the test rather than
        // failing it.
        missing = run(store.load(QStringLiteral("sub")));
    } catch (const KeychainGoogleCredentialStoreError &) {
        GTEST_SKIP() << "the Secret Service is not reachable";
    }
    EXPECT_FALSE(missing);

    GoogleCredential credential{QStringLiteral("sub"), QStringLiteral("a@example.com"), QStringLiteral("1//r"),
                                QStringLiteral("ya29.a"), Date(763225200.25),
                                {QStringLiteral("openid"), QStringLiteral("https://www.googleapis.com/auth/calendar.events")}};
    run(store.save(credential));
    EXPECT_EQ(run(store.load(QStringLiteral("sub"))), credential);
    EXPECT_FALSE(run(otherWorkspace.load(QStringLiteral("sub"))));

    credential.accessToken = QStringLiteral("ya29.b");
    run(store.save(credential));
    EXPECT_EQ(run(store.load(QStringLiteral("sub")))->accessToken, QStringLiteral("ya29.b"));

    run(store.delete_(QStringLiteral("sub")));
    EXPECT_FALSE(run(store.load(QStringLiteral("sub"))));
    // A second delete of an absent entry must not throw, since any exception fails the test.
    run(store.delete_(QStringLiteral("sub")));
}

} // namespace
