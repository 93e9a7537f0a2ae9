#pragma once

#include <QString>

// The outside services the program talks to. Production uses TLS everywhere; tests point the
// program at loopback servers with setCurrent() and put the production values back with reset().
struct ServiceHosts {
    // Base address of the product cloud, without a trailing "/"; requests go under "/v1/".
    QString cloudEndpoint;
    // Scheme and host of the identity API ("…/v1/accounts:signInWithPassword").
    QString identityOrigin;
    // Scheme and host of the identity token service ("…/v1/token").
    QString tokenOrigin;
    // Host of the streaming speech-to-text service.
    QString speechToTextHost;
    // Host of the ChatGPT device-login page a verification address must point at.
    QString chatGPTVerificationHost;

    static ServiceHosts production();
    static const ServiceHosts &current();
    static void setCurrent(const ServiceHosts &hosts);
    static void reset();

    bool operator==(const ServiceHosts &) const = default;
};
