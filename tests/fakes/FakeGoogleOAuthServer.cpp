/*
 * Imitates the OAuth authorization, token and userinfo endpoints of a PKCE flow on loopback.
 * authorize issues a one-use code bound to the S256 challenge, the redirect URI and the currently
 * configured account; token exchanges that code, or a refresh token, for a fresh access token
 * recorded against the account; userInfo maps an access token back to that account's subject,
 * email and name. One serial numbers codes and tokens, so each issued string differs.
 */
#include "FakeGoogleOAuthServer.h"

#include "Support/JsonWriter.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace {

QString formValue(const QUrlQuery &form, const char *name)
{
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

FakeHttpServer::Reply oauthError(int status, const char *error)
{
    return FakeHttpServer::Reply::json(status, QByteArray("{\"error\":\"") + error + "\",\"error_description\":\"fake\"}");
}

QString s256(const QString &verifier)
{
    // Recomputes the challenge from a verifier: SHA-256 of its UTF-8 bytes, base64url without
    // padding, which for a 32-byte hash is 43 characters, matching authorize's length check.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

FakeGoogleOAuthServer::FakeGoogleOAuthServer()
{
    m_http.on("GET", QStringLiteral("/o/oauth2/v2/auth"), [this](const auto &r) { return authorize(r); });
    m_http.on("POST", QStringLiteral("/token"), [this](const auto &r) { return token(r); });
    m_http.on("GET", QStringLiteral("/v1/userinfo"), [this](const auto &r) { return userInfo(r); });
}

void FakeGoogleOAuthServer::addRefreshToken(const QString &refreshToken, Account account)
{
    m_refreshTokens.insert(refreshToken, std::move(account));
}

FakeHttpServer::Reply FakeGoogleOAuthServer::authorize(const FakeHttpServer::Request &request)
{
    const auto item = [&](const char *name) { return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    const QString redirectURI = item("redirect_uri");
    // Anything other than the expected client id, response_type code, an S256 challenge of 43
    // characters and a loopback redirect gets a plain 400 instead of a redirect.
    if (item("client_id") != kClientID || item("response_type") != QLatin1String("code")
        || item("code_challenge_method") != QLatin1String("S256") || item("code_challenge").size() != 43
        || !redirectURI.startsWith(QLatin1String("http://127.0.0.1:")))
        return FakeHttpServer::Reply::text(400, "invalid_request");

    QByteArray query;
    // When denying, no code is stored and the client receives access_denied at its redirect URI.
    if (m_denies) {
        query = "error=access_denied";
    } else {
        const QString code = QStringLiteral("4/0Afake%1").arg(++m_serial);
        // Binds the account configured at this moment, so changing it later does not affect codes
        // already issued.
        m_codes.insert(code, {item("code_challenge"), redirectURI, m_account});
        query = "code=" + QUrl::toPercentEncoding(code) + "&scope=email%20openid";
    }
    // state is echoed on both outcomes.
    query += "&state=" + QUrl::toPercentEncoding(item("state"));
    return FakeHttpServer::Reply::redirect(302, redirectURI.toUtf8() + '?' + query);
}

FakeHttpServer::Reply FakeGoogleOAuthServer::issueTokens(const Account &account, bool withRefreshToken)
{
    const QString accessToken = QStringLiteral("ya29.fake-%1").arg(++m_serial);
    // Recorded so userInfo can map the token back to the account; access tokens are never removed.
    m_accessTokens.insert(accessToken, account);
    JsonWriter writer;
    writer.beginObject();
    writer.field("access_token", accessToken);
    writer.field("expires_in", qint64(m_lifetime));
    // A new refresh token is minted only when asked; refresh grants pass false, so the client
    // keeps its existing one.
    if (withRefreshToken) {
        const QString refreshToken = QStringLiteral("1//fake-refresh-%1").arg(++m_serial);
        m_refreshTokens.insert(refreshToken, account);
        writer.field("refresh_token", refreshToken);
    }
    if (m_scope)
        writer.field("scope", *m_scope);
    writer.field("token_type", "Bearer");
    writer.endObject();
    return FakeHttpServer::Reply::json(200, writer.take());
}

FakeHttpServer::Reply FakeGoogleOAuthServer::token(const FakeHttpServer::Request &request)
{
    // The content type is compared exactly, so a charset suffix is refused.
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        return oauthError(400, "invalid_request");
    const QUrlQuery form(QString::fromUtf8(request.body));
    if (formValue(form, "client_id") != kClientID || formValue(form, "client_secret") != kClientSecret)
        return oauthError(401, "invalid_client");

    const QString grantType = formValue(form, "grant_type");
    if (grantType == QLatin1String("authorization_code")) {
        // Counted before validation, so failed exchanges count too.
        ++m_codeExchanges;
        const auto pending = m_codes.find(formValue(form, "code"));
        if (pending == m_codes.end())
            return oauthError(400, "invalid_grant");
        const PendingCode code = *pending;
        // Erased before the verifier and redirect are checked, so a failed exchange also consumes
        // the code.
        m_codes.erase(pending); // one use only
        if (s256(formValue(form, "code_verifier")) != code.challenge || formValue(form, "redirect_uri") != code.redirectURI)
            return oauthError(400, "invalid_grant");
        return issueTokens(code.account, !m_withholdsRefreshToken);
    }
    if (grantType == QLatin1String("refresh_token")) {
        ++m_refreshes;
        // Refresh tokens are looked up but never consumed, so one can be used any number of times.
        const auto account = m_refreshTokens.constFind(formValue(form, "refresh_token"));
        if (account == m_refreshTokens.cend())
            return oauthError(400, "invalid_grant");
        return issueTokens(*account, false);
    }
    return oauthError(400, "unsupported_grant_type");
}

FakeHttpServer::Reply FakeGoogleOAuthServer::userInfo(const FakeHttpServer::Request &request)
{
    const QByteArray authorization = request.header("Authorization");
    // The token is taken after the seven characters of Bearer and a space; a different scheme or
    // an unknown token yields 401.
    const auto account = m_accessTokens.constFind(QString::fromUtf8(authorization.mid(7)));
    if (!authorization.startsWith("Bearer ") || account == m_accessTokens.cend())
        return FakeHttpServer::Reply::json(401, R"({"error":"invalid_token","error_description":"Invalid Credentials"})");
    JsonWriter writer;
    writer.beginObject();
    writer.field("sub", account->subject);
    writer.field("email", account->email);
    writer.field("email_verified", true);
    writer.optionalField("name", account->name);
    writer.endObject();
    return FakeHttpServer::Reply::json(200, writer.take());
}
