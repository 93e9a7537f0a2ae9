/*
 * Provides a test base for RIRavedStore. SetUp points the service hosts at test origins, creates
 * an INI settings file in a temporary directory and builds a store whose transport, keychain,
 * settings, cache directory, clock and sleep all come from the fixture's own members. Tests script
 * replies on the shared ScriptedTransport before calling the store, and afterwards read its
 * request log. The clock member can be moved to simulate elapsed time, and sleeps records each
 * delay the store asks for. Helpers script and perform an e-mail sign-in or a dedicated-server
 * connect, and turn a failed task into its exception. TearDown releases the transport and resets
 * the hosts, so the process-wide host setting does not carry into the next test.
 */
#pragma once

#include "ScriptedTransport.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A cloud client over a scripted transport, an in-memory keychain, settings in a temporary file
// and a fixed clock. The cloud lives at https://cloud.test, identity calls at identity.test and
// token refreshes at token.test.
class CloudFixture : public ::testing::Test {
protected:
    // Passed as the key to connect in connectServer, so request tests expect exactly this text
    // after "Bearer ".
    static constexpr auto kKey = "0123456789abcdef0123456789abcdef";  // 32 characters

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ServiceHosts hosts = ServiceHosts::production();
        hosts.cloudEndpoint = QStringLiteral("https://cloud.test");
        hosts.identityOrigin = QStringLiteral("https://identity.test");
        hosts.tokenOrigin = QStringLiteral("https://token.test");
        ServiceHosts::setCurrent(hosts);
        defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        store = makeStore();
    }

    void TearDown() override
    {
        // Lets go of any request a test left held with hold() before the hosts are reset.
        transport->release();
        ServiceHosts::reset();
    }

    // Each call builds a new store over the same transport, keychain, settings and cache
    // directory, which is how tests simulate a restart that finds stored credentials.
    std::unique_ptr<RIRavedStore> makeStore()
    {
        RIRavedStore::Dependencies deps;
        deps.transport = transport;
        deps.secrets = secrets;
        deps.defaults = defaults;
        deps.cacheDirectory = dir.filePath(QStringLiteral("app"));
        // Captures this rather than a copy, so the store reads clock on every call and sees a
        // test's later change to it.
        deps.now = [this] { return clock; };
        // Nothing actually waits: the duration is recorded and onSleep runs, and stop is checked
        // before and after so that a cancelled task throws instead of returning.
        deps.sleep = [this](std::chrono::milliseconds duration, std::stop_token stop) -> QCoro::Task<void> {
            throwIfCancelled(stop);
            sleeps.append(duration);
            if (onSleep)
                onSleep();
            throwIfCancelled(stop);
            co_return;
        };
        return std::make_unique<RIRavedStore>(std::move(deps));
    }

    static QByteArray sessionJson(const QString &userID, const QString &kind, const QString &extra = {})
    {
        // Example: sessionJson("u", "owner", ",\"email\":null") gives
        // {"userID":"u","kind":"owner","email":null}, so a non-empty extra must begin with a
        // comma.
        return QStringLiteral(R"({"userID":"%1","kind":"%2"%3})").arg(userID, kind, extra).toUtf8();
    }

    // Scripts the identity service and the cloud so that an e-mail sign-in succeeds.
    void scriptEmailSignIn(const QString &userID = QStringLiteral("user-1"), const QString &extra = {})
    {
        transport->on("GET", "/v1/config", 200, R"({"apiKey":"api-key"})");
        transport->on("POST", "/v1/accounts:signInWithPassword", 200,
                      R"({"idToken":"id-token-1","refreshToken":"refresh-1","expiresIn":"3600"})");
        transport->on("GET", "/v1/session", 200, sessionJson(userID, QStringLiteral("identity"), extra));
    }

    void signInByEmail(const QString &userID = QStringLiteral("user-1"), const QString &extra = {})
    {
        scriptEmailSignIn(userID, extra);
        TestSupport::run(store->signIn(QStringLiteral("a@example.com"), QStringLiteral("password")));
        ASSERT_TRUE(store->session());
    }

    void connectServer(const QString &address = QStringLiteral("https://server.test"))
    {
        // Only the session lookup is scripted, because connect checks the key against GET
        // /v1/session.
        transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
        TestSupport::run(store->connect(address, QString::fromLatin1(kKey)));
        ASSERT_TRUE(store->session());
    }

    template <typename T>
    static std::exception_ptr failure(QCoro::Task<T> &&task)
    {
        return TestSupport::failure(std::move(task));
    }

    static QString message(const std::exception_ptr &error) { return TestSupport::errorText(error); }

    // Returns the exception as E if it is one, and nullopt for a null pointer or an exception of
    // any other type.
    template <typename E>
    static std::optional<E> errorAs(const std::exception_ptr &error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<QSettings> defaults;
    Date clock{700000000};
    QList<std::chrono::milliseconds> sleeps;
    std::function<void()> onSleep;
    std::unique_ptr<RIRavedStore> store;
};
