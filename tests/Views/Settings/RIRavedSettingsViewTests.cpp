// The cloud settings pane against the loopback fake cloud: the account, the ChatGPT device login,
// the automatic link check and the message line.
#include "Views/Parts/CloudViewFixture.h"

#include "Support/CalendarContext.h"
#include "Views/Settings/RIRavedSettingsView.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

// Returns true only for a non-null widget that would be visible whenever the pane is, so a control
// that is absent counts as not shown.
bool shown(const QWidget *widget, const QWidget &pane)
{
    return widget && widget->isVisibleTo(&pane);
}

} // namespace

// Each test builds its own pane over the fixture's cloud. Every URL the pane asks to open is
// appended to opened instead of starting a browser.
class RIRavedSettingsPane : public CloudViewFixture {
protected:
    // A pane whose automatic check waits 5 ms instead of 5 s.
    std::unique_ptr<RIRavedSettingsView> makePane()
    {
        // The third argument replaces the pane's wait between automatic checks. Whatever delay the
        // pane asks for, it sleeps 5 ms and still passes the stop token on, so stopping the check
        // keeps working.
        auto pane = std::make_unique<RIRavedSettingsView>(
            *cloud, [this](const QUrl &url) { opened.append(url); }, nullptr,
            [](std::chrono::milliseconds, std::stop_token stop) { return sleepFor(5ms, stop); });
        pane->resize(880, 700);
        return pane;
    }

    // Controls are found by object name, so these tests depend on the names the pane gives its
    // children and not on the layout order.
    QPushButton *button(const QWidget &pane, const char *name) { return child<QPushButton>(pane, QString::fromLatin1(name)); }
    QLabel *label(const QWidget &pane, const char *name) { return child<QLabel>(pane, QString::fromLatin1(name)); }

    // The URLs the pane opened, in order. The login test expects exactly one after the code
    // arrives and two after the link is activated.
    QList<QUrl> opened;
};

// With no session, the login and check buttons are visible but disabled, sign-out and the message
// line are hidden, and the automatic check is already running but must send nothing.
TEST_F(RIRavedSettingsPane, SignedOutPaneOffersNothingAndSendsNothing)
{
    auto pane = makePane();
    pane->show();
    EXPECT_FALSE(shown(button(*pane, "signOutButton"), *pane));
    EXPECT_TRUE(shown(button(*pane, "chatGPTLogInButton"), *pane));
    EXPECT_FALSE(button(*pane, "chatGPTLogInButton")->isEnabled());
    EXPECT_FALSE(button(*pane, "checkStatusButton")->isEnabled());
    EXPECT_FALSE(shown(label(*pane, "messageLabel"), *pane));
    EXPECT_TRUE(pane->model()->isRefreshingAutomatically());
    // A few turns of the loop later nothing has reached the cloud.
    TestSupport::spinUntil([] { return false; }, 40ms);
    // An empty list of accepted bearers means no authenticated request reached the fake.
    EXPECT_TRUE(fake.acceptedBearers().isEmpty());
}

TEST_F(RIRavedSettingsPane, DeviceLoginShowsTheCodeOpensThePageAndTheLinkAppearsByItself)
{
    signInByEmail();
    auto pane = makePane();
    pane->show();
    EXPECT_EQ(label(*pane, "sorvelAccountLabel")->text(), QStringLiteral("a@example.com"));
    EXPECT_TRUE(shown(button(*pane, "signOutButton"), *pane));
    // The first account check runs as soon as the pane is shown, before any 5 ms wait.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return cloud->account().has_value(); })) << "the first check runs at once";
    EXPECT_FALSE(pane->model()->isLinked());

    // While the login request is in flight, the progress row shows and every action button is
    // disabled. working() turning false marks its end.
    button(*pane, "chatGPTLogInButton")->click();
    EXPECT_TRUE(shown(child<QWidget>(*pane, QStringLiteral("progressRow")), *pane));
    for (const char *name : {"signOutButton", "chatGPTLogInButton", "checkStatusButton"})
        EXPECT_FALSE(button(*pane, name)->isEnabled()) << name;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->working(); }));

    EXPECT_EQ(label(*pane, "userCodeLabel")->text(), QStringLiteral("認証コード: ABCD-1234"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://auth.openai.com/codex/device"))}))
        << "the page opens once, by itself";
    EXPECT_TRUE(shown(label(*pane, "expiryLabel"), *pane));
    const QString expiry = label(*pane, "expiryLabel")->text();
    EXPECT_TRUE(expiry.startsWith(QStringLiteral("有効期限: "))) << expiry.toStdString();
    EXPECT_TRUE(expiry.endsWith(QStringLiteral("。期限が切れたら再度ログインしてください。"))) << expiry.toStdString();
    // Activating the link with the verification anchor opens the page again, so opened grows from
    // one entry to two.
    emit label(*pane, "verificationLink")->linkActivated(QStringLiteral("#verification"));
    EXPECT_EQ(opened.size(), 2);

    // The user enters the code in the browser; the next automatic check shows the link.
    fake.confirmDeviceLogin();
    // After the fake confirms the login, a later automatic check finds the linked account without
    // any click.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return pane->model()->isLinked(); }));
    EXPECT_EQ(label(*pane, "chatGPTAccountLabel")->text(), QStringLiteral("gpt@example.com"));
    EXPECT_EQ(label(*pane, "planLabel")->text(), QStringLiteral("契約: plus"));
    EXPECT_FALSE(shown(child<QWidget>(*pane, QStringLiteral("deviceLoginRows")), *pane));
    EXPECT_FALSE(shown(button(*pane, "chatGPTLogInButton"), *pane));

    // Unlinking forgets the device login: the next login starts from nothing.
    button(*pane, "chatGPTLogOutButton")->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->working(); }));
    // After unlinking, login() is empty, so an earlier device code is never offered again.
    EXPECT_FALSE(pane->model()->login());
    EXPECT_FALSE(pane->model()->isLinked());
    EXPECT_FALSE(shown(child<QWidget>(*pane, QStringLiteral("deviceLoginRows")), *pane));
    EXPECT_TRUE(shown(button(*pane, "chatGPTLogInButton"), *pane));
}

// A value the cloud leaves out gets a fallback text, but a value present as an empty string is
// shown empty. A missing account name shows the connected text, while an empty one shows nothing.
// A missing plan hides the plan line, while an empty plan shows the prefix alone.
TEST_F(RIRavedSettingsPane, AccountFallbacksReplaceOnlyAbsentValues)
{
    connectServer();
    fake.setChatGPTAccount({true, std::nullopt, std::nullopt});
    auto pane = makePane();
    pane->show();
    // After connectServer rather than signInByEmail, the cloud account line shows the connected
    // text instead of an address.
    EXPECT_EQ(label(*pane, "sorvelAccountLabel")->text(), QStringLiteral("クラウドに接続済み"));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return pane->model()->isLinked(); }));
    EXPECT_EQ(label(*pane, "chatGPTAccountLabel")->text(), QStringLiteral("ChatGPT 接続済み"));
    EXPECT_FALSE(shown(label(*pane, "planLabel"), *pane));

    fake.setChatGPTAccount({true, QString(), QString()});
    // The new account is seen only by a later automatic check, so the test waits for the plan line
    // to appear.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return label(*pane, "planLabel")->isVisibleTo(pane.get()); }));
    EXPECT_EQ(label(*pane, "chatGPTAccountLabel")->text(), QString());
    EXPECT_EQ(label(*pane, "planLabel")->text(), QStringLiteral("契約: "));

    fake.setChatGPTAccount({false, QStringLiteral("gpt@example.com"), std::nullopt});
    // A connected flag of false makes the pane unlinked even though an address is present.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->isLinked(); }));
    EXPECT_TRUE(shown(button(*pane, "chatGPTLogInButton"), *pane)) << "connected false is not linked";
}

TEST_F(RIRavedSettingsPane, FailuresShowInTheMessageLineAndTheAutomaticCheckStaysSilent)
{
    signInByEmail();
    auto pane = makePane();
    pane->show();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return cloud->account().has_value(); }));

    // The queued 503 answers the next login POST, and its error field becomes the message line
    // text verbatim.
    fake.http().enqueue("POST", QStringLiteral("/v1/login"),
                        FakeHttpServer::Reply::json(503, R"({"error":"ChatGPTの認証を開始できませんでした。"})"));
    button(*pane, "chatGPTLogInButton")->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->working(); }));
    EXPECT_EQ(label(*pane, "messageLabel")->text(), QStringLiteral("ChatGPTの認証を開始できませんでした。"));
    EXPECT_FALSE(pane->model()->login());
    EXPECT_TRUE(opened.isEmpty());

    // A failing automatic check changes nothing on screen.
    const qsizetype checksBefore = fake.http().requests("GET", QStringLiteral("/v1/account")).size();
    for (int i = 0; i < 3; ++i)
        fake.http().enqueue("GET", QStringLiteral("/v1/account"), FakeHttpServer::Reply::json(500, R"({"error":"x"})"));
    // Every failing answer is taken by an automatic check before the user's own check starts.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        // The wait also requires no work in progress, so the user's click below never meets one of
        // the queued failures.
        return fake.http().requests("GET", QStringLiteral("/v1/account")).size() >= checksBefore + 3
               && !pane->model()->working();
    }));
    EXPECT_EQ(label(*pane, "messageLabel")->text(), QStringLiteral("ChatGPTの認証を開始できませんでした。"));

    // The next operation clears the line at its start.
    button(*pane, "checkStatusButton")->click();
    EXPECT_FALSE(shown(label(*pane, "messageLabel"), *pane));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->working(); }));
    EXPECT_FALSE(pane->model()->feedback());
}

TEST_F(RIRavedSettingsPane, HidingThePaneStopsTheCheckAndSigningOutEndsTheSession)
{
    signInByEmail();
    auto pane = makePane();
    pane->show();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return cloud->account().has_value(); }));
    pane->hide();
    // Hiding stops the automatic check immediately, not at the next period.
    EXPECT_FALSE(pane->model()->isRefreshingAutomatically());
    // The first 20 ms lets a request already under way finish before counting. The next 40 ms,
    // eight check periods, must add none.
    TestSupport::spinUntil([] { return false; }, 20ms);
    const qsizetype requests = fake.acceptedBearers().size();
    TestSupport::spinUntil([] { return false; }, 40ms);
    EXPECT_EQ(fake.acceptedBearers().size(), requests);

    pane->show();
    button(*pane, "signOutButton")->click();
    // Sign-out first ends the cloud session, then the pane finishes its work and hides the
    // sign-out button.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !cloud->session(); }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !pane->model()->working(); }));
    EXPECT_FALSE(shown(button(*pane, "signOutButton"), *pane));
    EXPECT_FALSE(pane->model()->feedback());
}

TEST(RIRavedSettingsModelTest, ExpiryIsATimeOfDayWithSecondsInTheUsersLocale)
{
    const Date expiry = Date::fromSecondsSince1970(1772951405);  // 2026-03-08 06:30:05 UTC
    // One instant is formatted in two zones and locales. It is 15:30:05 in Tokyo at UTC+9, and
    // 1:30:05 AM in New York, still on UTC−5 at that hour. Only the time of day with seconds
    // appears, in the locale's format, inside the fixed sentence.
    EXPECT_EQ(RIRavedSettingsModel::expiryText(expiry, CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"))),
              QStringLiteral("有効期限: 15:30:05。期限が切れたら再度ログインしてください。"));
    EXPECT_EQ(RIRavedSettingsModel::expiryText(expiry, CalendarContext::make("America/New_York", QStringLiteral("en_US"))),
              QStringLiteral("有効期限: 1:30:05 AM。期限が切れたら再度ログインしてください。"));
}
