// The browser's request to the loopback receiver: the request head, the redirect URL made from it
// and the redirect check. An accepted code sent back in a redirect of our own reads as the same code.
#include "FuzzTarget.h"

#include "Google/LoopbackOAuthReceiver.h"
#include "Google/LoopbackOAuthReceiverError.h"
#include "Google/OAuthCallback.h"

#include <QUrl>

namespace {

const QString kState = QStringLiteral("state-123");

QByteArray requestHead(const QString &code, const QString &state)
{
    return "GET " + QByteArray(OAuthCallback::kPath) + "?code=" + QUrl::toPercentEncoding(code)
           + "&state=" + QUrl::toPercentEncoding(state) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

SORVEL_FUZZ_TARGET(oauth_redirect)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    QUrl url;
    try {
        url = LoopbackOAuthReceiver::callbackURL(bytes);
    } catch (const LoopbackOAuthReceiverError &) {
        return;
    }
    // The state the redirect carries stands in for the one the receiver expects, so that the code
    // is reached; a second pass checks a mismatch is refused.
    QString state = kState;
    for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&')))
        if (item.startsWith(QLatin1String("state=")))
            state = QUrl::fromPercentEncoding(item.mid(6).toUtf8());
    QString code;
    try {
        code = OAuthCallback::parse(url, state);
    } catch (const OAuthCallbackError &) {
        return;
    }
    Fuzz::expect(!code.isEmpty(), "an accepted code is not empty");
    try {
        OAuthCallback::parse(url, state + QLatin1Char('x'));
        Fuzz::fail("a foreign state passes");
    } catch (const OAuthCallbackError &error) {
        Fuzz::expect(error.kind() == OAuthCallbackError::Kind::stateMismatch, "a foreign state is a mismatch");
    }
    Fuzz::expectEqual(code, OAuthCallback::parse(LoopbackOAuthReceiver::callbackURL(requestHead(code, state)), state),
                      "code through a redirect of our own");
}
