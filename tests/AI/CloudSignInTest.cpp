/*
 * Checks how RIRavedStore establishes sessions. It covers connecting to a dedicated server with an
 * address and key, e-mail sign-in through an identity service whose API key comes from the cloud's
 * /v1/config, id-token refresh, registration, password reset and verification mail. Parameterized
 * suites list which server addresses, keys and configuration replies are accepted or refused
 * before anything else is sent. Many tests assert that a failed or overtaken attempt leaves the
 * previous session, endpoint and keychain items unchanged, and that the before-disconnect hook and
 * failure undo run at set points.
 */
#include "CloudFixture.h"

#include "Support/Json.h"

#include <QUrlQuery>

namespace {

// Keychain account holding an e-mail session's refresh token: "identity:" followed by the
// endpoint.
const QString kIdentityAccount = QStringLiteral("identity:https://cloud.test");

class CloudSignIn : public CloudFixture {
protected:
    // Parses a request body and returns one string field, so tests compare decoded values rather
    // than the JSON escaping.
    std::optional<QString> stringIn(const QByteArray &json, const char *key)
    {
        const JsonDocument document = JsonDocument::parse(json);
        return document.root().toObject().optionalString(key);
    }
};

// MARK: - Dedicated server

struct AddressCase {
    const char *name;
    const char *address;
    const char *key;
    // The normalized endpoint expected after a successful connect.
    const char *endpoint;  // nullptr: refused before any request
};

const AddressCase kAddressCases[] = {
    {"blanks_and_slashes_trimmed", "  https://server.test/ \n", "0123456789abcdef0123456789abcdef", "https://server.test"},
    {"port_and_path_kept", "https://server.test:8443/base//", "0123456789abcdef0123456789abcdef", "https://server.test:8443/base"},
    {"http_localhost", "http://localhost:8080", "0123456789abcdef0123456789abcdef", "http://localhost:8080"},
    {"http_loopback_address", "http://127.0.0.1/", "0123456789abcdef0123456789abcdef", "http://127.0.0.1"},
    {"emoji_key_of_32_characters", "https://server.test",
     "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽", "https://server.test"},
    {"http_other_host", "http://server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"http_loopback_short_form", "http://127.1", "0123456789abcdef0123456789abcdef", nullptr},
    {"http_loopback_upper_case", "http://LOCALHOST", "0123456789abcdef0123456789abcdef", nullptr},
    {"ftp_scheme", "ftp://server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"no_scheme", "server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"empty_address", "", "0123456789abcdef0123456789abcdef", nullptr},
    {"user_info", "https://user@server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"user_and_password", "https://user:pw@server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"empty_user_info", "https://@server.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"query", "https://server.test/?x=1", "0123456789abcdef0123456789abcdef", nullptr},
    {"empty_query", "https://server.test?", "0123456789abcdef0123456789abcdef", nullptr},
    {"fragment", "https://server.test#top", "0123456789abcdef0123456789abcdef", nullptr},
    {"space_in_host", "https://ser ver.test", "0123456789abcdef0123456789abcdef", nullptr},
    {"key_of_31_characters", "https://server.test", "0123456789abcdef0123456789abcde", nullptr},
    {"key_with_line_break", "https://server.test", "0123456789abcdef0123456789abcdef\r\nX-Evil: 1", nullptr},
};

class ServerAddress : public CloudFixture, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ServerAddress, IsCheckedBeforeAnyRequest)
{
    const AddressCase &c = GetParam();
    // Both the root and /base session routes answer with an owner session, so every accepted
    // address finds a reply.
    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    transport->on("GET", "/base/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    // On refusal the generation must not move. The check happens before the store starts a new
    // attempt, which would cancel one already in flight.
    const quint64 generation = store->generation();
    const auto error = failure(store->connect(QString::fromUtf8(c.address), QString::fromUtf8(c.key)));
    if (!c.endpoint) {
        EXPECT_EQ(message(error), QStringLiteral("HTTPSの接続先とクラウド接続キーを入力してください。"));
        EXPECT_TRUE(transport->log.isEmpty());
        EXPECT_EQ(store->generation(), generation);
        EXPECT_FALSE(store->session());
        EXPECT_EQ(secrets->size(), 0);
        return;
    }
    ASSERT_FALSE(error) << message(error).toStdString();
    const QString endpoint = QString::fromUtf8(c.endpoint);
    // One session request is sent to the normalized endpoint with the key as bearer token. On
    // success the key is stored under the endpoint as account.
    ASSERT_EQ(transport->log.size(), 1);
    EXPECT_EQ(transport->log.first().url.toString(), endpoint + QStringLiteral("/v1/session"));
    EXPECT_EQ(transport->log.first().header("Authorization"), "Bearer " + QByteArray(c.key));
    EXPECT_EQ(store->endpoint(), endpoint);
    EXPECT_TRUE(secrets->contains(RIRavedStore::kKeychainService, endpoint));
}

// The fourth argument names each instance after its case, giving readable test names.
INSTANTIATE_TEST_SUITE_P(Connect, ServerAddress, ::testing::ValuesIn(kAddressCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CloudSignIn, ServerMustAnswerWithTheOwnerSession)
{
    signInByEmail();
    const auto session = store->session();
    // A kind other than owner, and an owner session for any user other than "owner", are both
    // refused.
    const std::pair<QString, QString> answers[] = {
        {QStringLiteral("owner"), QStringLiteral("identity")},
        {QStringLiteral("someone"), QStringLiteral("owner")},
    };
    for (const auto &[user, kind] : answers) {
        SCOPED_TRACE(user.toStdString());
        transport->on("GET", "/v1/session", 200, sessionJson(user, kind));
        EXPECT_EQ(message(failure(store->connect(QStringLiteral("https://server.test"), QString::fromLatin1(kKey)))),
                  QStringLiteral("専用サーバーの認証を確認できませんでした。"));
        // The refused connect keeps the e-mail session and its endpoint and stores no key for the
        // server.
        EXPECT_EQ(store->session(), session);
        EXPECT_EQ(store->endpoint(), QStringLiteral("https://cloud.test"));
        EXPECT_FALSE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("https://server.test")));
    }
}

TEST_F(CloudSignIn, ConnectReplacingAnEmailSessionRunsTheHookAndDropsTheOldItems)
{
    signInByEmail();
    QStringList events;
    store->setBeforeDisconnect([&]() -> QCoro::Task<void> {
        // Records whether the server key was already written when the hook ran. The expected
        // "hook" shows the hook runs before the new key is saved.
        events << (secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("https://server.test"))
                       ? QStringLiteral("hook after write")
                       : QStringLiteral("hook"));
        co_return;
    });
    connectServer();
    EXPECT_EQ(events, QStringList{QStringLiteral("hook")});
    EXPECT_EQ(store->endpoint(), QStringLiteral("https://server.test"));
    // Replacing the e-mail session deletes its refresh-token item.
    EXPECT_FALSE(secrets->contains(RIRavedStore::kKeychainService, kIdentityAccount));

    // The id token of the e-mail session is gone: requests carry the connection key.
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    TestSupport::run(store->refresh());
    // Later requests authenticate with the connection key, not the old id token.
    EXPECT_EQ(transport->last(QStringLiteral("/v1/state"))->header("Authorization"), QByteArray("Bearer ") + kKey);
}

TEST_F(CloudSignIn, KeychainFailureRunsTheUndoHookWithOrWithoutASession)
{
    int hooks = 0;
    int undos = 0;
    store->setBeforeDisconnect([&]() -> QCoro::Task<void> {
        ++hooks;
        co_return;
    });
    store->setAfterDisconnectFailure([&] { ++undos; });
    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));

    // The keychain write fails with status 3 while no session exists. The hook does not run,
    // because there is nothing to disconnect, but the undo callback runs once and no session is
    // made.
    secrets->failNextWith(3);
    EXPECT_EQ(message(failure(store->connect(QStringLiteral("https://server.test"), QString::fromLatin1(kKey)))),
              QStringLiteral("接続キーをキーチェーンに保存できませんでした。"));
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(undos, 1);
    EXPECT_FALSE(store->session());

    signInByEmail();
    const auto session = store->session();
    scriptEmailSignIn(QStringLiteral("user-2"));
    // The same failure while replacing a live session: the hook runs once, undo runs again, and
    // the old session stays.
    secrets->failNextWith(3);
    EXPECT_EQ(message(failure(store->signIn(QStringLiteral("b@example.com"), QStringLiteral("pw")))),
              QStringLiteral("接続キーをキーチェーンに保存できませんでした。"));
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(store->session(), session);
}

TEST_F(CloudSignIn, FailingHookStopsTheSignInWithItsError)
{
    signInByEmail();
    int undos = 0;
    store->setAfterDisconnectFailure([&] { ++undos; });
    // The hook throws during the sign-in that would replace user-1's session. The sign-in fails
    // with that message, keeps user-1 and does not call undo.
    store->setBeforeDisconnect([]() -> QCoro::Task<void> {
        throw CloudError(QStringLiteral("変更を保存できませんでした。再保存してからログアウトしてください。"));
        co_return;
    });
    scriptEmailSignIn(QStringLiteral("user-2"));
    EXPECT_EQ(message(failure(store->signIn(QStringLiteral("b@example.com"), QStringLiteral("pw")))),
              QStringLiteral("変更を保存できませんでした。再保存してからログアウトしてください。"));
    EXPECT_EQ(store->session()->userID, QStringLiteral("user-1"));
    EXPECT_EQ(undos, 0);
}

// MARK: - E-mail sign-in

TEST_F(CloudSignIn, SignInSendsTheIdentityCallsAsSpecifiedAndActivatesTheSession)
{
    // Expects three requests in order: /v1/config with a 60 s timeout and no auth, then the
    // identity POST with the API key in the query, a 30 s timeout and a JSON body, then
    // /v1/session with the returned id token as bearer.
    signInByEmail(QStringLiteral("user-1"), QStringLiteral(R"(,"email":"a@example.com","capabilities":["documents"])"));
    ASSERT_EQ(transport->log.size(), 3);
    const HTTPRequest &config = transport->log[0];
    EXPECT_EQ(config.url.toString(), QStringLiteral("https://cloud.test/v1/config"));
    EXPECT_EQ(config.timeout, std::chrono::seconds(60));
    EXPECT_TRUE(config.header("Authorization").isEmpty());

    const HTTPRequest &identity = transport->log[1];
    EXPECT_EQ(identity.url.toString(), QStringLiteral("https://identity.test/v1/accounts:signInWithPassword?key=api-key"));
    EXPECT_EQ(identity.method, QByteArray("POST"));
    EXPECT_EQ(identity.timeout, std::chrono::seconds(30));
    EXPECT_EQ(identity.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(identity.header("Authorization").isEmpty());
    EXPECT_EQ(identity.body, QByteArray(R"({"email":"a@example.com","password":"password","returnSecureToken":true})"));

    const HTTPRequest &session = transport->log[2];
    EXPECT_EQ(session.url.toString(), QStringLiteral("https://cloud.test/v1/session"));
    EXPECT_EQ(session.header("Authorization"), QByteArray("Bearer id-token-1"));

    EXPECT_EQ(store->endpoint(), QStringLiteral("https://cloud.test"));
    EXPECT_EQ(store->sorvelEmail(), QStringLiteral("a@example.com"));
    EXPECT_EQ(secrets->contains(RIRavedStore::kKeychainService, kIdentityAccount), true);
    // The identity reply's refresh token is what gets stored, under the identity account.
    EXPECT_EQ(TestSupport::run(secrets->read(RIRavedStore::kKeychainService, kIdentityAccount)), QByteArray("refresh-1"));
}

TEST_F(CloudSignIn, AddressAndPasswordAreSentAsTyped)
{
    scriptEmailSignIn();
    // Surrounding spaces, a quote and a newline must reach the identity service unchanged. No
    // trimming or other change is applied.
    TestSupport::run(store->signIn(QStringLiteral(" a@example.com "), QStringLiteral("p\"w\n")));
    EXPECT_EQ(stringIn(transport->last(QStringLiteral("/v1/accounts:signInWithPassword"))->body, "email"),
              QStringLiteral(" a@example.com "));
    EXPECT_EQ(stringIn(transport->last(QStringLiteral("/v1/accounts:signInWithPassword"))->body, "password"),
              QStringLiteral("p\"w\n"));
}

TEST_F(CloudSignIn, RepliesThatDoNotProveTheSignInChangeNothing)
{
    connectServer();
    const auto session = store->session();
    struct Case {
        const char *name;
        QByteArray identityReply;
        QByteArray sessionReply;
        const char *message;
    };
    // Identity replies lacking a text refresh token, including a lookup-style reply, fail before
    // any session request. Session replies of owner kind, an identity named "owner", or an empty
    // user fail with the confirm-login message. A reply missing its kind fails as malformed data.
    const Case cases[] = {
        {"no_refresh_token", R"({"idToken":"i"})", {}, "ログインに失敗しました。"},
        {"token_not_text", R"({"idToken":"i","refreshToken":5})", {}, "ログインに失敗しました。"},
        {"lookup_reply", TestSupport::readData(QStringLiteral("wire/identity-toolkit/lookup-user-firebase-admin-java.json")), {},
         "ログインに失敗しました。"},
        {"owner_session", R"({"idToken":"i","refreshToken":"r"})", sessionJson(QStringLiteral("u"), QStringLiteral("owner")),
         "ログインを確認できませんでした。"},
        {"identity_named_owner", R"({"idToken":"i","refreshToken":"r"})",
         sessionJson(QStringLiteral("owner"), QStringLiteral("identity")), "ログインを確認できませんでした。"},
        {"empty_user", R"({"idToken":"i","refreshToken":"r"})", sessionJson(QString(), QStringLiteral("identity")),
         "ログインを確認できませんでした。"},
        {"session_missing_kind", R"({"idToken":"i","refreshToken":"r"})", R"({"userID":"u"})",
         "データの形式が正しくないため、読み込めませんでした。"},
    };
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"api-key"})");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case so the session-request count below counts only that
        // case.
        transport->log.clear();
        transport->on("POST", "/v1/accounts:signInWithPassword", 200, c.identityReply);
        transport->on("GET", "/v1/session", 200, c.sessionReply);
        EXPECT_EQ(message(failure(store->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")))),
                  QString::fromUtf8(c.message));
        EXPECT_EQ(store->session(), session);
        EXPECT_EQ(store->endpoint(), QStringLiteral("https://server.test"));
        EXPECT_FALSE(secrets->contains(RIRavedStore::kKeychainService, kIdentityAccount));
        // A session check is sent only for cases whose identity reply was accepted, which are
        // exactly those with a scripted session reply.
        EXPECT_EQ(transport->count(QStringLiteral("/v1/session")), c.sessionReply.isEmpty() ? 0 : 1);
    }
}

TEST_F(CloudSignIn, LaterSignInWins)
{
    scriptEmailSignIn();
    // With the session check held, both sign-ins get through the identity call. The later one is
    // the one that counts.
    transport->hold(QStringLiteral("/v1/session"));
    auto first = store->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw"));
    auto second = store->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw"));
    transport->release();
    // After release, the earlier sign-in ends with a CancellationError instead of activating its
    // session.
    EXPECT_TRUE(errorAs<CancellationError>(failure(std::move(first))));
    TestSupport::run(std::move(second));
    EXPECT_TRUE(store->session());
}

TEST_F(CloudSignIn, IdTokenIsUsedUntilItRunsOutThenRefreshed)
{
    signInByEmail();
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    transport->on("POST", "/v1/token", 200, R"({"id_token":"id-token-2","refresh_token":"refresh-2"})");

    // 3,499 s after sign-in the id token is still used for two refreshes, with no token request.
    clock = clock.addingTimeInterval(3499);
    for (int i = 0; i < 2; ++i) {
        TestSupport::run(store->refresh());
        EXPECT_EQ(transport->last(QStringLiteral("/v1/state"))->header("Authorization"), QByteArray("Bearer id-token-1"));
    }
    EXPECT_EQ(transport->count(QStringLiteral("/v1/token")), 0);

    // At 3,500 s the token counts as run out. The stored refresh token is exchanged at the token
    // URL with the API key, and the new refresh token replaces the old one in the keychain.
    clock = clock.addingTimeInterval(1);
    TestSupport::run(store->refresh());
    EXPECT_EQ(transport->last(QStringLiteral("/v1/state"))->header("Authorization"), QByteArray("Bearer id-token-2"));
    const HTTPRequest *token = transport->last(QStringLiteral("/v1/token"));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->url.toString(), QStringLiteral("https://token.test/v1/token?key=api-key"));
    EXPECT_EQ(token->body, QByteArray(R"({"grant_type":"refresh_token","refresh_token":"refresh-1"})"));
    EXPECT_EQ(TestSupport::run(secrets->read(RIRavedStore::kKeychainService, kIdentityAccount)), QByteArray("refresh-2"));

    // The new token lasts 3,500 s from the refresh.
    clock = clock.addingTimeInterval(3499);
    TestSupport::run(store->refresh());
    EXPECT_EQ(transport->count(QStringLiteral("/v1/token")), 1);
}

TEST_F(CloudSignIn, RefreshReplyWithoutTokensAsksForANewSignIn)
{
    signInByEmail();
    // 4,000 s is past the 3,500 s lifetime, so refresh must first exchange tokens. A reply without
    // a refresh token stops it with the sign-in-again message, keeps the old token and sends no
    // state request.
    clock = clock.addingTimeInterval(4000);
    transport->on("POST", "/v1/token", 200, R"({"id_token":"only"})");
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    TestSupport::run(store->refresh());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("もう一度Sorvelにログインしてください。"));
    EXPECT_EQ(TestSupport::run(secrets->read(RIRavedStore::kKeychainService, kIdentityAccount)), QByteArray("refresh-1"));
    EXPECT_EQ(transport->count(QStringLiteral("/v1/state")), 0);
}

TEST_F(CloudSignIn, CredentialFallsBackToTheConnectionKeyOnlyWithoutAStoredKind)
{
    // With no auth kind in defaults, credential reads the connection key stored under the bare
    // endpoint.
    TestSupport::run(secrets->write(RIRavedStore::kKeychainService, QStringLiteral("https://cloud.test"), "server-key"));
    EXPECT_EQ(TestSupport::run(store->credential(QStringLiteral("https://cloud.test"))), QStringLiteral("server-key"));

    auto other = makeStore();
    secrets->failNextWith(9);
    // A fresh store whose read fails gets an error carrying the keychain status 9.
    const auto error = errorAs<CloudError>(failure(other->credential(QStringLiteral("https://cloud.test"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 9);

    // With the owner kind the key is read once and then remembered.
    defaults->setValue(QStringLiteral("sorvelAuthKind"), QStringLiteral("owner"));
    auto owner = makeStore();
    EXPECT_EQ(TestSupport::run(owner->credential(QStringLiteral("https://cloud.test"))), QStringLiteral("server-key"));
    secrets->failNextWith(9);  // would fail a second read
    EXPECT_EQ(TestSupport::run(owner->credential(QStringLiteral("https://cloud.test"))), QStringLiteral("server-key"));
}

// MARK: - Identity configuration and refusals

struct ConfigCase {
    const char *name;
    int status;
    const char *body;
};

// The identity API key must be a non-empty string in a JSON object from a 200 reply, without
// spaces or line breaks, and these cases show a non-ASCII key refused too. A redirect, 201, 204 or
// HTML page is refused.
const ConfigCase kConfigCases[] = {
    {"empty_key", 200, R"({"apiKey":""})"},
    {"missing_key", 200, R"({"other":"x"})"},
    {"key_not_text", 200, R"({"apiKey":12})"},
    {"created_status", 201, R"({"apiKey":"k"})"},
    {"no_content", 204, ""},
    {"html_page", 200, "<html>config</html>"},
    {"redirect", 302, R"({"apiKey":"k"})"},
    {"key_with_space", 200, R"({"apiKey":"a b"})"},
    {"key_with_line_break", 200, R"({"apiKey":"a\nb"})"},
    {"key_not_ascii", 200, R"({"apiKey":"キー"})"},
};

class IdentityConfig : public CloudFixture, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(IdentityConfig, UnusableConfigurationSendsNothingToTheIdentityService)
{
    transport->on("GET", "/v1/config", GetParam().status, GetParam().body);
    // Each unusable configuration gives the not-ready message, and the log holds only the config
    // request.
    EXPECT_EQ(message(failure(store->resetPassword(QStringLiteral("a@example.com")))),
              QStringLiteral("ユーザー登録は準備中です。"));
    EXPECT_EQ(transport->log.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Identity, IdentityConfig, ::testing::ValuesIn(kConfigCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CloudSignIn, ApiKeyWithReservedCharactersIsPercentEncoded)
{
    // Reserved characters in the API key must be percent-encoded in the query so they cannot split
    // or end it. Decoding the query gives the key back exactly.
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"a&b=c#d/e?f%"})");
    transport->on("POST", "/v1/accounts:sendOobCode", 200,
                  TestSupport::readData(QStringLiteral("wire/identity-toolkit/sendoobcode-returnooblink-firebase-admin-java.json")));
    TestSupport::run(store->resetPassword(QStringLiteral("a@example.com")));
    const HTTPRequest *request = transport->last(QStringLiteral("/v1/accounts:sendOobCode"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.query(QUrl::FullyEncoded), QStringLiteral("key=a%26b%3Dc%23d%2Fe%3Ff%25"));
    EXPECT_EQ(QUrlQuery(request->url).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), QStringLiteral("a&b=c#d/e?f%"));
    EXPECT_EQ(request->body, QByteArray(R"({"requestType":"PASSWORD_RESET","email":"a@example.com"})"));
}

TEST_F(CloudSignIn, IdentityRefusalsGetOneSentence)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    // Identity error objects, a 500 HTML page, a 201 status and a non-object JSON reply all get
    // the single check-address-and-password message.
    const std::pair<int, const char *> refusals[] = {
        {400, R"({"error":{"code":400,"message":"INVALID_PASSWORD","errors":[]}})"},
        {400, R"({"error":{"code":400,"message":"EMAIL_EXISTS"}})"},
        {500, "<html>oops</html>"},
        {201, R"({"idToken":"i"})"},
        {200, R"(["not","an","object"])"},
    };
    for (const auto &[status, body] : refusals) {
        SCOPED_TRACE(body);
        transport->on("POST", "/v1/accounts:signUp", status, body);
        EXPECT_EQ(message(failure(store->register_(QStringLiteral("a@example.com"), QStringLiteral("password1")))),
                  QStringLiteral("認証できませんでした。メールアドレス・パスワードを確認してください。登録済みの場合はログインしてください。"));
    }
    // A 200 reply that is not JSON at all is an exception: it surfaces as a JsonDecodeError rather
    // than that message.
    transport->on("POST", "/v1/accounts:signUp", 200, "not json");
    EXPECT_TRUE(errorAs<JsonDecodeError>(failure(store->register_(QStringLiteral("a@example.com"), QStringLiteral("p")))));
}

TEST_F(CloudSignIn, RegisterAsksForAVerificationMailAndSignsNobodyIn)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:signUp", 200, R"({"idToken":"new-id","refreshToken":"new-refresh"})");
    transport->on("POST", "/v1/accounts:sendOobCode", 200, R"({"email":"a@example.com"})");
    // Sign-up is followed by a verification-mail request using the new id token. No session is
    // activated and nothing is written to the keychain.
    TestSupport::run(store->register_(QStringLiteral("a@example.com"), QStringLiteral("password1")));
    EXPECT_EQ(transport->last(QStringLiteral("/v1/accounts:sendOobCode"))->body,
              QByteArray(R"({"requestType":"VERIFY_EMAIL","idToken":"new-id"})"));
    EXPECT_FALSE(store->session());
    EXPECT_EQ(secrets->size(), 0);

    // The sign-up reply an administrator gets carries no token.
    transport->on("POST", "/v1/accounts:signUp", 200,
                  TestSupport::readData(QStringLiteral("wire/identity-toolkit/signup-admin-response-firebase-admin-java.json")));
    // A sign-up reply without an id token cannot request the mail and fails with the
    // registration-failed message.
    EXPECT_EQ(message(failure(store->register_(QStringLiteral("a@example.com"), QStringLiteral("password1")))),
              QStringLiteral("登録できませんでした。"));
}

TEST_F(CloudSignIn, ResendVerificationSignsInOnlyForTheMail)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:signInWithPassword", 200, R"({"idToken":"id-x"})");
    transport->on("POST", "/v1/accounts:sendOobCode", 200, "{}");
    const quint64 generation = store->generation();
    // The password sign-in is used only to get an id token for the verification mail. No session
    // is made and the generation does not change.
    TestSupport::run(store->resendVerification(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    EXPECT_EQ(transport->last(QStringLiteral("/v1/accounts:sendOobCode"))->body,
              QByteArray(R"({"requestType":"VERIFY_EMAIL","idToken":"id-x"})"));
    EXPECT_FALSE(store->session());
    EXPECT_EQ(store->generation(), generation);

    // A reply with no id token fails with the login-failed message.
    transport->on("POST", "/v1/accounts:signInWithPassword", 200,
                  TestSupport::readData(QStringLiteral("wire/identity-toolkit/lookup-no-users-firebase-admin-java.json")));
    EXPECT_EQ(message(failure(store->resendVerification(QStringLiteral("a@example.com"), QStringLiteral("pw")))),
              QStringLiteral("ログインに失敗しました。"));
}

TEST_F(CloudSignIn, IdentityCallOvertakenBySignOutIsCancelled)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:sendOobCode", 200, "{}");
    // The mail request is held so the sign-out happens while the reset waits. After release, the
    // reset ends with a CancellationError.
    transport->hold(QStringLiteral("/v1/accounts:sendOobCode"));
    auto reset = store->resetPassword(QStringLiteral("a@example.com"));
    TestSupport::run(store->disconnect());
    transport->release();
    EXPECT_TRUE(errorAs<CancellationError>(failure(std::move(reset))));
}

} // namespace
