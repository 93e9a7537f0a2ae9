/*
 * Sends the OAuth token and user-info requests and turns their answers into grants, credentials
 * and identities. exchange() and refresh() build form parameters and post them through
 * tokenRequest(), which encodes the body and hands it to successfulData(). That method runs the
 * transport call and maps any non-2xx status or transport failure onto GoogleOAuthClientError,
 * letting cancellation through unchanged. decodeTokenResponse() and decodeIdentity() check the
 * JSON before any value leaves the class. Each public coroutine first copies the client, so its
 * configuration, transport and clock live as long as the coroutine does.
 */
#include "Google/GoogleOAuthClient.h"

#include "Platform/HTTPTransport.h"
#include "Support/Json.h"
#include "Support/UnicodeText.h"

#include <QChar>

namespace {

// Decides which code points go into the form body as they are: the four ASCII marks, plus letters,
// marks and numbers of any script by Unicode category. Everything else, space and '+' included, is
// percent-encoded.
bool staysUnencoded(char32_t codePoint)
{
    if (codePoint == U'-' || codePoint == U'.' || codePoint == U'_' || codePoint == U'~')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Appends text one code point at a time. A kept code point goes in as its raw UTF-8 bytes; any
// other becomes %XX per UTF-8 byte in upper-case hex. For example "é" stays as its two bytes, " "
// becomes "%20" and "€" becomes "%E2%82%AC".
void appendFormEncoded(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char32_t codePoint : text.toUcs4()) {
        // Rebuilding a single code point as its own string gives exactly that code point's UTF-8
        // bytes, whatever its length.
        QString one;
        UnicodeText::appendCodePoint(one, codePoint);
        const QByteArray utf8 = one.toUtf8();
        if (staysUnencoded(codePoint)) {
            out.append(utf8);
            continue;
        }
        for (const char byte : utf8) {
            const auto b = static_cast<unsigned char>(byte);
            out.append('%');
            // The high four bits pick the first hex digit and the low four the second, so byte
            // 0x2F gives "%2F".
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
}

// This pair marks a refresh request; tokenRequest() looks for it to decide whether invalid_grant
// gets its own error.
QPair<QString, QString> refreshGrant()
{
    return {QStringLiteral("grant_type"), QStringLiteral("refresh_token")};
}

} // namespace

QString GoogleOAuthClientError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::httpFailure:
        return QStringLiteral("Google OAuth could not complete.");
    case Kind::invalidGrant:
        return QStringLiteral("Google authorization must be renewed.");
    case Kind::invalidResponse:
        return QStringLiteral("Google returned an invalid OAuth response.");
    }
    return {};
}

// A null clock falls back to Date::now, so m_now can always be called.
GoogleOAuthClient::GoogleOAuthClient(GoogleOAuthConfiguration configuration, std::shared_ptr<HTTPTransport> transport,
                                     Clock now, GoogleEndpoints endpoints)
    : m_configuration(std::move(configuration)),
      m_transport(std::move(transport)),
      m_now(now ? std::move(now) : Clock(&Date::now)),
      m_endpoints(std::move(endpoints))
{
}

// Joins name=value pairs with '&' in the given order, encoding names and values alike. An empty
// list gives an empty body, and {("a b", "x&y")} gives "a%20b=x%26y".
QByteArray GoogleOAuthClient::formEncoded(const FormParameters &parameters)
{
    QByteArray out;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (i > 0)
            out.append('&');
        appendFormEncoded(out, parameters[i].first);
        out.append('=');
        appendFormEncoded(out, parameters[i].second);
    }
    return out;
}

// A body that is not JSON, not an object, or whose "error" is missing or not text gives nullopt.
// Callers can then compare the result directly without checking its shape.
std::optional<QString> GoogleOAuthClient::oauthErrorCode(const QByteArray &body)
{
    try {
        const JsonDocument document = JsonDocument::parse(body);
        if (!document.root().isObject())
            return std::nullopt;
        const auto error = document.root().toObject().optional("error");
        if (!error || !error->isString())
            return std::nullopt;
        return error->toString();
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

// Splits at each white-space character and drops empty pieces, so runs of spaces or line breaks,
// and space at either end, produce no empty scopes. For example " openid  email\n" gives
// ["openid", "email"].
QList<QString> GoogleOAuthClient::scopes(const QString &text)
{
    QList<QString> out;
    QString piece;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                out.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        out.append(piece);
    return out;
}

// Performs one request and answers the body of a 2xx reply. Any other status is httpFailure
// carrying that status, unless it is mapped to invalidGrant below.
QCoro::Task<QByteArray> GoogleOAuthClient::successfulData(HTTPRequest request, bool mapsInvalidGrant,
                                                          std::stop_token stop) const
{
    HTTPResponse response;
    try {
        response = co_await m_transport->data(std::move(request), stop);
    } catch (const CancellationError &) {
        throw;
    } catch (...) {
        // A transport failure that follows a stop request reports the cancellation rather than a
        // bad response.
        throwIfCancelled(stop);
        throw GoogleOAuthClientError::invalidResponse();
    }
    if (response.statusCode >= 200 && response.statusCode <= 299)
        co_return response.body;
    // Only refresh requests set mapsInvalidGrant. A 400 with {"error":"invalid_grant"} is
    // invalidGrant for a refresh but httpFailure(400) for a code exchange.
    if (mapsInvalidGrant && oauthErrorCode(response.body) == QLatin1String("invalid_grant"))
        throw GoogleOAuthClientError::invalidGrant();
    throw GoogleOAuthClientError::httpFailure(response.statusCode);
}

QCoro::Task<GoogleOAuthClient::TokenResponse> GoogleOAuthClient::tokenRequest(FormParameters parameters,
                                                                              std::stop_token stop) const
{
    HTTPRequest request;
    request.url = m_endpoints.token;
    request.method = "POST";
    request.setHeader("Accept", "application/json");
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formEncoded(parameters);
    // Whether invalid_grant is mapped is read from the parameters themselves: only
    // refreshParameters() includes grant_type=refresh_token.
    const bool mapsInvalidGrant = parameters.contains(refreshGrant());

    const QByteArray body = co_await successfulData(std::move(request), mapsInvalidGrant, stop);

    co_return decodeTokenResponse(body);
}

// Any JsonDecodeError raised while reading the members becomes invalidResponse.
GoogleOAuthClient::TokenResponse GoogleOAuthClient::decodeTokenResponse(const QByteArray &body)
{
    TokenResponse token;
    try {
        const JsonDocument document = JsonDocument::parse(body);
        const JsonObject object = document.root().toObject();
        token.accessToken = object.string("access_token");
        token.expiresIn = object.number("expires_in");
        token.refreshToken = object.optionalString("refresh_token");
        token.scope = object.optionalString("scope");
        token.tokenType = object.string("token_type");
    } catch (const JsonDecodeError &) {
        throw GoogleOAuthClientError::invalidResponse();
    }
    // !(expiresIn > 0) also rejects NaN, because NaN fails every comparison. The token type is
    // compared ignoring case, so "bearer" passes.
    if (token.accessToken.isEmpty() || !(token.expiresIn > 0)
        || token.tokenType.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        throw GoogleOAuthClientError::invalidResponse();
    // An empty refresh token is none at all: it must neither replace the stored one nor be stored.
    if (token.refreshToken && token.refreshToken->isEmpty())
        token.refreshToken.reset();
    return token;
}

// For example, a lifetime of 3599 gives a date just under an hour from the clock's now. A lifetime
// so large that the sum is not a supported date is rejected.
Date GoogleOAuthClient::expiry(double lifetime) const
{
    // A lifetime that runs past the calendar would be saved as a credential that never loads again.
    const Date expiry = m_now().addingTimeInterval(lifetime);
    if (!expiry.isSupported())
        throw GoogleOAuthClientError::invalidResponse();
    return expiry;
}

// The redirect URI is sent in its QUrl::FullyEncoded form as the redirect_uri value.
FormParameters GoogleOAuthClient::exchangeParameters(const QString &code, const QString &codeVerifier,
                                                     const QUrl &redirectURI) const
{
    return {
        {QStringLiteral("client_id"), m_configuration.clientID},
        {QStringLiteral("client_secret"), m_configuration.clientSecret},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), codeVerifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectURI.toString(QUrl::FullyEncoded)},
    };
}

// Carries the stored refresh token; its grant_type pair is what lets tokenRequest() map
// invalid_grant.
FormParameters GoogleOAuthClient::refreshParameters(const GoogleCredential &credential) const
{
    return {
        {QStringLiteral("client_id"), m_configuration.clientID},
        {QStringLiteral("client_secret"), m_configuration.clientSecret},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), credential.refreshToken},
    };
}

QCoro::Task<GoogleOAuthGrant> GoogleOAuthClient::exchange(QString code, QString codeVerifier, QUrl redirectURI,
                                                          std::stop_token stop) const
{
    const GoogleOAuthClient self = *this; // the caller's client may not outlive the exchange
    const TokenResponse token =
        co_await self.tokenRequest(self.exchangeParameters(code, codeVerifier, redirectURI), stop);
    GoogleOAuthGrant grant;
    grant.accessToken = token.accessToken;
    grant.refreshToken = token.refreshToken;
    grant.expiry = self.expiry(token.expiresIn);
    // When the answer names no scopes, the grant records the requested ones.
    grant.scopes = token.scope ? scopes(*token.scope) : GoogleOAuthScopes::requested();
    co_return grant;
}

QCoro::Task<GoogleCredential> GoogleOAuthClient::refresh(GoogleCredential credential, std::stop_token stop) const
{
    const GoogleOAuthClient self = *this;
    const TokenResponse token = co_await self.tokenRequest(self.refreshParameters(credential), stop);
    // Starts from the whole stored credential, so its subject and other fields carry over. Only
    // the access token and the expiry are always replaced.
    GoogleCredential refreshed = credential;
    refreshed.accessToken = token.accessToken;
    refreshed.expiry = self.expiry(token.expiresIn);
    // An absent refresh token keeps the stored one. An empty one does too, since
    // decodeTokenResponse() has already dropped it.
    if (token.refreshToken)
        refreshed.refreshToken = *token.refreshToken;
    if (token.scope)
        refreshed.scopes = scopes(*token.scope);
    co_return refreshed;
}

// Sends the access token as a bearer header to the user-info endpoint. invalid_grant is not mapped
// here, so any failing status is httpFailure.
QCoro::Task<GoogleIdentity> GoogleOAuthClient::fetchIdentity(QString accessToken, std::stop_token stop) const
{
    const GoogleOAuthClient self = *this;
    HTTPRequest request;
    request.url = self.m_endpoints.userInfo;
    request.method = "GET";
    request.setHeader("Accept", "application/json");
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    const QByteArray body = co_await self.successfulData(std::move(request), false, stop);

    co_return decodeIdentity(body);
}

// JSON decoding errors become invalidResponse; "name" may be absent.
GoogleIdentity GoogleOAuthClient::decodeIdentity(const QByteArray &body)
{
    GoogleIdentity identity;
    try {
        const JsonDocument document = JsonDocument::parse(body);
        const JsonObject object = document.root().toObject();
        identity.subject = object.string("sub");
        identity.email = object.string("email");
        identity.name = object.optionalString("name");
    } catch (const JsonDecodeError &) {
        throw GoogleOAuthClientError::invalidResponse();
    }
    if (identity.subject.isEmpty() || identity.email.isEmpty())
        throw GoogleOAuthClientError::invalidResponse();
    return identity;
}
