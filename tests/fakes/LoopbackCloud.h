#pragma once

#include "FakeCloudServer.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class RIRavedStore;

// A real cloud client against the loopback fake cloud, with an in-memory keychain and settings in
// a temporary folder. Signs in as the dedicated server's owner (every capability) or as an e-mail
// user with the capabilities given. Points the service hosts at the fake while it lives.
class LoopbackCloud {
public:
    static constexpr auto kUserEmail = "user@example.com";
    static constexpr auto kUserPassword = "password1";

    // The e-mail user's capabilities; the owner always has them all.
    explicit LoopbackCloud(QStringList userCapabilities = {QStringLiteral("managed-openai")});
    ~LoopbackCloud();

    FakeCloudServer &server() { return m_server; }
    RIRavedStore &client() { return *m_client; }
    QString folder() const { return m_dir.path(); }

    void signInAsOwner();
    void signInAsUser();
    // Signs out: the session ends and the connection id changes.
    void signOut();

private:
    QTemporaryDir m_dir;
    FakeCloudServer m_server;
    std::unique_ptr<RIRavedStore> m_client;
};
