#pragma once

#include "FakeAuthorizationBrowser.h"
#include "FakeGoogleCalendarServer.h"
#include "FakeGoogleOAuthServer.h"

#include "App/SorvelGoogleServices.h"

#include <QString>

#include <memory>

class InMemorySecretStore;

// Google as the program meets it, on loopback: the OAuth endpoints and the Calendar API (which
// accepts the access tokens the OAuth fake issues), installed as the Google endpoints while the
// object lives, a browser that follows the authorization redirect at once, and an in-memory
// keyring. For end-to-end tests and the development shell.
class FakeGoogle {
public:
    FakeGoogle();
    ~FakeGoogle();
    FakeGoogle(const FakeGoogle &) = delete;
    FakeGoogle &operator=(const FakeGoogle &) = delete;

    FakeGoogleOAuthServer &oauth() { return m_oauth; }
    FakeGoogleCalendarServer &calendar() { return m_calendar; }
    FakeAuthorizationBrowser &browser() { return *m_browser; }
    InMemorySecretStore &secrets() { return *m_secrets; }

    // Writes "google-oauth.json" naming the fake client into the folder; answers its path.
    QString writeClientFile(const QString &applicationFolder) const;
    // What a workspace needs to reach this Google: a real transport, the fake browser, the keyring.
    SorvelGoogleDependencies dependencies() const;

private:
    FakeGoogleOAuthServer m_oauth;
    FakeGoogleCalendarServer m_calendar;
    std::shared_ptr<FakeAuthorizationBrowser> m_browser;
    std::shared_ptr<InMemorySecretStore> m_secrets;
};
