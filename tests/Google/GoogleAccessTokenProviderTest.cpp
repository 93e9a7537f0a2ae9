/*
 * Tests for a provider that hands out Google access tokens, built from four steps: load the stored
 * credential, refresh it, save it, and read the clock. Concurrent callers share one refresh.
 * Observers report each waiter's join count and each cancelled waiter. A refreshed credential is
 * saved before any waiter gets its token. Refresh and load errors are mapped to
 * `GoogleAccessTokenProviderError` kinds. The fixture's refresh step blocks on an `AsyncResult`
 * until `finishRefresh` or `failRefresh` settles it, so each test decides when a refresh ends.
 */
#include "Google/GoogleAccessTokenProvider.h"
#include "Google/GoogleCredentialStore.h"
#include "Google/KeychainGoogleCredentialStore.h"
#include "Platform/InMemorySecretStore.h"

#include "GoogleTestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using TestSupport::run;
using TestSupport::spinUntil;

namespace {

// The clock of every provider here, so a credential's expiry is simply kNow plus its remaining
// seconds.
const Date kNow(700000000);

GoogleCredential credentialExpiringIn(double seconds, const QString &access = QStringLiteral("old"))
{
    return {QStringLiteral("sub"), QStringLiteral("a@example.com"), QStringLiteral("refresh"), access,
            kNow.addingTimeInterval(seconds), {QStringLiteral("openid")}};
}

// A provider over scripted load, refresh and save steps; the refresh waits until released.
struct ProviderTest : testing::Test {
    // 100 s left is under the refresh threshold, so the first `accessToken` in a test starts a
    // refresh unless `stored` is changed first.
    std::optional<GoogleCredential> stored = credentialExpiringIn(100);
    std::exception_ptr loadError;
    int loads = 0;
    int refreshes = 0;
    int saves = 0;
    // Set by the refresh step before it waits, which tells the test that a refresh is in flight
    // and waiting to be settled.
    std::optional<AsyncResult<GoogleCredential>> pendingRefresh;
    std::exception_ptr saveError;
    // Each entry is the count the join observer received; ten callers are expected to yield 1
    // through 10, one entry per waiter as it joins.
    QList<qsizetype> joined;
    int cancelled = 0;

    std::unique_ptr<GoogleAccessTokenProvider> provider = std::make_unique<GoogleAccessTokenProvider>(
        [this]() -> QCoro::Task<std::optional<GoogleCredential>> {
            ++loads;
            if (loadError)
                std::rethrow_exception(loadError);
            co_return std::optional<GoogleCredential>(stored); // a copy: co_return would move a member
        },
        [this](GoogleCredential from) -> QCoro::Task<GoogleCredential> {
            ++refreshes;
            AsyncResult<GoogleCredential> result;
            pendingRefresh = result;
            GoogleCredential refreshed = co_await result.wait();
            // The subject is copied from the input, so the saved credential keeps the stored
            // subject whatever the test supplies.
            refreshed.subject = from.subject;
            co_return refreshed;
        },
        [this](GoogleCredential credential) -> QCoro::Task<void> {
            ++saves;
            if (saveError)
                std::rethrow_exception(saveError);
            stored = credential;
            co_return;
        },
        [] { return kNow; });

    ProviderTest()
    {
        // The observers are set after construction, and every test that rebuilds `provider` has to
        // set them again.
        provider->setRefreshObservers([this](qsizetype count) { joined.append(count); }, [this] { ++cancelled; });
    }

    void finishRefresh(const QString &access)
    {
        ASSERT_TRUE(spinUntil([this] { return pendingRefresh.has_value(); }));
        // `std::exchange` clears the slot before settling it, so a later refresh waits for a new
        // result and never reuses this one.
        auto result = *std::exchange(pendingRefresh, std::nullopt);
        // 3600 s left is far above the threshold, so the next calls are served from the cache with
        // no new refresh.
        result.setValue(credentialExpiringIn(3600, access));
    }
    void failRefresh(std::exception_ptr error)
    {
        ASSERT_TRUE(spinUntil([this] { return pendingRefresh.has_value(); }));
        auto result = *std::exchange(pendingRefresh, std::nullopt);
        result.setError(error);
    }

    // Exceptions other than the provider error pass through uncaught and fail the test with their
    // own message.
    static void expectProviderError(QCoro::Task<QString> &task, GoogleAccessTokenProviderError::Kind kind)
    {
        try {
            run(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const GoogleAccessTokenProviderError &error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
};

TEST_F(ProviderTest, tenConcurrentCallersShareOneRefreshThatIsSavedFirst)
{
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(provider->accessToken(std::nullopt));
    // Waiting for all ten joins makes every caller register before the refresh is released.
    ASSERT_TRUE(spinUntil([this] { return joined.size() == 10; }));
    // Nothing is saved while the refresh is still pending.
    EXPECT_EQ(saves, 0);
    finishRefresh(QStringLiteral("new"));
    for (auto &task : tasks)
        EXPECT_EQ(run(std::move(task)), QStringLiteral("new"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(saves, 1);
    // All ten callers trigger a single load; the later call below is served without loading again.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(joined, (QList<qsizetype>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(stored->accessToken, QStringLiteral("new"));
    // The cache now holds the fresh token.
    EXPECT_EQ(run(provider->accessToken(std::nullopt)), QStringLiteral("new"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ProviderTest, refreshStartsBelowThreeHundredSeconds)
{
    // Exactly 300 s left is not below the threshold, so the cached "old" token is returned and no
    // refresh happens.
    stored = credentialExpiringIn(300);
    EXPECT_EQ(run(provider->accessToken(std::nullopt)), QStringLiteral("old"));
    EXPECT_EQ(refreshes, 0);

    // A fresh provider is needed so the new 299.9 s credential is loaded rather than the cached
    // one; 299.9 is below 300, so a refresh starts.
    provider = std::make_unique<GoogleAccessTokenProvider>(
        [] () -> QCoro::Task<std::optional<GoogleCredential>> { co_return credentialExpiringIn(299.9); },
        [this](GoogleCredential) -> QCoro::Task<GoogleCredential> {
            ++refreshes;
            co_return credentialExpiringIn(3600, QStringLiteral("new"));
        },
        [](GoogleCredential) -> QCoro::Task<void> { co_return; }, [] { return kNow; });
    EXPECT_EQ(run(provider->accessToken(std::nullopt)), QStringLiteral("new"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ProviderTest, rejectedTokenRefreshesOnlyWhenItIsStillCurrent)
{
    stored = credentialExpiringIn(3600);
    // The rejected token differs from the current "old" token, so it is treated as already
    // replaced and the current token is returned without a refresh.
    EXPECT_EQ(run(provider->accessToken(QStringLiteral("replaced-earlier"))), QStringLiteral("old"));
    EXPECT_EQ(refreshes, 0);

    // Naming the current token as rejected forces a refresh even with 3600 s left.
    auto task = provider->accessToken(QStringLiteral("old"));
    finishRefresh(QStringLiteral("new"));
    EXPECT_EQ(run(std::move(task)), QStringLiteral("new"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ProviderTest, aStoppedWaiterLeavesAloneAndTheOthersGetTheToken)
{
    std::stop_source second;
    auto a = provider->accessToken(std::nullopt);
    auto b = provider->accessToken(std::nullopt, second.get_token());
    auto c = provider->accessToken(std::nullopt);
    ASSERT_TRUE(spinUntil([this] { return joined.size() == 3; }));
    second.request_stop();
    // Only the stopped waiter fails; the shared refresh keeps running for a and c.
    EXPECT_THROW(run(std::move(b)), CancellationError);
    EXPECT_EQ(cancelled, 1);
    finishRefresh(QStringLiteral("new"));
    EXPECT_EQ(run(std::move(a)), QStringLiteral("new"));
    EXPECT_EQ(run(std::move(c)), QStringLiteral("new"));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(ProviderTest, stopBeforeRegisteringFailsOnce)
{
    std::stop_source stop;
    // The load finishes with the caller already stopped, so the stop overtakes the registration.
    provider = std::make_unique<GoogleAccessTokenProvider>(
        [&stop]() -> QCoro::Task<std::optional<GoogleCredential>> {
            stop.request_stop();
            co_return credentialExpiringIn(10);
        },
        [this](GoogleCredential) -> QCoro::Task<GoogleCredential> {
            ++refreshes;
            co_return credentialExpiringIn(3600, QStringLiteral("new"));
        },
        [this](GoogleCredential) -> QCoro::Task<void> {
            ++saves;
            co_return;
        },
        [] { return kNow; });
    provider->setRefreshObservers([this](qsizetype count) { joined.append(count); }, [this] { ++cancelled; });
    EXPECT_THROW(run(provider->accessToken(std::nullopt, stop.get_token())), CancellationError);
    // The refresh goes on after its only caller gave up, so the test waits for its save to finish.
    EXPECT_TRUE(spinUntil([this] { return saves == 1; }));
    // At most one cancellation is reported; whether the caller registered before its stop was seen
    // is left open.
    EXPECT_LE(cancelled, 1);
    // The refresh itself went on and was saved; the next caller collects it without a new one.
    EXPECT_EQ(run(provider->accessToken(std::nullopt)), QStringLiteral("new"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ProviderTest, invalidGrantReachesEveryWaiterAndKeepsTheOldCredential)
{
    auto a = provider->accessToken(std::nullopt);
    auto b = provider->accessToken(std::nullopt);
    ASSERT_TRUE(spinUntil([this] { return joined.size() == 2; }));
    // invalidGrant becomes reconnectRequired for every waiter, and nothing is saved.
    failRefresh(std::make_exception_ptr(GoogleOAuthClientError::invalidGrant()));
    expectProviderError(a, GoogleAccessTokenProviderError::Kind::reconnectRequired);
    expectProviderError(b, GoogleAccessTokenProviderError::Kind::reconnectRequired);
    EXPECT_EQ(saves, 0);

    // The next call starts a new refresh from the cached (old) credential.
    auto c = provider->accessToken(std::nullopt);
    // An HTTP 500 maps to refreshFailed; `loads` staying at 1 shows the old credential came from
    // the cache.
    failRefresh(std::make_exception_ptr(GoogleOAuthClientError::httpFailure(500)));
    expectProviderError(c, GoogleAccessTokenProviderError::Kind::refreshFailed);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(loads, 1);
}

TEST_F(ProviderTest, aRefusedSaveFailsEveryWaiter)
{
    saveError = std::make_exception_ptr(KeychainGoogleCredentialStoreError());
    auto a = provider->accessToken(std::nullopt);
    auto b = provider->accessToken(std::nullopt);
    finishRefresh(QStringLiteral("new"));
    expectProviderError(a, GoogleAccessTokenProviderError::Kind::persistenceFailed);
    expectProviderError(b, GoogleAccessTokenProviderError::Kind::persistenceFailed);
    // A failed save leaves the stored credential unchanged, still holding "old".
    EXPECT_EQ(stored->accessToken, QStringLiteral("old"));
}

TEST_F(ProviderTest, missingOrUnreadableCredential)
{
    // A load that returns no credential means reconnectRequired, while a load that throws means
    // credentialUnavailable; neither starts a refresh.
    stored.reset();
    auto missing = provider->accessToken(std::nullopt);
    expectProviderError(missing, GoogleAccessTokenProviderError::Kind::reconnectRequired);
    loadError = std::make_exception_ptr(KeychainGoogleCredentialStoreError());
    auto unreadable = provider->accessToken(std::nullopt);
    expectProviderError(unreadable, GoogleAccessTokenProviderError::Kind::credentialUnavailable);
    EXPECT_EQ(refreshes, 0);
}

TEST(AccessTokenProviderOverStore, noItemMeansReconnectWithoutNetworkTraffic)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    auto store = std::make_shared<KeychainGoogleCredentialStore>(secrets, QStringLiteral("svc"));
    auto transport = std::make_shared<GoogleTestDoubles::ScriptedHTTPTransport>();
    // The real keychain store over an empty in-memory secret store, with a scripted transport
    // standing in for the OAuth endpoint.
    GoogleAccessTokenProvider provider(QStringLiteral("sub"), store,
                                       GoogleOAuthClient({QStringLiteral("c.apps.googleusercontent.com"), QStringLiteral("s")}, transport));
    try {
        run(provider.accessToken(std::nullopt));
        FAIL();
    } catch (const GoogleAccessTokenProviderError &error) {
        EXPECT_EQ(error.kind(), GoogleAccessTokenProviderError::Kind::reconnectRequired);
    }
    // With no item to refresh, the provider makes no HTTP request.
    EXPECT_TRUE(transport->requests.isEmpty());
}

} // namespace
