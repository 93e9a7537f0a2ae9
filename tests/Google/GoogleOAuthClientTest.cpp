/*
 * Drives GoogleOAuthClient against a ScriptedHTTPTransport. Each test queues canned answers, runs
 * one client call to completion through run, and then checks both the request the client built and
 * the value or GoogleOAuthClientError it produced. The fixture pins the clock to kNow, so every
 * expiry is exactly kNow plus the answer's expires_in. It also puts every endpoint under one
 * loopback base, so request URLs are predictable. The static helpers formEncoded, scopes and
 * oauthErrorCode are checked directly, without a request.
 */
#include "Google/GoogleOAuthClient.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/InMemorySecretStore.h"

#include "GoogleTestDoubles.h"
#include "TestSupport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using GoogleTestDoubles::ScriptedHTTPTransport;
using TestSupport::readData;
using TestSupport::run;

namespace {

// The secret holds a space, so each expected form body below shows it sent as %20.
const GoogleOAuthConfiguration kConfiguration{QStringLiteral("123-abc.apps.googleusercontent.com"),
                                              QStringLiteral("secret value")};
const Date kNow(700000000);

struct OAuthClientTest : testing::Test {
    // Shared by the test and the client: tests enqueue answers on it and read back the recorded
    // requests. Its data method never opens a connection, so the loopback base below only shapes
    // the URLs.
    std::shared_ptr<ScriptedHTTPTransport> transport = std::make_shared<ScriptedHTTPTransport>();
    GoogleOAuthClient client{kConfiguration, transport, [] { return kNow; },
                             GoogleEndpoints::under(QUrl(QStringLiteral("http://127.0.0.1:9")))};

    // Gives a credential as if loaded from storage. The old- prefixes let tests tell kept tokens
    // from replaced ones, and its scopes hold only openid.
    GoogleCredential stored() const
    {
        return {QStringLiteral("sub"), QStringLiteral("a@example.com"), QStringLiteral("old-refresh"),
                QStringLiteral("old-access"), Date(1), {QStringLiteral("openid")}};
    }

    // Runs the call and returns the kind of the GoogleOAuthClientError it throws. Any other
    // exception type escapes and fails the test.
    static GoogleOAuthClientError::Kind errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const GoogleOAuthClientError &error) {
            return error.kind();
        }
        // Nothing was thrown. ADD_FAILURE has already failed the test, so a caller expecting
        // invalidResponse still fails even though this value matches.
        ADD_FAILURE() << "no GoogleOAuthClientError";
        return GoogleOAuthClientError::Kind::invalidResponse;
    }
};

TEST_F(OAuthClientTest, formEncodingKeepsLettersOfAnyScript)
{
    // A space becomes %20, not +, and a literal + is escaped as %2B, so a form decoder cannot read
    // it back as a space.
    EXPECT_EQ(GoogleOAuthClient::formEncoded({{QStringLiteral("v"), QStringLiteral("a b+c")}}), QByteArray("v=a%20b%2Bc"));
    // The unreserved ~ and . stay as they are, while / = & are escaped. Letters such as é and the
    // Han characters, and the digit, go out as raw UTF-8 bytes.
    EXPECT_EQ(GoogleOAuthClient::formEncoded({{QStringLiteral("a~b.c"), QStringLiteral("x/y=z&")},
                                              {QStringLiteral("k"), QStringLiteral("é漢字1")}}),
              QByteArray("a~b.c=x%2Fy%3Dz%26&k=") + QStringLiteral("é漢字1").toUtf8());
    // An emoji is no letter, so each of its four UTF-8 bytes is percent-encoded.
    EXPECT_EQ(GoogleOAuthClient::formEncoded({{QStringLiteral("e"), QStringLiteral("😀")}}), QByteArray("e=%F0%9F%98%80"));
    // Invisible characters are sent too, a byte-order mark among them.
    EXPECT_EQ(GoogleOAuthClient::formEncoded({{QStringLiteral("v"), QStringLiteral("a\uFEFFb\u200B")}}),
              QByteArray("v=a%EF%BB%BFb%E2%80%8B"));
}

TEST_F(OAuthClientTest, scopesAndErrorCodes)
{
    // Splits on any run of spaces, tabs or newlines and drops empty pieces, so whitespace at
    // either end yields no empty scope.
    EXPECT_EQ(GoogleOAuthClient::scopes(QStringLiteral("  a\tb \n c ")),
              (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(GoogleOAuthClient::scopes(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(GoogleOAuthClient::oauthErrorCode(readData(QStringLiteral("wire/google-oauth/token-error-invalid-grant-northworld.json"))),
              QStringLiteral("invalid_grant"));
    // An error member that is an object rather than a string, or a body that is not JSON, gives no
    // OAuth error code.
    EXPECT_FALSE(GoogleOAuthClient::oauthErrorCode(R"({"error":{"code":400}})"));
    EXPECT_FALSE(GoogleOAuthClient::oauthErrorCode("<html>"));
}

TEST_F(OAuthClientTest, exchangeSendsTheFormAndRecordsTheRequestedScopes)
{
    transport->enqueue(200, readData(QStringLiteral("wire/google-oauth/token-authcode-success-northworld.json")));
    const QUrl redirect(QStringLiteral("http://127.0.0.1:5555/oauth/callback"));
    // The code holds a slash and a space, so the body shows both escaped.
    const GoogleOAuthGrant grant = run(client.exchange(QStringLiteral("4/0A b"), QStringLiteral("verifier"), redirect));

    ASSERT_EQ(transport->requests.size(), 1);
    const HTTPRequest &request = transport->requests.first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.url, QUrl(QStringLiteral("http://127.0.0.1:9/token")));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("Authorization").isEmpty());
    // The client ID and secret travel in the form body, not in an Authorization header. The fields
    // appear sorted by name, and the redirect URI is escaped as one whole value.
    EXPECT_EQ(request.body, QByteArray("client_id=123-abc.apps.googleusercontent.com&client_secret=secret%20value"
                                       "&code=4%2F0A%20b&code_verifier=verifier&grant_type=authorization_code"
                                       "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Foauth%2Fcallback"));
    EXPECT_TRUE(grant.accessToken.startsWith(QLatin1String("ya29.")));
    EXPECT_TRUE(grant.refreshToken.has_value());
    // The answer's lifetime of 3600 seconds is added to the pinned clock.
    EXPECT_EQ(grant.expiry, kNow.addingTimeInterval(3600));
    EXPECT_EQ(grant.scopes, GoogleOAuthScopes::requested());
}

TEST_F(OAuthClientTest, refreshKeepsWhatTheAnswerLeavesOut)
{
    transport->enqueue(200, readData(QStringLiteral("wire/google-oauth/token-refresh-success-northworld.json")));
    // A refresh sends only the stored refresh token with the client credentials; the old access
    // token is not sent.
    const GoogleCredential refreshed = run(client.refresh(stored()));
    EXPECT_EQ(transport->requests.first().body,
              QByteArray("client_id=123-abc.apps.googleusercontent.com&client_secret=secret%20value"
                         "&grant_type=refresh_token&refresh_token=old-refresh"));
    // Fields the answer leaves out come from the stored credential: the refresh token, the scopes
    // and the subject survive, while the access token is replaced.
    EXPECT_EQ(refreshed.refreshToken, QStringLiteral("old-refresh"));
    EXPECT_EQ(refreshed.scopes, stored().scopes);
    EXPECT_NE(refreshed.accessToken, QStringLiteral("old-access"));
    EXPECT_EQ(refreshed.subject, QStringLiteral("sub"));

    // A lower-case bearer is accepted. A scope that is present but empty replaces the stored
    // scopes with an empty list instead of keeping them.
    transport->enqueue(200, R"({"access_token":"n","expires_in":10,"token_type":"bearer","scope":"","refresh_token":"r2"})");
    const GoogleCredential second = run(client.refresh(stored()));
    EXPECT_TRUE(second.scopes.isEmpty());
    EXPECT_EQ(second.refreshToken, QStringLiteral("r2"));
    EXPECT_EQ(second.expiry, kNow.addingTimeInterval(10));

    // An empty refresh token counts as none, for a refresh and for a code exchange alike.
    transport->enqueue(200, R"({"access_token":"n","expires_in":10,"token_type":"Bearer","refresh_token":""})");
    // Falls back to old-refresh, just as when the field is absent.
    EXPECT_EQ(run(client.refresh(stored())).refreshToken, QStringLiteral("old-refresh"));
    transport->enqueue(200, R"({"access_token":"n","expires_in":10,"token_type":"Bearer","refresh_token":""})");
    // An exchange has no earlier token to keep, so its grant carries no refresh token.
    EXPECT_FALSE(run(client.exchange(QStringLiteral("c"), QStringLiteral("v"), QUrl(QStringLiteral("http://127.0.0.1:1/oauth/callback"))))
                     .refreshToken);
}

TEST_F(OAuthClientTest, tokenAnswersThatAreNotUsable)
{
    // Each answer breaks one rule: a zero lifetime, no token_type, an empty access token, a
    // non-Bearer type, a lifetime as a string, a non-string scope, a top-level array, and text
    // that is not JSON.
    const QByteArray answers[] = {
        R"({"access_token":"a","expires_in":0,"token_type":"Bearer"})",
        R"({"access_token":"a","expires_in":3600})",
        R"({"access_token":"","expires_in":3600,"token_type":"Bearer"})",
        R"({"access_token":"a","expires_in":3600,"token_type":"mac"})",
        R"({"access_token":"a","expires_in":"3600","token_type":"Bearer"})",
        R"({"access_token":"a","expires_in":3600,"token_type":"Bearer","scope":7})",
        R"([])",
        "not json",
    };
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        transport->enqueue(200, answer);
        // Every answer comes with status 200, so the refusal rests on the body checks alone.
        EXPECT_EQ(errorOf([&] { run(client.refresh(stored())); }), GoogleOAuthClientError::Kind::invalidResponse);
    }
}

TEST_F(OAuthClientTest, lifetimesBeyondTheCalendarAreRefusedSoTheCredentialStaysLoadable)
{
    // now + 9.9e19 s is no date the credential can be stored with and loaded again.
    for (const char *lifetime : {"9.9e19", "1e300", "252000000000"}) {
        SCOPED_TRACE(lifetime);
        // The answer is queued twice, because the refresh and the exchange each consume one and
        // both must refuse it.
        const QByteArray answer = QByteArray(R"({"access_token":"a","token_type":"Bearer","expires_in":)") + lifetime + "}";
        transport->enqueue(200, answer);
        EXPECT_EQ(errorOf([&] { run(client.refresh(stored())); }), GoogleOAuthClientError::Kind::invalidResponse);
        transport->enqueue(200, answer);
        EXPECT_EQ(errorOf([&] { run(client.exchange(QStringLiteral("c"), QStringLiteral("v"), QUrl(QStringLiteral("http://127.0.0.1:1/oauth/callback")))); }),
                  GoogleOAuthClientError::Kind::invalidResponse);
    }

    // The longest lifetime that is taken reads back from the keyring as it was saved.
    transport->enqueue(200, R"({"access_token":"a","token_type":"Bearer","expires_in":251000000000.5})");
    // 251000000000.5 is taken while 252000000000 is refused, so the limit lies between them. The
    // half second checks that a fractional expiry survives the save and load.
    const GoogleCredential refreshed = run(client.refresh(stored()));
    auto secrets = std::make_shared<InMemorySecretStore>();
    // An in-memory secret store sits behind the real credential store, so the round trip tests the
    // stored form without a keyring.
    KeychainGoogleCredentialStore store{secrets, KeychainGoogleCredentialStore::serviceName(QStringLiteral("ws"))};
    run(store.save(refreshed));
    EXPECT_EQ(run(store.load(refreshed.subject)), refreshed);
}

TEST_F(OAuthClientTest, statusMapping)
{
    const QByteArray invalidGrant = readData(QStringLiteral("wire/google-oauth/token-error-invalid-grant-northworld.json"));
    transport->enqueue(400, invalidGrant);
    // An invalid_grant on a 400 answer to a refresh becomes its own kind, apart from httpFailure.
    EXPECT_EQ(errorOf([&] { run(client.refresh(stored())); }), GoogleOAuthClientError::Kind::invalidGrant);

    // The same answer to a code exchange is a plain HTTP failure.
    transport->enqueue(400, invalidGrant);
    try {
        run(client.exchange(QStringLiteral("c"), QStringLiteral("v"), QUrl(QStringLiteral("http://127.0.0.1:1/oauth/callback"))));
        FAIL();
    } catch (const GoogleOAuthClientError &error) {
        // Compares the whole error, so the status 400 it carries is checked too.
        EXPECT_EQ(error, GoogleOAuthClientError::httpFailure(400));
    }

    // A redirect status counts as an HTTP failure, not as a success.
    transport->enqueue(302, {});
    EXPECT_EQ(errorOf([&] { run(client.refresh(stored())); }), GoogleOAuthClientError::Kind::httpFailure);

    // A transport failure such as a failed connection is reported as invalidResponse, not passed
    // through.
    transport->enqueueError(std::make_exception_ptr(HTTPTransportError(HTTPTransportError::Kind::connectionFailed)));
    EXPECT_EQ(errorOf([&] { run(client.refresh(stored())); }), GoogleOAuthClientError::Kind::invalidResponse);

    // Cancellation is rethrown unchanged rather than wrapped in a GoogleOAuthClientError.
    transport->enqueueError(std::make_exception_ptr(CancellationError()));
    EXPECT_THROW(run(client.refresh(stored())), CancellationError);
}

TEST_F(OAuthClientTest, identityNeedsSubjectAndEmail)
{
    transport->enqueue(200, R"({"sub":"1098","email":"a@example.com","email_verified":true})");
    // Only sub and email are needed. email_verified is accepted, yet the result's third member
    // stays empty.
    const GoogleIdentity identity = run(client.fetchIdentity(QStringLiteral("tok")));
    EXPECT_EQ(identity, (GoogleIdentity{QStringLiteral("1098"), QStringLiteral("a@example.com"), std::nullopt}));
    const HTTPRequest &request = transport->requests.first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.url.path(), QStringLiteral("/v1/userinfo"));
    // The access token goes in a Bearer header on a GET to the userinfo path under the endpoint
    // base.
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));

    // The legacy v2 shape has "id", not "sub".
    transport->enqueue(200, readData(QStringLiteral("wire/google-oauth/userinfo-v2-springsocial.json")));
    EXPECT_EQ(errorOf([&] { run(client.fetchIdentity(QStringLiteral("tok"))); }), GoogleOAuthClientError::Kind::invalidResponse);
    // An empty sub is refused, just like an absent one.
    transport->enqueue(200, R"({"sub":"","email":"a@example.com"})");
    EXPECT_EQ(errorOf([&] { run(client.fetchIdentity(QStringLiteral("tok"))); }), GoogleOAuthClientError::Kind::invalidResponse);
    // A member of the wrong type, here a numeric name, also makes the answer invalid.
    transport->enqueue(200, R"({"sub":"1","email":"a@example.com","name":5})");
    EXPECT_EQ(errorOf([&] { run(client.fetchIdentity(QStringLiteral("tok"))); }), GoogleOAuthClientError::Kind::invalidResponse);
    // A 401 stays a plain HTTP failure even with an invalid_grant body, unlike the refresh case
    // above.
    transport->enqueue(401, R"({"error":"invalid_grant"})");
    try {
        run(client.fetchIdentity(QStringLiteral("tok")));
        FAIL();
    } catch (const GoogleOAuthClientError &error) {
        EXPECT_EQ(error, GoogleOAuthClientError::httpFailure(401));
    }
}

} // namespace
