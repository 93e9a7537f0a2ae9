/*
 * Checks the redirect that reaches the loopback listener and returns its authorization code, and
 * gives each kind of check failure its message. parse reads the fully encoded host, path and
 * query, then splits the query by hand so that items without '=' and repeated names can be
 * refused. It then checks state, provider error and code in that order.
 */
#include "Google/OAuthCallback.h"

#include <QHash>

QString OAuthCallbackError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::invalidHost:
        return QStringLiteral("OAuth callback must use the local loopback host.");
    case Kind::invalidPath:
        return QStringLiteral("OAuth callback path is invalid.");
    case Kind::invalidQuery:
        return QStringLiteral("OAuth callback query is invalid.");
    case Kind::missingState:
        return QStringLiteral("OAuth callback state is missing.");
    case Kind::stateMismatch:
        return QStringLiteral("OAuth callback state does not match the pending request.");
    case Kind::providerDenied:
        return QStringLiteral("Google denied the OAuth request.");
    case Kind::missingCode:
        return QStringLiteral("OAuth callback authorization code is missing.");
    }
    // Reached only for a value outside the listed kinds; the message is then empty.
    return {};
}

QString OAuthCallback::parse(const QUrl &url, const QString &expectedState)
{
    using Kind = OAuthCallbackError::Kind;
    // An unparsable URL is reported as invalidHost too; the scheme is compared without regard to
    // case.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("http"))
        throw OAuthCallbackError(Kind::invalidHost);
    if (url.host(QUrl::FullyEncoded) != QLatin1String("127.0.0.1"))
        throw OAuthCallbackError(Kind::invalidHost);
    if (url.path(QUrl::FullyEncoded) != QLatin1String(kPath))
        throw OAuthCallbackError(Kind::invalidPath);
    const QString query = url.query(QUrl::FullyEncoded);
    // An empty query cannot hold the required state, so it fails as missingState rather than
    // invalidQuery.
    if (query.isEmpty())
        throw OAuthCallbackError(Kind::missingState);

    QHash<QString, QString> items;
    // Each '&' starts an item, so "state=a&&code=b" yields an empty item with no '=' and fails as
    // invalidQuery.
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            throw OAuthCallbackError(Kind::invalidQuery);
        // Names and values are decoded only after splitting, so an encoded "%26" stays inside its
        // value.
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        // A repeated name, such as two "state" items, is refused so that neither copy can win.
        if (items.contains(name))
            throw OAuthCallbackError(Kind::invalidQuery);
        items.insert(name, value);
    }

    const auto state = items.constFind(QStringLiteral("state"));
    if (state == items.constEnd())
        throw OAuthCallbackError(Kind::missingState);
    if (*state != expectedState)
        throw OAuthCallbackError(Kind::stateMismatch);
    // Only the presence of "error" counts; its value is not read.
    if (items.contains(QStringLiteral("error")))
        throw OAuthCallbackError(Kind::providerDenied);
    const QString code = items.value(QStringLiteral("code"));
    // "code=" with an empty value fails the same way as a missing code.
    if (code.isEmpty())
        throw OAuthCallbackError(Kind::missingCode);
    return code;
}
