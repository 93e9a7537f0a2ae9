/*
 * Wires a real RIRavedStore client to an in-process FakeCloudServer holding one e-mail user, with
 * an in-memory secret store and settings in the temporary folder. The service hosts point at the
 * fake from construction until destruction. The sign-in helpers run each client call to completion
 * through TestSupport::run.
 */
#include "LoopbackCloud.h"

#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"

#include <QSettings>

LoopbackCloud::LoopbackCloud(QStringList userCapabilities)
{
    m_server.addUser(QString::fromLatin1(kUserEmail), QString::fromLatin1(kUserPassword), QStringLiteral("user-1"),
                     userCapabilities);
    // The owner key, forty "k" characters, must stay equal to the key signInAsOwner connects with.
    m_server.setOwnerKey(QStringLiteral("k").repeated(40));
    ServiceHosts::setCurrent(m_server.hosts());
    RIRavedStore::Dependencies deps;
    deps.secrets = std::make_shared<InMemorySecretStore>();
    deps.defaults = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    deps.cacheDirectory = m_dir.filePath(QStringLiteral("app"));
    m_client = std::make_unique<RIRavedStore>(std::move(deps));
}

LoopbackCloud::~LoopbackCloud()
{
    // The client is destroyed while the service hosts still point at the fake, and only then are
    // the hosts reset.
    m_client.reset();
    ServiceHosts::reset();
}

void LoopbackCloud::signInAsOwner()
{
    TestSupport::run(m_client->connect(m_server.endpoint(), QStringLiteral("k").repeated(40)));
}

void LoopbackCloud::signInAsUser()
{
    TestSupport::run(m_client->signIn(QString::fromLatin1(kUserEmail), QString::fromLatin1(kUserPassword)));
}

void LoopbackCloud::signOut()
{
    TestSupport::run(m_client->disconnect());
}
