// Google sign-in data: token and user-info answers, the credential blob kept in the keyring and
// the user's OAuth client file. A credential made from a token answer must save and load again.
#include "FuzzRoundTrip.h"

#include "Google/GoogleCredential.h"
#include "Google/GoogleOAuthClient.h"
#include "Google/GoogleOAuthConfiguration.h"
#include "Support/JsonWriter.h"

namespace {

void checkToken(const QByteArray &bytes)
{
    GoogleOAuthClient::TokenResponse token;
    try {
        token = GoogleOAuthClient::decodeTokenResponse(bytes);
    } catch (const GoogleOAuthClientError &) {
        return;
    }
    // The client's own arithmetic with a fixed clock (refresh and exchange share it).
    const Date expiry = Date(700000000).addingTimeInterval(token.expiresIn);
    if (!expiry.isSupported())
        return;
    const GoogleCredential credential{QStringLiteral("sub"), QStringLiteral("a@example.com"),
                                      token.refreshToken.value_or(QStringLiteral("r")), token.accessToken, expiry,
                                      token.scope ? GoogleOAuthClient::scopes(*token.scope) : QList<QString>()};
    Fuzz::expectReadsBack(credential, "credential from a token answer");
}

} // namespace

SORVEL_FUZZ_TARGET(google_oauth)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    checkToken(bytes);

    try {
        GoogleOAuthClient::decodeIdentity(bytes);
    } catch (const GoogleOAuthClientError &) {
    }

    GoogleOAuthClient::oauthErrorCode(bytes);

    if (const auto document = Fuzz::parseJson(data, size))
        Fuzz::roundTrips<GoogleCredential>(document->root(), "stored credential");

    std::optional<GoogleOAuthConfiguration> configuration;
    try {
        configuration = GoogleOAuthConfiguration::decode(bytes);
    } catch (const GoogleOAuthConfigurationError &) {
        return;
    }
    JsonWriter writer;
    writer.beginObject();
    writer.field("client_id", configuration->clientID);
    writer.field("client_secret", configuration->clientSecret);
    writer.endObject();
    Fuzz::expectEqual(*configuration, GoogleOAuthConfiguration::decode(writer.bytes()), "OAuth client file");
}
