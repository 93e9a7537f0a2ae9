/*
 * Drives GoogleAccountCoordinator through a whole loopback sign-in against a fake OAuth server, a
 * scripted browser, the real Qt transport and an in-memory secret store. Each test uses a fresh
 * fixture and may first make the fake server or browser misbehave. It then runs connect or
 * reconnect to completion with run and inspects the identity, the stored credential, the raw
 * secret count, the page the browser received, and whether the loopback receiver still listens.
 * The cancellation tests hold the sign-in task, wait until it reaches a chosen stage, request a
 * stop, and only then run it to its end.
 */
#include "Google/GoogleAccountCoordinator.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Google/LoopbackOAuthReceiver.h"
#include "Google/LoopbackOAuthReceiverError.h"
#include "Google/OAuthCallback.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/QtHTTPTransport.h"

#include "FakeGoogleOAuthServer.h"
#include "GoogleTestDoubles.h"
#include "TestSupport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace GoogleTestDoubles;
using TestSupport::run;
using TestSupport::spinUntil;

namespace {

// Fixed clock handed to the OAuth client, so that the credential's expiry can be compared exactly:
// the first test expects kNow plus 3599 seconds.
const Date kNow(700000000);

// A whole sign-in over loopback: the coordinator with its real loopback receiver, the real
// transport, a fake Google and a fake browser; credentials in an in-memory keyring.
struct CoordinatorTest : testing::Test {
    FakeGoogleOAuthServer google;
    // Shared with the credential store so tests can count the raw secrets written (size) and make
    // the next write fail (failNextWith).
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<KeychainGoogleCredentialStore> store =
        std::make_shared<KeychainGoogleCredentialStore>(secrets, KeychainGoogleCredentialStore::serviceName(QStringLiteral("ws")));
    std::shared_ptr<FakeAuthorizationBrowser> browser = std::make_shared<FakeAuthorizationBrowser>();
    GoogleOAuthClient oauthClient{{FakeGoogleOAuthServer::kClientID, FakeGoogleOAuthServer::kClientSecret},
                                  std::make_shared<QtHTTPTransport>(),
                                  [] { return kNow; },
                                  google.endpoints()};
    // Declared after oauthClient, store and browser because members are initialised in declaration
    // order, and the coordinator is built from those three.
    GoogleAccountCoordinator coordinator{oauthClient, store, browser};

    // Blocks on the store's asynchronous load; an empty optional means nothing is saved under that
    // subject.
    std::optional<GoogleCredential> stored(const QString &subject) { return run(store->load(subject)); }

    // The receiver of the last attempt no longer accepts connections.
    bool receiverClosed()
    {
        // With no authorization URL opened there is no redirect port to probe, so the attempt
        // counts as closed.
        if (browser->opened.isEmpty())
            return true;
        // The receiver's port is known only from the redirect_uri that the coordinator put into
        // the authorization URL, so it is read back from the last page opened.
        const QUrl redirect(QUrlQuery(browser->opened.last()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        FakeBrowser probe;
        // A refused connection on that port means the receiver has stopped listening.
        return !probe.connectTo(static_cast<quint16>(redirect.port()));
    }
};

TEST_F(CoordinatorTest, connectSignsInAndStoresTheCredential)
{
    // The three identity fields come from the fake server's default account.
    const GoogleIdentity identity = run(coordinator.connect());
    EXPECT_EQ(identity, (GoogleIdentity{QStringLiteral("110000000000000000001"), QStringLiteral("user@example.com"),
                                        QStringLiteral("Fake User")}));

    const auto credential = stored(identity.subject);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->email, identity.email);
    // Only the fixed prefixes of the fake server's tokens are asserted, not the full values.
    EXPECT_TRUE(credential->refreshToken.startsWith(QLatin1String("1//fake-refresh")));
    EXPECT_TRUE(credential->accessToken.startsWith(QLatin1String("ya29.fake")));
    EXPECT_EQ(credential->expiry, kNow.addingTimeInterval(3599));
    EXPECT_EQ(credential->scopes, GoogleOAuthScopes::requested());

    // The browser's visit to the redirect finishes on its own after connect has returned, so the
    // event loop is spun until the page has arrived.
    ASSERT_TRUE(spinUntil([this] { return browser->visit->finished; }));
    EXPECT_EQ(browser->visit->pageStatus, 200);
    // httpResponse(true) carries headers in front of the HTML; both sides are cut at "<!doctype",
    // so only the page bodies are compared.
    EXPECT_EQ(browser->visit->page, LoopbackOAuthReceiver::httpResponse(true).mid(LoopbackOAuthReceiver::httpResponse(true).indexOf("<!doctype")));
    EXPECT_TRUE(receiverClosed());

    // The authorization page: nine items in order; the redirect sent to Google is the one exchanged.
    const QUrl page = browser->opened.value(0);
    EXPECT_EQ(page.path(), QStringLiteral("/o/oauth2/v2/auth"));
    const QList<QPair<QString, QString>> items = QUrlQuery(page).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names.append(item.first);
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "access_type", "prompt", "state"}));
    // The scope parameter is the requested scopes joined by single spaces.
    EXPECT_EQ(items[3].second, GoogleOAuthScopes::requested().join(QLatin1Char(' ')));
    // In the encoded query those spaces must appear as %20, with the URL-valued scopes keeping
    // their ':' and '/' unescaped.
    EXPECT_TRUE(page.query(QUrl::FullyEncoded).contains(QLatin1String("scope=openid%20email%20profile%20https://")));
    EXPECT_EQ(items[5].second, QStringLiteral("S256"));
    EXPECT_EQ(items[6].second, QStringLiteral("offline"));
    EXPECT_EQ(items[7].second, QStringLiteral("consent"));
    // The random state cannot be predicted, so only its length of 43 characters is fixed.
    EXPECT_EQ(items[8].second.size(), 43);
    // The code exchange must repeat the exact redirect_uri of the authorization request; the first
    // POST /token seen by the fake server is compared with item 1.
    const auto exchange = google.http().requests("POST", QStringLiteral("/token")).value(0);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(exchange.body)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              items[1].second);
    EXPECT_TRUE(items[1].second.endsWith(QLatin1String("/oauth/callback")));
}

TEST_F(CoordinatorTest, reconnectKeepsTheStoredRefreshTokenWhenGoogleSendsNone)
{
    const GoogleIdentity first = run(coordinator.connect());
    const QString refreshToken = stored(first.subject)->refreshToken;
    // Together these make Google answer a reauthorisation with only an access token and a narrower
    // grant.
    google.setWithholdsRefreshToken(true);
    google.setScope(QStringLiteral("openid https://www.googleapis.com/auth/calendar.events"));

    EXPECT_EQ(run(coordinator.reconnect(first.subject)), first);
    const auto credential = stored(first.subject);
    // The old refresh token survives, while the scopes are replaced by the ones granted in the new
    // reply.
    EXPECT_EQ(credential->refreshToken, refreshToken);
    EXPECT_EQ(credential->scopes, (QList<QString>{"openid", "https://www.googleapis.com/auth/calendar.events"}));
    // A single secret means the reconnect overwrote the credential rather than adding a second
    // entry.
    EXPECT_EQ(secrets->size(), 1);

    // A first connect in the same situation has nothing to fall back on.
    google.setAccount({QStringLiteral("2"), QStringLiteral("other@example.com"), std::nullopt});
    try {
        run(coordinator.connect());
        FAIL();
    } catch (const GoogleAccountCoordinatorError &error) {
        EXPECT_EQ(error.kind(), GoogleAccountCoordinatorError::Kind::missingRefreshToken);
    }
    // The failed first sign-in leaves nothing under the new subject.
    EXPECT_FALSE(stored(QStringLiteral("2")));
}

TEST_F(CoordinatorTest, reconnectWithAnotherAccountWritesNothing)
{
    const GoogleIdentity first = run(coordinator.connect());
    const auto before = stored(first.subject);
    // Google now answers for subject 999, while reconnect asks for the first subject.
    google.setAccount({QStringLiteral("999"), QStringLiteral("someone@example.com"), std::nullopt});
    try {
        run(coordinator.reconnect(first.subject));
        FAIL();
    } catch (const GoogleAccountCoordinatorError &error) {
        EXPECT_EQ(error.kind(), GoogleAccountCoordinatorError::Kind::accountMismatch);
    }
    // On a mismatch the existing credential stays byte-for-byte equal, and the other account is
    // not stored either.
    EXPECT_EQ(stored(first.subject), before);
    EXPECT_FALSE(stored(QStringLiteral("999")));
    EXPECT_EQ(secrets->size(), 1);
}

TEST_F(CoordinatorTest, reconnectWithoutStoredCredentialStillRuns)
{
    // The store is empty here, yet the subject matches the fake server's default account, so
    // reconnect completes and saves a credential.
    EXPECT_EQ(run(coordinator.reconnect(QStringLiteral("110000000000000000001"))).subject,
              QStringLiteral("110000000000000000001"));
    EXPECT_TRUE(stored(QStringLiteral("110000000000000000001")));
}

TEST_F(CoordinatorTest, browserThatCannotOpenCancelsTheReceiver)
{
    browser->opens = false;
    try {
        run(coordinator.connect());
        FAIL();
    } catch (const GoogleAccountCoordinatorError &error) {
        EXPECT_EQ(error.kind(), GoogleAccountCoordinatorError::Kind::browserUnavailable);
    }
    // The browser refusing to open must still stop the receiver and leave the keyring empty.
    EXPECT_TRUE(receiverClosed());
    EXPECT_EQ(secrets->size(), 0);
}

// Every way a sign-in can go wrong after the browser opened: the Part's error, nothing stored, the
// receiver closed.
struct BadSignInCase {
    const char *name;
    std::function<void(CoordinatorTest &)> arrange;
    std::function<bool(const std::exception_ptr &)> expected;
    // The status of the page the browser got: 400 when the redirect itself was refused.
    int pageStatus = 200;
};

// Builds a predicate that rethrows the captured exception and matches only an E whose kind()
// equals kind; any other exception type yields false.
template <typename E, typename K>
std::function<bool(const std::exception_ptr &)> is(K kind)
{
    return [kind](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e.kind() == kind;
        } catch (...) {
            return false;
        }
    };
}

// The first three cases are refused at the redirect itself, so the browser gets 400. The later
// ones fail after a valid redirect, so the browser's page stays 200 even though the sign-in ends
// in an error.
const BadSignInCase kBadSignIns[] = {
    {"userRefuses", [](CoordinatorTest &t) { t.google.setDenies(true); },
     is<OAuthCallbackError>(OAuthCallbackError::Kind::providerDenied), 400},
    {"redirectWithoutCode",
     [](CoordinatorTest &t) {
         // tamper rewrites the redirect URL before the fake browser follows it; here code is
         // dropped and state is kept.
         t.browser->tamper = [](const QUrl &url) {
             QUrlQuery query(url);
             query.removeQueryItem(QStringLiteral("code"));
             QUrl out = url;
             out.setQuery(query);
             return out;
         };
     },
     is<OAuthCallbackError>(OAuthCallbackError::Kind::missingCode), 400},
    {"foreignState",
     [](CoordinatorTest &t) {
         // state is swapped for a value the coordinator never issued, while code is kept.
         t.browser->tamper = [](const QUrl &url) {
             QUrlQuery query(url);
             query.removeQueryItem(QStringLiteral("state"));
             query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
             QUrl out = url;
             out.setQuery(query);
             return out;
         };
     },
     is<OAuthCallbackError>(OAuthCallbackError::Kind::stateMismatch), 400},
    {"tokenEndpointRefuses",
     [](CoordinatorTest &t) {
         // Queues a 400 reply for the next token request in place of the fake server's normal
         // answer.
         t.google.http().enqueue("POST", QStringLiteral("/token"),
                                 FakeHttpServer::Reply::json(400, TestSupport::readData(QStringLiteral(
                                                                      "wire/google-oauth/token-error-invalid-grant-northworld.json"))));
     },
     [](const std::exception_ptr &error) {
         try {
             std::rethrow_exception(error);
         } catch (const GoogleOAuthClientError &e) {
             // Compares the whole error with httpFailure(400), so the status is checked as well as
             // the kind.
             return e == GoogleOAuthClientError::httpFailure(400);
         } catch (...) {
             return false;
         }
     }},
    {"tokenAnswerUnusable",
     [](CoordinatorTest &t) {
         // A 200 token reply that the client rejects as invalidResponse, a parse failure rather
         // than a transport one.
         t.google.http().enqueue("POST", QStringLiteral("/token"),
                                 FakeHttpServer::Reply::json(200, R"({"access_token":"a","expires_in":0,"token_type":"Bearer"})"));
     },
     is<GoogleOAuthClientError>(GoogleOAuthClientError::Kind::invalidResponse)},
    {"userInfoWithoutSubject",
     [](CoordinatorTest &t) {
         // Serves a recorded userinfo body for the next GET, which the client rejects as
         // invalidResponse.
         t.google.http().enqueue("GET", QStringLiteral("/v1/userinfo"),
                                 FakeHttpServer::Reply::json(200, TestSupport::readData(QStringLiteral(
                                                                      "wire/google-oauth/userinfo-v2-springsocial.json"))));
     },
     is<GoogleOAuthClientError>(GoogleOAuthClientError::Kind::invalidResponse)},
    {"keyringRefusesTheSave", [](CoordinatorTest &t) { t.secrets->failNextWith(5); },
     is<KeychainGoogleCredentialStoreError>(KeychainGoogleCredentialStoreError::Kind::operationFailed)},
};

// Each parameter gets its own fresh fixture, because gtest builds a new instance per test.
class CoordinatorBadSignIn : public CoordinatorTest, public testing::WithParamInterface<BadSignInCase> {};

TEST_P(CoordinatorBadSignIn, endsWithTheErrorAndStoresNothing)
{
    GetParam().arrange(*this);
    // The exception is kept as an exception_ptr so each case's predicate can test its own type.
    std::exception_ptr error;
    try {
        run(coordinator.connect());
    } catch (...) {
        error = std::current_exception();
    }
    // The streamed message is printed only when connect unexpectedly succeeded.
    ASSERT_TRUE(error) << "signed in";
    EXPECT_TRUE(GetParam().expected(error));
    EXPECT_EQ(secrets->size(), 0);
    EXPECT_TRUE(receiverClosed());
    ASSERT_TRUE(spinUntil([this] { return browser->visit->finished; }));
    EXPECT_EQ(browser->visit->pageStatus, GetParam().pageStatus);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoordinatorBadSignIn, testing::ValuesIn(kBadSignIns),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoordinatorTest, stoppingWhileWaitingForTheBrowser)
{
    // The browser opens the page but never follows the redirect, so the receiver keeps waiting.
    browser->followsRedirect = false;
    std::stop_source stop;
    // Passing a stop token returns a task that is not run to completion yet; the test first waits
    // until the page has been opened.
    auto signIn = coordinator.connect(stop.get_token());
    ASSERT_TRUE(spinUntil([this] { return !browser->opened.isEmpty(); }));
    stop.request_stop();
    // The stop surfaces from run as CancellationError rather than as a coordinator error.
    EXPECT_THROW(run(std::move(signIn)), CancellationError);
    EXPECT_TRUE(receiverClosed());
    EXPECT_EQ(secrets->size(), 0);
}

TEST_F(CoordinatorTest, stoppingDuringTheCodeExchange)
{
    std::stop_source stop;
    // The token reply is delayed by five seconds, so the exchange is still in flight when the stop
    // arrives.
    google.http().enqueue("POST", QStringLiteral("/token"),
                          FakeHttpServer::Reply{200, {}, {}, std::chrono::seconds(5)});
    auto signIn = coordinator.connect(stop.get_token());
    // Waits until the token request has reached the fake server before stopping.
    ASSERT_TRUE(spinUntil([this] { return !google.http().requests("POST", QStringLiteral("/token")).isEmpty(); }));
    stop.request_stop();
    EXPECT_THROW(run(std::move(signIn)), CancellationError);
    EXPECT_EQ(secrets->size(), 0);
    EXPECT_TRUE(receiverClosed());
}

TEST_F(CoordinatorTest, timeoutOfTheReceiverEndsTheSignIn)
{
    browser->followsRedirect = false;
    // The factory gives this coordinator a receiver with a 30 ms timeout. Since the browser never
    // follows the redirect, the receiver times out, and its own LoopbackOAuthReceiverError reaches
    // the caller.
    GoogleAccountCoordinator quick{oauthClient, store, browser,
                                   [] { return std::make_shared<LoopbackOAuthReceiver>(std::chrono::milliseconds(30)); }};
    try {
        run(quick.connect());
        FAIL();
    } catch (const LoopbackOAuthReceiverError &error) {
        EXPECT_EQ(error.kind(), LoopbackOAuthReceiverError::Kind::timedOut);
    }
    EXPECT_TRUE(receiverClosed());
}

} // namespace
