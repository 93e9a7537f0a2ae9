#pragma once

#include "FakeCloudServer.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Support/AsyncSleep.h"
#include "Support/JsonWriter.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A real cloud client over loopback to the fake cloud, with an in-memory keychain, settings in a
// temporary folder and the client's polling waits shortened to a millisecond.
class CloudViewFixture : public ::testing::Test {
protected:
    static constexpr auto kKey = "0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fake.setOwnerKey(QString::fromLatin1(kKey));
        // Device logins expire 15 minutes after the real present, as the client checks them.
        fake.setClock([] { return Date::now().timeIntervalSince1970(); });
        fake.addUser(QStringLiteral("a@example.com"), QStringLiteral("password1"), QStringLiteral("user-1"));
        ServiceHosts::setCurrent(fake.hosts());
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = dir.filePath(QStringLiteral("app"));
        deps.sleep = [](std::chrono::milliseconds, std::stop_token stop) {
            return sleepFor(std::chrono::milliseconds(1), stop);
        };
        cloud = std::make_unique<RIRavedStore>(std::move(deps));
    }

    void TearDown() override
    {
        cloud.reset();
        ServiceHosts::reset();
    }

    void connectServer()
    {
        TestSupport::run(cloud->connect(fake.endpoint(), QString::fromLatin1(kKey)));
        ASSERT_TRUE(cloud->session());
    }

    void signInByEmail()
    {
        TestSupport::run(cloud->signIn(QStringLiteral("a@example.com"), QStringLiteral("password1")));
        ASSERT_TRUE(cloud->session());
    }

    // Stores the schedule at the fake cloud and fetches the state.
    void seed(const AISchedule &schedule)
    {
        JsonWriter writer;
        schedule.writeJson(writer);
        fake.putSchedule(writer.take());
        TestSupport::run(cloud->refresh());
    }

    template <typename T>
    static T *child(const QObject &root, const QString &name)
    {
        return root.findChild<T *>(name);
    }

    QTemporaryDir dir;
    FakeCloudServer fake;
    std::unique_ptr<RIRavedStore> cloud;
};
