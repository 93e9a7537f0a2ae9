/*
 * Tests the AI account device login and account calls against a scripted transport and recorded
 * sleeps. login sends one POST, then polls with a GET after each 3 s sleep. It stops when an
 * answer carries both a verification address on the expected https host and a user code, when a
 * failed or expired status ends it, or after 80 polls. Sign-out or a stop request during a sleep
 * cancels it.
 */
#include "CloudFixture.h"

#include "Support/Json.h"

namespace {

using namespace std::chrono_literals;

class ChatGPTLogin : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        connectServer();
        transport->log.clear();
    }

    // The POST answer, then one answer per poll; the last one repeats.
    void script(QList<QByteArray> answers)
    {
        // The first answer goes to the POST. The rest feed the polls in order, and once one is
        // left it repeats; with none given, the polls get an empty object.
        transport->on("POST", "/v1/login", 200, answers.takeFirst());
        auto polls = std::make_shared<QList<QByteArray>>(std::move(answers));
        transport->on("GET", "/v1/login", [polls](const HTTPRequest &) {
            const QByteArray body = polls->size() > 1 ? polls->takeFirst() : polls->value(0, "{}");
            return HTTPResponse{200, {}, body};
        });
    }

    // POST and GET share the path, so the count minus the single POST is the number of polls.
    qsizetype polls() const { return transport->count(QStringLiteral("/v1/login")) - 1; }
};

constexpr const char *kReady = R"({"status":"pending","verificationUrl":"https://auth.openai.com/codex/device","userCode":"ABCD-1234"})";

TEST_F(ChatGPTLogin, ReadyAnswerToTheStartReturnsAtOnce)
{
    script({kReady});
    const AILogin login = TestSupport::run(store->login());
    EXPECT_EQ(login.verificationUrl, QUrl(QStringLiteral("https://auth.openai.com/codex/device")));
    EXPECT_EQ(login.userCode, QStringLiteral("ABCD-1234"));
    EXPECT_FALSE(login.expiresAt);
    // A usable start answer needs no poll and therefore no sleep.
    EXPECT_EQ(polls(), 0);
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_EQ(transport->log.first().method, QByteArray("POST"));
}

struct CycleCase {
    const char *name;
    QList<QByteArray> answers;
    const char *message;  // nullptr: success
    qsizetype polls;
};

const QByteArray kPending = R"({"status":"pending"})";

// An answer missing its address or code, an expiry before the clock's 1700000000, or an
// unrecognised status such as the capitalised one only keeps polling. A usable address and code
// win even beside a failed status. An http address, or a host that merely begins with the expected
// one, ends with the address error. Failed and expired statuses end with the expiry message, and
// pending answers to the end stop after 80 polls.
const CycleCase kCycleCases[] = {
    {"ready_after_two_polls", {kPending, kPending, kReady}, nullptr, 2},
    {"code_without_address_keeps_polling", {R"({"userCode":"X"})", kReady}, nullptr, 1},
    {"address_without_code_keeps_polling", {R"({"verificationUrl":"https://auth.openai.com/x"})", kReady}, nullptr, 1},
    {"expired_code_keeps_polling",
     {R"({"verificationUrl":"https://auth.openai.com/x","userCode":"X","expiresAt":978307200})", kReady}, nullptr, 1},
    {"capitalised_status_is_not_recognised", {R"({"status":"Failed"})", kReady}, nullptr, 1},
    {"usable_answer_wins_over_status",
     {R"({"status":"failed","verificationUrl":"https://auth.openai.com/x","userCode":"X"})"}, nullptr, 0},
    {"http_address", {R"({"verificationUrl":"http://auth.openai.com/x","userCode":"X"})"}, "認証URLを確認できませんでした。", 0},
    {"foreign_host", {kPending, R"({"verificationUrl":"https://auth.openai.com.evil.test/x","userCode":"X"})"},
     "認証URLを確認できませんでした。", 1},
    {"failed_status", {kPending, R"({"status":"failed"})"}, "認証の有効期限が切れました。もう一度ログインしてください。", 1},
    {"expired_status", {R"({"status":"expired"})"}, "認証の有効期限が切れました。もう一度ログインしてください。", 0},
    {"never_ready", {kPending, kPending}, "認証の準備に時間がかかっています。しばらく待って再試行してください。", 80},
    {"ready_only_in_the_last_poll_is_not_examined", {}, "認証の準備に時間がかかっています。しばらく待って再試行してください。", 80},
};

class ChatGPTLoginCycle : public ChatGPTLogin, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(ChatGPTLoginCycle, PollsEveryThreeSecondsUntilUsable)
{
    const CycleCase &c = GetParam();
    QList<QByteArray> answers = c.answers;
    if (answers.isEmpty()) {
        // 80 pending answers to the polls, then a usable one that would come too late.
        answers.append(kPending);
        for (int i = 1; i < 80; ++i)
            answers.append(kPending);
        answers.append(kReady);
    }
    // A fixed clock lets the expiresAt case compare against a known now.
    clock = Date::fromSecondsSince1970(1700000000);
    script(answers);
    const auto error = failure(store->login());
    if (c.message)
        EXPECT_EQ(message(error), QString::fromUtf8(c.message));
    else
        EXPECT_FALSE(error) << message(error).toStdString();
    EXPECT_EQ(polls(), c.polls);
    // Each poll follows exactly one sleep of 3000 ms.
    EXPECT_EQ(sleeps.size(), c.polls);
    for (const auto duration : sleeps)
        EXPECT_EQ(duration, 3000ms);
}

INSTANTIATE_TEST_SUITE_P(Login, ChatGPTLoginCycle, ::testing::ValuesIn(kCycleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatGPTLogin, SignOutDuringTheWaitCancels)
{
    script({kPending, kPending});
    // Disconnecting during the first sleep cancels the login before any poll.
    onSleep = [this] { TestSupport::run(store->disconnect()); };
    const auto error = failure(store->login());
    EXPECT_TRUE(errorAs<CancellationError>(error)) << message(error).toStdString();
    EXPECT_EQ(polls(), 0);
}

TEST_F(ChatGPTLogin, StopRequestDuringTheWaitCancels)
{
    script({kPending, kPending});
    std::stop_source source;
    // A stop through the caller's token cancels in the same way.
    onSleep = [&] { source.request_stop(); };
    EXPECT_TRUE(errorAs<CancellationError>(failure(store->login(source.get_token()))));
    EXPECT_EQ(polls(), 0);
}

TEST_F(ChatGPTLogin, AccountRefreshAndLogout)
{
    transport->on("GET", "/v1/account", 200, R"({"connected":false})");
    TestSupport::run(store->refreshAccount());
    ASSERT_TRUE(store->account());
    EXPECT_FALSE(store->account()->connected);
    EXPECT_FALSE(store->account()->email);

    transport->on("GET", "/v1/account", 200, R"({"connected":true,"email":"gpt@example.com","plan":"plus"})");
    TestSupport::run(store->refreshAccount());
    EXPECT_EQ(store->account()->plan, QStringLiteral("plus"));

    // An answer without "connected" fails and keeps what was there.
    transport->on("GET", "/v1/account", 200, R"({"email":"x"})");
    EXPECT_TRUE(errorAs<JsonDecodeError>(failure(store->refreshAccount())));
    EXPECT_EQ(store->account()->email, QStringLiteral("gpt@example.com"));

    transport->on("POST", "/v1/logout", 200, R"({"status":"ok"})");
    TestSupport::run(store->logout());
    // Logout clears the account entirely.
    EXPECT_FALSE(store->account());
}

TEST_F(ChatGPTLogin, LogoutAnsweredAfterAnAccountSwitchLeavesTheNewAccount)
{
    transport->on("GET", "/v1/account", 200, R"({"connected":true})");
    transport->on("POST", "/v1/logout", 200, R"({"status":"ok"})");
    // The logout answer is held while the client reconnects elsewhere and refreshes. Released
    // afterwards, the stale logout ends cancelled and leaves the new account in place.
    transport->hold(QStringLiteral("/v1/logout"));
    auto logout = store->logout();
    connectServer(QStringLiteral("https://other.test"));
    TestSupport::run(store->refreshAccount());
    transport->release();
    EXPECT_TRUE(errorAs<CancellationError>(failure(std::move(logout))));
    EXPECT_TRUE(store->account());
}

} // namespace
