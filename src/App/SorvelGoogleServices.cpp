/*
 * Builds the Google calendar service of one workspace on top of its local calendar service. It
 * loads the OAuth client file, fills each empty dependency with the desktop implementation, and
 * shares one OAuth client, one transport and one credential store among the closures given to
 * GoogleCalendarService. The closures hold shared pointers, so the coordinator and the credential
 * store live as long as the service keeps its actions.
 */
#include "App/SorvelGoogleServices.h"

#include "Google/DesktopAuthorizationURLOpener.h"
#include "Google/GoogleAccessTokenProvider.h"
#include "Google/GoogleAccountCoordinator.h"
#include "Google/GoogleCalendarAPIClient.h"
#include "Google/GoogleOAuthConfiguration.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/KeychainSecretStore.h"
#include "Platform/QtHTTPTransport.h"
#include "Services/GoogleCalendarService.h"

namespace SorvelGoogleServices {

std::shared_ptr<GoogleCalendarService> make(const QString &configurationPath, const QString &workspaceID,
                                            std::shared_ptr<CalendarService> localService,
                                            const SorvelGoogleDependencies &dependencies)
{
    std::optional<GoogleOAuthConfiguration> configuration;
    try {
        // Any exception from loading gives nullptr, and the caller then builds its store on the
        // local service alone.
        configuration = GoogleOAuthConfiguration::load(configurationPath);
    } catch (...) {
        return nullptr;
    }

    std::shared_ptr<HTTPTransport> transport = dependencies.transport;
    if (!transport)
        transport = std::make_shared<QtHTTPTransport>();
    std::shared_ptr<SecretStore> secrets = dependencies.secrets;
    if (!secrets)
        secrets = std::make_shared<KeychainSecretStore>();
    std::shared_ptr<AuthorizationURLOpening> opener = dependencies.authorizationOpener;
    if (!opener)
        opener = std::make_shared<DesktopAuthorizationURLOpener>();

    // Captured by value in makeAPIClient, so each token provider gets its own copy of the client.
    const GoogleOAuthClient oauthClient(*configuration, transport);
    const auto credentials = std::make_shared<KeychainGoogleCredentialStore>(
        std::move(secrets), KeychainGoogleCredentialStore::serviceName(workspaceID));
    const auto coordinator = std::make_shared<GoogleAccountCoordinator>(oauthClient, credentials, std::move(opener));

    GoogleCalendarService::IdentityActions actions;
    actions.connect = [coordinator](std::stop_token stop) { return coordinator->connect(std::move(stop)); };
    actions.reconnect = [coordinator](QString subject, std::stop_token stop) {
        return coordinator->reconnect(std::move(subject), std::move(stop));
    };
    // Disconnecting ignores the stop token and only deletes the stored credential of the subject;
    // the coordinator takes no part.
    actions.disconnect = [credentials](QString subject, std::stop_token) { return credentials->delete_(std::move(subject)); };
    // A fresh token provider per client means cached tokens and refreshes in flight are never
    // shared between two API clients.
    actions.makeAPIClient = [credentials, oauthClient, transport](QString subject) {
        return GoogleCalendarAPIClient(
            std::make_shared<GoogleAccessTokenProvider>(std::move(subject), credentials, oauthClient), transport);
    };
    return std::make_shared<GoogleCalendarService>(std::move(localService), std::move(actions));
}

} // namespace SorvelGoogleServices
