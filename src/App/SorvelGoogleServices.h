#pragma once

#include <QString>

#include <memory>

class AuthorizationURLOpening;
class CalendarService;
class GoogleCalendarService;
class HTTPTransport;
class SecretStore;

// What a workspace's Google services reach outside the program. Empty members take the real
// thing; tests and the development shell hand in loopback ones.
struct SorvelGoogleDependencies {
    std::shared_ptr<HTTPTransport> transport;                  // QtHTTPTransport
    std::shared_ptr<SecretStore> secrets;                      // KeychainSecretStore
    std::shared_ptr<AuthorizationURLOpening> authorizationOpener; // DesktopAuthorizationURLOpener
};

namespace SorvelGoogleServices {

// The Google calendar service of one workspace over its local calendar service, or nothing when
// the OAuth client file does not load (the reason is not reported: the app store shows its hint).
// Sign-in runs through one coordinator; credentials live in the workspace's own keyring service;
// every REST client is made afresh with a token provider of its own.
std::shared_ptr<GoogleCalendarService> make(const QString &configurationPath, const QString &workspaceID,
                                            std::shared_ptr<CalendarService> localService,
                                            const SorvelGoogleDependencies &dependencies);

} // namespace SorvelGoogleServices
