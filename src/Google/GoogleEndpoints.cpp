/*
 * Supplies the URLs for Google sign-in, token exchange, user info and the Calendar API, along with
 * the OAuth scopes to request. current() returns a process-wide override when one is set and the
 * production URLs otherwise, and setOverride replaces or removes that override. Both take a shared
 * mutex. under() builds a full set on another base URL, keeping its scheme, host and port while
 * replacing its path and clearing query and fragment.
 */
#include "Google/GoogleEndpoints.h"

#include <QMutex>

namespace {

// Guards overrideEndpoints: every read and write of it takes this lock.
QMutex overrideMutex;
std::optional<GoogleEndpoints> overrideEndpoints;

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

GoogleEndpoints GoogleEndpoints::production()
{
    return {
        QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
        QUrl(QStringLiteral("https://openidconnect.googleapis.com/v1/userinfo")),
        QUrl(QStringLiteral("https://www.googleapis.com/calendar/v3")),
    };
}

GoogleEndpoints GoogleEndpoints::current()
{
    QMutexLocker lock(&overrideMutex);
    // A copy is returned while the lock is held, so a later setOverride cannot change what the
    // caller already has.
    return overrideEndpoints ? *overrideEndpoints : production();
}

void GoogleEndpoints::setOverride(std::optional<GoogleEndpoints> endpoints)
{
    QMutexLocker lock(&overrideMutex);
    overrideEndpoints = std::move(endpoints);
}

GoogleEndpoints GoogleEndpoints::under(const QUrl &base)
{
    return {
        withPath(base, QStringLiteral("/o/oauth2/v2/auth")),
        withPath(base, QStringLiteral("/token")),
        withPath(base, QStringLiteral("/v1/userinfo")),
        withPath(base, QStringLiteral("/calendar/v3")),
    };
}

const QStringList &GoogleOAuthScopes::requested()
{
    // Built once on first use and shared by every caller.
    static const QStringList scopes = {
        QStringLiteral("openid"),
        QStringLiteral("email"),
        QStringLiteral("profile"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.calendarlist.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.events"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.events.freebusy"),
    };
    return scopes;
}
