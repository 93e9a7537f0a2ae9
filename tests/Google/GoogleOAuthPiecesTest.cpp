/*
 * Checks the small pieces of the Google sign-in flow one by one, without any network. These are
 * the PKCE verifier and challenge generator, the parser of the loopback redirect URL, the loader
 * of the client ID and secret file, the JSON form of a stored credential, and the endpoint set
 * with its process-wide override. The callback and configuration tests are table-driven: each row
 * names a case, and the parameterized test runs once per row under that name. For each
 * configuration row, the contents are written to a new temporary directory before load reads them.
 */
#include "FileFaults.h"

#include "Google/GoogleCredential.h"
#include "Google/GoogleEndpoints.h"
#include "Google/GoogleOAuthConfiguration.h"
#include "Google/OAuthCallback.h"
#include "Google/PKCEGenerator.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ---- PKCE ----

TEST(PKCEGenerator, zeroBytesGiveFixedUnpaddedBase64URLTexts)
{
    // 32 zero bytes hold 256 bits, and at six bits per character that needs 43 base64url
    // characters, all A, with the padding left off.
    const PKCEPair pair = PKCEGenerator::make(QByteArray(32, '\0'));
    EXPECT_EQ(pair.verifier, QString(43, QLatin1Char('A')));
    EXPECT_EQ(pair.challenge.size(), 43);
    // RFC 7636 S256: base64url(SHA-256(ASCII(verifier))).
    const QByteArray digest = QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256);
    // The challenge is recomputed here from the verifier text, so the check does not lean on
    // make's own hashing.
    EXPECT_EQ(pair.challenge,
              QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    // Neither text may hold the standard-base64 characters + and /, or any padding.
    for (const QString &text : {pair.verifier, pair.challenge}) {
        EXPECT_FALSE(text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('=')));
    }
}

TEST(PKCEGenerator, rfc7636AppendixBExample)
{
    // The published example pair of RFC 7636, appendix B.
    const PKCEPair example = PKCEGenerator::make(QByteArray::fromBase64(
        "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", QByteArray::Base64UrlEncoding));
    // Decoding the example verifier gives 32 bytes that make encodes back to the same text, so its
    // challenge can be compared with a known value.
    EXPECT_EQ(example.verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(example.challenge, QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCEGenerator, randomPairsDiffer)
{
    // Without an argument, make draws fresh random bytes on each call.
    const PKCEPair a = PKCEGenerator::make();
    const PKCEPair b = PKCEGenerator::make();
    // 43 characters means 32 random bytes, as in the zero-byte case.
    EXPECT_EQ(a.verifier.size(), 43);
    EXPECT_NE(a.verifier, b.verifier);
    // Feeding the verifier's bytes back into make rebuilds the identical pair, so the pair depends
    // on those bytes alone.
    EXPECT_EQ(PKCEGenerator::make(QByteArray::fromBase64(a.verifier.toLatin1(), QByteArray::Base64UrlEncoding)), a);
}

// ---- Redirect callback ----

struct CallbackCase {
    const char *name;
    const char *url;
    // Empty when the URL must parse and yield the code; otherwise holds the error kind it must
    // throw.
    std::optional<OAuthCallbackError::Kind> error;
    // Read only for rows without an error.
    const char *code = "";
};

const CallbackCase kCallbackCases[] = {
    {"valid", "http://127.0.0.1:5000/oauth/callback?state=S&code=4%2F0Ab", std::nullopt, "4/0Ab"},
    {"schemeInCapitals", "HTTP://127.0.0.1/oauth/callback?code=c&state=S", std::nullopt, "c"},
    {"plusStaysPlus", "http://127.0.0.1/oauth/callback?code=a+b&state=S", std::nullopt, "a+b"},
    {"httpsScheme", "https://127.0.0.1/oauth/callback?code=c&state=S", OAuthCallbackError::Kind::invalidHost},
    {"localhostName", "http://localhost/oauth/callback?code=c&state=S", OAuthCallbackError::Kind::invalidHost},
    {"otherAddress", "http://127.0.0.2/oauth/callback?code=c&state=S", OAuthCallbackError::Kind::invalidHost},
    {"trailingSlash", "http://127.0.0.1/oauth/callback/?code=c&state=S", OAuthCallbackError::Kind::invalidPath},
    {"siteIcon", "http://127.0.0.1/favicon.ico", OAuthCallbackError::Kind::invalidPath},
    {"noQuery", "http://127.0.0.1/oauth/callback", OAuthCallbackError::Kind::missingState},
    {"emptyQuery", "http://127.0.0.1/oauth/callback?", OAuthCallbackError::Kind::missingState},
    {"stateTwiceEqual", "http://127.0.0.1/oauth/callback?state=S&state=S&code=c", OAuthCallbackError::Kind::invalidQuery},
    {"itemWithoutValue", "http://127.0.0.1/oauth/callback?state=S&code", OAuthCallbackError::Kind::invalidQuery},
    {"noState", "http://127.0.0.1/oauth/callback?code=c", OAuthCallbackError::Kind::missingState},
    {"wrongState", "http://127.0.0.1/oauth/callback?state=s&code=c", OAuthCallbackError::Kind::stateMismatch},
    {"errorWithForeignState", "http://127.0.0.1/oauth/callback?error=access_denied&state=X", OAuthCallbackError::Kind::stateMismatch},
    {"denied", "http://127.0.0.1/oauth/callback?state=S&error=access_denied&code=c", OAuthCallbackError::Kind::providerDenied},
    {"emptyCode", "http://127.0.0.1/oauth/callback?state=S&code=", OAuthCallbackError::Kind::missingCode},
    {"noCode", "http://127.0.0.1/oauth/callback?state=S&scope=x", OAuthCallbackError::Kind::missingCode},
};

class OAuthCallbackParse : public testing::TestWithParam<CallbackCase> {};

TEST_P(OAuthCallbackParse, checksInOrder)
{
    const CallbackCase &c = GetParam();
    const QUrl url(QString::fromLatin1(c.url));
    if (!c.error) {
        // Every row expects the state S; the wrongState row's s shows the match is case-sensitive.
        EXPECT_EQ(OAuthCallback::parse(url, QStringLiteral("S")), QString::fromLatin1(c.code));
        return;
    }
    try {
        OAuthCallback::parse(url, QStringLiteral("S"));
        FAIL() << "expected an error";
    } catch (const OAuthCallbackError &error) {
        EXPECT_EQ(error.kind(), *c.error);
        // Each error kind must carry a message for the user.
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

// The row name becomes the test name, so it must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, OAuthCallbackParse, testing::ValuesIn(kCallbackCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- OAuth client file ----

struct ConfigurationCase {
    const char *name;
    QByteArray contents;
    bool valid;
};

// Only an object with exactly client_id and client_secret as strings is accepted. The ID must end
// in the lower-case .apps.googleusercontent.com suffix with nothing after it. The secret must be
// non-empty with no leading whitespace. Extra, nested, repeated or missing members are refused, as
// are an empty file, an array and non-JSON text.
const ConfigurationCase kConfigurationCases[] = {
    {"valid", R"({"client_id":"123-abc.apps.googleusercontent.com","client_secret":"GOCSPX-s"})", true},
    {"extraMember", R"({"client_id":"1.apps.googleusercontent.com","client_secret":"s","redirect_uris":[]})", false},
    {"nestedInstalled", R"({"installed":{"client_id":"1.apps.googleusercontent.com","client_secret":"s"}})", false},
    {"idTrailingSpace", R"({"client_id":"1.apps.googleusercontent.com ","client_secret":"s"})", false},
    {"idTrailingNewline", "{\"client_id\":\"1.apps.googleusercontent.com\\n\",\"client_secret\":\"s\"}", false},
    {"suffixUpperCase", R"({"client_id":"1.APPS.googleusercontent.com","client_secret":"s"})", false},
    {"otherSuffix", R"({"client_id":"1.apps.example.com","client_secret":"s"})", false},
    {"idNumber", R"({"client_id":1,"client_secret":"s"})", false},
    {"secretEmpty", R"({"client_id":"1.apps.googleusercontent.com","client_secret":""})", false},
    {"secretLeadingTab", "{\"client_id\":\"1.apps.googleusercontent.com\",\"client_secret\":\"\\ts\"}", false},
    {"secretMissing", R"({"client_id":"1.apps.googleusercontent.com"})", false},
    {"repeatedMember", R"({"client_id":"1.apps.googleusercontent.com","client_id":"2.apps.googleusercontent.com","client_secret":"s"})", false},
    {"emptyFile", "", false},
    {"array", R"([{"client_id":"1.apps.googleusercontent.com","client_secret":"s"}])", false},
    {"notJson", "client_id=1", false},
};

class OAuthConfigurationFile : public testing::TestWithParam<ConfigurationCase> {};

TEST_P(OAuthConfigurationFile, acceptsOnlyTheExactForm)
{
    const ConfigurationCase &c = GetParam();
    // Each case writes into its own temporary directory, which is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("google-oauth.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.contents);
    file.close();
    if (c.valid) {
        const GoogleOAuthConfiguration configuration = GoogleOAuthConfiguration::load(path);
        EXPECT_EQ(configuration.clientID, QStringLiteral("123-abc.apps.googleusercontent.com"));
        EXPECT_EQ(configuration.clientSecret, QStringLiteral("GOCSPX-s"));
    } else {
        // Every rejected form throws the same error type, so the row cannot tell which rule
        // failed.
        EXPECT_THROW(GoogleOAuthConfiguration::load(path), GoogleOAuthConfigurationError);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OAuthConfigurationFile, testing::ValuesIn(kConfigurationCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OAuthConfigurationFileMissing, isTheSameError)
{
    QTemporaryDir dir;
    try {
        GoogleOAuthConfiguration::load(dir.filePath(QStringLiteral("google-oauth.json")));
        FAIL();
    } catch (const GoogleOAuthConfigurationError &error) {
        // A missing file gives the same message as a malformed one.
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The Google OAuth configuration is invalid."));
    }
}

TEST(OAuthConfigurationFileNotRegular, isTheSameErrorWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("google-oauth.json"));
    // A FIFO is not waited for, whatever a writer at its other end would send.
    const FileFaults::FifoWithWriter writer(path, kConfigurationCases[0].contents);
    // The writer offers the valid contents of the first row, so the refusal comes from the file
    // type alone. The call returning at all shows that load did not block on the FIFO.
    ASSERT_TRUE(writer.isValid());
    EXPECT_THROW(GoogleOAuthConfiguration::load(path), GoogleOAuthConfigurationError);
}

// ---- Credential blob ----

TEST(GoogleCredentialJson, writesTheSixKeysInOrderAndReadsThemBack)
{
    const GoogleCredential credential{QStringLiteral("1234"), QStringLiteral("a@example.com"),
                                      QStringLiteral("1//r"), QStringLiteral("ya29.a"), Date(763225200.5),
                                      {QStringLiteral("openid"), QStringLiteral("email")}};
    // Keys come out in a fixed order, and the fractional expiry 763225200.5 is written as a plain
    // number.
    const QByteArray json = encodeJson(credential);
    EXPECT_EQ(json, QByteArray(R"({"subject":"1234","email":"a@example.com","refreshToken":"1//r",)"
                               R"("accessToken":"ya29.a","expiry":763225200.5,"scopes":["openid","email"]})"));
    EXPECT_EQ(decodeJson<GoogleCredential>(json), credential);
    // Key order carries no meaning for readers, and an integral expiry is a number too.
    const QByteArray reordered = R"({"scopes":[],"expiry":700000000,"accessToken":"a","refreshToken":"r",)"
                                 R"("email":"e","subject":"s"})";
    EXPECT_EQ(decodeJson<GoogleCredential>(reordered).expiry, Date(700000000));
}

TEST(GoogleCredentialJson, incompleteBlobsAreRefused)
{
    // A missing scopes key, an expiry as a date string, a null refresh token and a non-string
    // scope each make decoding throw.
    const QByteArray blobs[] = {
        R"({"subject":"s","email":"e","refreshToken":"r","accessToken":"a","expiry":1})",
        R"({"subject":"s","email":"e","refreshToken":"r","accessToken":"a","expiry":"2024-01-01","scopes":[]})",
        R"({"subject":"s","email":"e","refreshToken":null,"accessToken":"a","expiry":1,"scopes":[]})",
        R"({"subject":"s","email":"e","refreshToken":"r","accessToken":"a","expiry":1,"scopes":[1]})",
    };
    for (const QByteArray &blob : blobs) {
        SCOPED_TRACE(blob.toStdString());
        EXPECT_THROW(decodeJson<GoogleCredential>(blob), JsonDecodeError);
    }
}

TEST(GoogleEndpoints, productionUsesTlsAndTheFixedPaths)
{
    const GoogleEndpoints endpoints = GoogleEndpoints::production();
    for (const QUrl &url : {endpoints.authorization, endpoints.token, endpoints.userInfo, endpoints.calendarAPIRoot})
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(endpoints.authorization.path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(endpoints.token.path(), QStringLiteral("/token"));
    EXPECT_EQ(endpoints.userInfo.path(), QStringLiteral("/v1/userinfo"));
    EXPECT_EQ(endpoints.calendarAPIRoot.path(), QStringLiteral("/calendar/v3"));
    // The requested scope list has six entries.
    EXPECT_EQ(GoogleOAuthScopes::requested().size(), 6);

    const GoogleEndpoints fake = GoogleEndpoints::under(QUrl(QStringLiteral("http://127.0.0.1:4000")));
    // The override is process-wide state read back through current(). Clearing it with nullopt
    // restores production for later tests, and because EXPECT failures do not stop the test, the
    // clear still runs.
    GoogleEndpoints::setOverride(fake);
    EXPECT_EQ(GoogleEndpoints::current(), fake);
    GoogleEndpoints::setOverride(std::nullopt);
    EXPECT_EQ(GoogleEndpoints::current(), endpoints);
}

} // namespace
