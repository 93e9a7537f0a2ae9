/*
 * Exercises the sign-in form's enable rules and actions, and the view bound to it, against the
 * scripted cloud transport that CloudFixture provides. Each test builds a SorvelLoginForm on the
 * fixture's store, sets fields, starts one action and waits for the form to go idle. It then
 * checks the form's message, its fields and the store's session. Holding a path on the transport
 * freezes a call mid-flight, so a test can see the busy state, a second action being ignored, or
 * the form deleted while its call is still out. The last test drives the same rules through
 * widgets found by object name.
 */
#include "AI/CloudFixture.h"

#include "Views/Shell/SorvelLoginForm.h"
#include "Views/Shell/SorvelLoginView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Each test gets a fresh form bound to the fixture's store; the base SetUp must run first because
// the form is built from that store.
class LoginForm : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        form = std::make_unique<SorvelLoginForm>(store.get());
    }

    // Spins the event loop until the current action ends; false means the form was still working
    // when spinUntil gave up, so callers ASSERT on it before reading results.
    bool idle() { return TestSupport::spinUntil([&] { return !form->working(); }); }

    std::unique_ptr<SorvelLoginForm> form;
};

// One row of the enable table: the three raw field values and the expected answer of each can*
// query.
struct EnableCase {
    const char *name;
    const char *email;
    const char *password;
    const char *token;
    bool signIn, registers, resend, reset, connect;
};

// A seven-character password enables signing in but not registering, so registering needs at least
// eight; eight emoji with skin-tone modifiers still enable it. Single spaces count as filled. An
// email alone enables only password reset, and a key alone enables only connect, even with an
// empty endpoint.
const EnableCase kEnableCases[] = {
    {"all_empty", "", "", "", false, false, false, false, false},
    {"seven_character_password", "a@b", "1234567", "", true, false, true, true, false},
    {"eight_character_password", "a@b", "12345678", "", true, true, true, true, false},
    {"eight_emoji_password", "a@b", "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽", "", true, true, true, true, false},
    {"blank_fields_count", " ", " ", "", true, false, true, true, false},
    {"only_email", "a@b", "", "", false, false, false, true, false},
    {"only_key", "", "", "k", false, false, false, false, true},
};

class LoginFormRules : public LoginForm, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(LoginFormRules, EnableEachActionOnTheRawFields)
{
    const EnableCase &c = GetParam();
    form->setEmail(QString::fromUtf8(c.email));
    form->setPassword(QString::fromUtf8(c.password));
    form->setToken(QString::fromUtf8(c.token));
    form->setEndpoint(QString());  // the address is the cloud client's business
    EXPECT_EQ(form->canSignIn(), c.signIn);
    EXPECT_EQ(form->canRegister(), c.registers);
    EXPECT_EQ(form->canResendVerification(), c.resend);
    EXPECT_EQ(form->canResetPassword(), c.reset);
    EXPECT_EQ(form->canConnect(), c.connect);
}

// The row's name becomes the test suffix, e.g.
// Form/LoginFormRules.EnableEachActionOnTheRawFields/only_key.
INSTANTIATE_TEST_SUITE_P(Form, LoginFormRules, ::testing::ValuesIn(kEnableCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginForm, StartsWithTheDefaultEndpointAndNoMessage)
{
    EXPECT_EQ(form->endpoint(), QStringLiteral("https://cloud.test"));
    EXPECT_FALSE(form->message());
    EXPECT_TRUE(form->formEnabled());
    EXPECT_FALSE(form->showsProgress());
}

TEST_F(LoginForm, SuccessfulSignInEmptiesThePassword)
{
    scriptEmailSignIn();
    // Holding the session call keeps the sign-in running, so the busy state can be checked before
    // release.
    transport->hold(QStringLiteral("/v1/session"));
    form->setEmail(QStringLiteral("a@example.com"));
    form->setPassword(QStringLiteral("password"));
    form->signIn();
    EXPECT_TRUE(form->working());
    EXPECT_FALSE(form->formEnabled());
    EXPECT_TRUE(form->showsProgress());
    transport->release();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(store->session());
    // Only a successful sign-in empties the password; the failure test below shows it kept.
    EXPECT_EQ(form->password(), QString());
    EXPECT_FALSE(form->message());
}

TEST_F(LoginForm, FailureShowsTheSentenceAndKeepsTheFields)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:signInWithPassword", 400, R"({"error":{"message":"INVALID_PASSWORD"}})");
    form->setEmail(QStringLiteral("a@example.com"));
    form->setPassword(QStringLiteral("wrong"));
    form->signIn();
    ASSERT_TRUE(idle());
    // The server's error code is turned into the form's own sentence rather than shown raw.
    EXPECT_EQ(form->message(),
              QStringLiteral("認証できませんでした。メールアドレス・パスワードを確認してください。登録済みの場合はログインしてください。"));
    EXPECT_EQ(form->password(), QStringLiteral("wrong"));

    // Starting the next action clears the form's own message at once.
    transport->hold(QStringLiteral("/v1/accounts:sendOobCode"));
    transport->on("POST", "/v1/accounts:sendOobCode", 200, "{}");
    form->resetPassword();
    // feedback() is already false right after resetPassword starts, before its held call is
    // released.
    EXPECT_FALSE(form->feedback());
    form->signIn();  // ignored while one action runs
    // Still one sign-in request shows the second signIn never reached the transport.
    EXPECT_EQ(transport->count(QStringLiteral("/v1/accounts:signInWithPassword")), 1);
    transport->release();
    ASSERT_TRUE(idle());
    EXPECT_EQ(form->message(), QStringLiteral("登録されている場合は再設定メールが届きます。"));
}

TEST_F(LoginForm, MailActionsReportTheirSentences)
{
    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:signUp", 200, R"({"idToken":"i","refreshToken":"r"})");
    transport->on("POST", "/v1/accounts:signInWithPassword", 200, R"({"idToken":"i"})");
    transport->on("POST", "/v1/accounts:sendOobCode", 200, "{}");
    form->setEmail(QStringLiteral("a@example.com"));
    form->setPassword(QStringLiteral("password1"));

    // Registering sends the verification mail and reports it, but keeps the password and leaves
    // the store without a session, so the user still has to verify and then sign in.
    form->registerAccount();
    ASSERT_TRUE(idle());
    EXPECT_EQ(form->message(), QStringLiteral("確認メールを送信しました。メール内のリンクを開いてからログインしてください。"));
    EXPECT_EQ(form->password(), QStringLiteral("password1"));
    EXPECT_FALSE(store->session());

    form->resendVerification();
    ASSERT_TRUE(idle());
    EXPECT_EQ(form->message(), QStringLiteral("確認メールを送信しました。"));
}

TEST_F(LoginForm, ConnectHandsTheFieldsOverAndShowsTheClientsRefusal)
{
    // An empty endpoint and a five-character token still enable connect; the cloud client refuses
    // them, and the form shows that refusal while keeping the token.
    form->setEndpoint(QString());
    form->setToken(QStringLiteral("short"));
    ASSERT_TRUE(form->canConnect());
    form->connectServer();
    ASSERT_TRUE(idle());
    EXPECT_EQ(form->message(), QStringLiteral("HTTPSの接続先とクラウド接続キーを入力してください。"));
    EXPECT_EQ(form->token(), QStringLiteral("short"));

    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    // By the time the store records the endpoint, the surrounding spaces and the trailing slash
    // are gone, and a successful connect empties the token.
    form->setEndpoint(QStringLiteral(" https://server.test/ "));
    form->setToken(QString::fromLatin1(kKey));
    form->connectServer();
    ASSERT_TRUE(idle());
    EXPECT_EQ(store->endpoint(), QStringLiteral("https://server.test"));
    EXPECT_EQ(form->token(), QString());
}

TEST_F(LoginForm, RestoreDisablesTheFormAndItsFailureShowsUntilTheFormHasItsOwn)
{
    // Connecting first leaves a saved session for a new store to restore; the form is rebuilt on
    // that store so it observes the restore from the start.
    connectServer();
    store = makeStore();
    form = std::make_unique<SorvelLoginForm>(store.get());
    // A 401 whose error holds markup: the text reaches the form's message unchanged.
    transport->on("GET", "/v1/session", 401, R"({"error":"<b>期限切れ</b>"})");
    transport->hold(QStringLiteral("/v1/session"));
    auto restore = store->restoreSession();
    // While the restore is held, the form is disabled and shows progress even though it started no
    // action itself.
    EXPECT_FALSE(form->formEnabled());
    EXPECT_TRUE(form->showsProgress());
    transport->release();
    TestSupport::run(std::move(restore));
    EXPECT_TRUE(form->formEnabled());
    EXPECT_EQ(form->message(), QStringLiteral("<b>期限切れ</b>"));
}

TEST_F(LoginForm, FormDeletedWhileItsActionRunsIsLeftAlone)
{
    scriptEmailSignIn();
    transport->hold(QStringLiteral("/v1/session"));
    form->setEmail(QStringLiteral("a@example.com"));
    form->setPassword(QStringLiteral("password"));
    form->signIn();
    form.reset();  // the window replaced the view
    transport->release();
    // The sign-in keeps running without its form and still stores the session after the form is
    // gone.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return store->session().has_value(); }));
}

TEST_F(LoginForm, ViewFollowsTheFormAndShowsMessagesAsPlainText)
{
    SorvelLoginView view(store.get());
    // Widgets are looked up by object name, so renaming any of them in the view breaks this test.
    EXPECT_GE(view.minimumWidth(), 420);
    EXPECT_GE(view.minimumHeight(), 480);
    auto *email = view.findChild<QLineEdit *>(QStringLiteral("emailField"));
    auto *password = view.findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *signIn = view.findChild<QPushButton *>(QStringLiteral("signInButton"));
    auto *registers = view.findChild<QPushButton *>(QStringLiteral("registerButton"));
    auto *message = view.findChild<QLabel *>(QStringLiteral("messageLabel"));
    auto *serverGroup = view.findChild<QWidget *>(QStringLiteral("serverGroup"));
    auto *toggle = view.findChild<QToolButton *>(QStringLiteral("serverToggle"));
    auto *endpoint = view.findChild<QLineEdit *>(QStringLiteral("endpointField"));
    ASSERT_TRUE(email && password && signIn && registers && message && serverGroup && toggle && endpoint);

    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The server group starts collapsed; the toggle reveals it already filled with the default
    // endpoint.
    EXPECT_TRUE(serverGroup->isHidden());
    toggle->click();
    EXPECT_FALSE(serverGroup->isHidden());
    EXPECT_EQ(endpoint->text(), QStringLiteral("https://cloud.test"));
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_TRUE(message->isHidden());

    email->setText(QStringLiteral("a@example.com"));
    // Typing into the fields updates the buttons at once, with the same seven and eight character
    // thresholds as the table above.
    password->setText(QStringLiteral("1234567"));
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_FALSE(registers->isEnabled());
    password->setText(QStringLiteral("12345678"));
    EXPECT_TRUE(registers->isEnabled());

    transport->on("GET", "/v1/config", 200, R"({"apiKey":"k"})");
    transport->on("POST", "/v1/accounts:signInWithPassword", 200, R"({"idToken":"i","refreshToken":"r"})");
    // Sign-in succeeds but the session check fails with a 500 whose error holds a link; the label
    // must show it as literal PlainText, and the password stays.
    transport->on("GET", "/v1/session", 500, R"({"error":"<a href='https://evil.test'>こちら</a>"})");
    signIn->click();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), QStringLiteral("<a href='https://evil.test'>こちら</a>"));
    EXPECT_EQ(password->text(), QStringLiteral("12345678"));
}

} // namespace
