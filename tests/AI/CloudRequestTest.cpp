#include "CloudFixture.h"

#include "AI/CloudStringMap.h"
#include "Support/Json.h"

namespace {

using namespace std::chrono_literals;

class CloudRequest : public CloudFixture {
protected:
    // A dedicated-server session on https://server.test whose key is kKey.
    void SetUp() override
    {
        CloudFixture::SetUp();
        connectServer();
        // Clears the connect traffic so that each test's log holds only its own requests.
        transport->log.clear();
    }

    QCoro::Task<RIRavedState> getState()
    {
        // The nullopt address and token make send use the current session's endpoint and key.
        return store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt, std::nullopt, std::nullopt);
    }
};

TEST_F(CloudRequest, BuildsTheRequestUnderV1WithBearerAndJsonHeaders)
{
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    TestSupport::run(getState());
    ASSERT_EQ(transport->log.size(), 1);
    const HTTPRequest &request = transport->log.first();
    EXPECT_EQ(request.url.toString(), QStringLiteral("https://server.test/v1/state"));
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    // This state request carries a 40-second timeout.
    EXPECT_EQ(request.timeout, 40s);
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(CloudRequest, WithoutSessionOnlySessionPathIsSentAndNothingElseTouched)
{
    TestSupport::run(store->disconnect());
    transport->log.clear();
    // With no session, the state request fails before reaching the transport, with a CloudError
    // that has no HTTP status.
    const auto error = failure(getState());
    EXPECT_EQ(message(error), QStringLiteral("設定でRI Ravedに接続してください。"));
    EXPECT_EQ(errorAs<CloudError>(error)->httpStatus(), std::nullopt);
    EXPECT_TRUE(transport->log.isEmpty());

    // An explicit token needs no session; an empty one is sent as it is.
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    TestSupport::run(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt,
                                               QStringLiteral("https://other.test"), QString()));
    ASSERT_EQ(transport->log.size(), 1);
    EXPECT_EQ(transport->log.first().header("Authorization"), QByteArray("Bearer "));
}

TEST_F(CloudRequest, SessionPathWithoutSessionUsesTheStoredCredential)
{
    // A restart with a stored dedicated-server endpoint: the key comes from the keychain.
    auto restarted = makeStore();
    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    const auto session = TestSupport::run(restarted->send<VarozeVoravad>("GET", QStringLiteral("session"), std::nullopt,
                                                                         std::nullopt, std::nullopt));
    EXPECT_EQ(session.userID, QStringLiteral("owner"));
    // The key that connectServer stored during SetUp is read back from the keychain.
    EXPECT_EQ(transport->log.last().header("Authorization"), QByteArray("Bearer ") + kKey);
}

TEST_F(CloudRequest, AddressEdgeCases)
{
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    // Scripted so that the double-slash URL built from an address ending in "/" succeeds.
    transport->on("GET", "//v1/state", 200, R"({"schedules":[],"runs":[]})");

    // An empty address, unparseable text, plain http to a remote host and a non-http scheme all
    // fail with the connect-in-settings message, and none of them sends anything, as the empty log
    // shows.
    EXPECT_EQ(message(failure(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt, QString(),
                                                        QStringLiteral("t")))),
              QStringLiteral("設定でRI Ravedに接続してください。"));
    EXPECT_EQ(message(failure(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt,
                                                        QStringLiteral("not a url"), QStringLiteral("t")))),
              QStringLiteral("設定でRI Ravedに接続してください。"));
    // A stored or given address on plain http never receives the bearer token, unless the
    // server runs on this machine.
    EXPECT_EQ(message(failure(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt,
                                                        QStringLiteral("http://server.test"), QStringLiteral("t")))),
              QStringLiteral("設定でRI Ravedに接続してください。"));
    EXPECT_EQ(message(failure(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt,
                                                        QStringLiteral("ftp://server.test"), QStringLiteral("t")))),
              QStringLiteral("設定でRI Ravedに接続してください。"));
    EXPECT_TRUE(transport->log.isEmpty());

    TestSupport::run(store->send<RIRavedState>("GET", QStringLiteral("state"), std::nullopt,
                                               QStringLiteral("https://server.test/"), QStringLiteral("t")));
    // An explicit address is not trimmed, so its trailing slash plus "/v1/state" gives a double
    // slash.
    EXPECT_EQ(transport->log.last().url.toString(), QStringLiteral("https://server.test//v1/state"));
}

struct ReplyCase {
    const char *name;
    int status;
    const char *body;
    const char *message;  // nullptr: success
};

// Any 2xx status succeeds; other statuses become a CloudError carrying that status. The reply's
// own error text is used only when the body is an object of strings with a non-blank "error";
// otherwise the generic connection message is used.
const ReplyCase kReplyCases[] = {
    {"created_is_success", 201, R"({"schedules":[],"runs":[]})", nullptr},
    {"redirect_is_not_followed", 302, "", "クラウドへ接続できませんでした。"},
    {"server_error_with_text", 500, R"({"error":"x"})", "x"},
    {"error_object_with_number", 500, R"({"error":"x","code":1})", "クラウドへ接続できませんでした。"},
    {"blank_error_text", 403, R"({"error":"  "})", "クラウドへ接続できませんでした。"},
    {"empty_error_text", 403, R"({"error":""})", "クラウドへ接続できませんでした。"},
    {"html_error_page", 404, "<!DOCTYPE html><html><body>Not Found</body></html>", "クラウドへ接続できませんでした。"},
    {"unauthorised_with_text", 401, R"({"error":"トークンが無効です"})", "トークンが無効です"},
    {"error_is_not_text", 400, R"({"error":["x"]})", "クラウドへ接続できませんでした。"},
};

class CloudReply : public CloudRequest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CloudReply, MapsStatusAndBody)
{
    const ReplyCase &c = GetParam();
    transport->on("GET", "/v1/state", c.status, c.body);
    const auto error = failure(getState());
    if (!c.message) {
        EXPECT_FALSE(error) << message(error).toStdString();
        return;
    }
    // For an HTTP failure, httpStatus() holds the reply code and status() stays empty.
    const auto cloud = errorAs<CloudError>(error);
    ASSERT_TRUE(cloud) << message(error).toStdString();
    EXPECT_EQ(cloud->message(), QString::fromUtf8(c.message));
    EXPECT_EQ(cloud->httpStatus(), c.status);
    EXPECT_EQ(cloud->status(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Statuses, CloudReply, ::testing::ValuesIn(kReplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CloudRequest, SuccessBodyThatDoesNotDecodeFailsWithTheDecodingError)
{
    // Each status here counts as success, yet its body cannot decode: 204 with no body, an HTML
    // page, a state missing runs, and a run whose date is text.
    const std::pair<int, const char *> cases[] = {
        {204, ""},
        {200, "<html>maintenance</html>"},
        {200, R"({"schedules":[]})"},
        {200, R"({"schedules":[],"runs":[{"id":"r","scheduleID":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","scheduledAt":"2024-01-01T00:00:00Z","status":"s","output":""}]})"},
    };
    for (const auto &[status, body] : cases) {
        SCOPED_TRACE(body);
        transport->on("GET", "/v1/state", status, body);
        EXPECT_TRUE(errorAs<JsonDecodeError>(failure(getState())));
    }
}

TEST_F(CloudRequest, TransportErrorsPassUnchangedExceptAnOversizedReply)
{
    // A timeout reaches the caller as the same HTTPTransportError kind.
    transport->failOn("GET", "/v1/state", HTTPTransportError::Kind::timedOut);
    const auto timedOut = errorAs<HTTPTransportError>(failure(getState()));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->kind(), HTTPTransportError::Kind::timedOut);

    transport->failOn("GET", "/v1/state", HTTPTransportError::Kind::responseTooLarge);
    // An oversized reply is turned into the generic connection message instead; the request had
    // asked for at most 64 MiB.
    EXPECT_EQ(message(failure(getState())), QStringLiteral("クラウドへ接続できませんでした。"));
    EXPECT_EQ(transport->log.last().maxResponseBytes, 64 * 1024 * 1024);
}

TEST_F(CloudRequest, ReplyArrivingAfterSignOutIsDropped)
{
    transport->on("GET", "/v1/state", 200, R"({"schedules":[],"runs":[]})");
    // hold keeps the /v1/state reply back until release, so disconnect happens while the request
    // is still in flight.
    transport->hold(QStringLiteral("/v1/state"));
    auto pending = getState();
    ASSERT_EQ(transport->count(QStringLiteral("/v1/state")), 1);
    TestSupport::run(store->disconnect());
    transport->release();
    const auto error = failure(std::move(pending));
    const auto cancelled = errorAs<CancellationError>(error);
    ASSERT_TRUE(cancelled);
    // The completed request is dropped with a sessionChanged cancellation instead of delivering
    // its state.
    EXPECT_EQ(cancelled->reason(), CancellationError::Reason::sessionChanged);
}

TEST_F(CloudRequest, StoredKeyWithLineBreakNeverBecomesAHeader)
{
    auto restarted = makeStore();
    // A stored key containing CR LF is treated as unusable. The store reports the enter-key
    // message, and the transport log stays empty.
    TestSupport::run(secrets->write(RIRavedStore::kKeychainService, QStringLiteral("https://server.test"),
                                    QByteArray("key\r\nX-Injected: 1")));
    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    EXPECT_EQ(message(failure(restarted->send<VarozeVoravad>("GET", QStringLiteral("session"), std::nullopt,
                                                             std::nullopt, std::nullopt))),
              QStringLiteral("設定でクラウド接続キーを入力してください。"));
    EXPECT_TRUE(transport->log.isEmpty());
}

TEST_F(CloudRequest, StringMapReplies)
{
    transport->on("POST", "/v1/logout", 200, R"({"status":"ok"})");
    const auto map = TestSupport::run(store->send<CloudStringMap>("POST", QStringLiteral("logout"), std::nullopt,
                                                                  std::nullopt, std::nullopt));
    // A reply decoded as CloudStringMap exposes its string fields through values.
    EXPECT_EQ(map.values.value(QStringLiteral("status")), QStringLiteral("ok"));
}

} // namespace
