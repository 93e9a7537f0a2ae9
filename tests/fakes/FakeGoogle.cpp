/*
 * Builds the Google endpoints from the OAuth fake and points their Calendar root at the Calendar
 * fake, installing them as the override until destruction clears it. The Calendar fake accepts a
 * token only if the OAuth fake issued it.
 */
#include "FakeGoogle.h"

#include "Google/GoogleEndpoints.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/QtHTTPTransport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

FakeGoogle::FakeGoogle()
    : m_browser(std::make_shared<FakeAuthorizationBrowser>()), m_secrets(std::make_shared<InMemorySecretStore>())
{
    m_calendar.setTokenCheck([this](const QString &token) { return m_oauth.issuedAccessToken(token); });
    GoogleEndpoints endpoints = m_oauth.endpoints();
    endpoints.calendarAPIRoot = m_calendar.apiRoot();
    GoogleEndpoints::setOverride(endpoints);
}

FakeGoogle::~FakeGoogle()
{
    GoogleEndpoints::setOverride(std::nullopt);
}

QString FakeGoogle::writeClientFile(const QString &applicationFolder) const
{
    QDir().mkpath(applicationFolder);
    const QString path = QDir(applicationFolder).filePath(QStringLiteral("google-oauth.json"));
    QFile file(path);
    // If the file cannot be opened, nothing is written but the path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(QJsonObject{{"client_id", FakeGoogleOAuthServer::kClientID},
                                             {"client_secret", FakeGoogleOAuthServer::kClientSecret}})
                       .toJson());
    return path;
}

SorvelGoogleDependencies FakeGoogle::dependencies() const
{
    // Each call makes a new transport, but the keyring and browser are shared with this object.
    return {std::make_shared<QtHTTPTransport>(), m_secrets, m_browser};
}
