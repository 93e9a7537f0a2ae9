// The cloud client against the loopback fake cloud through the real QNetworkAccessManager.
#include "FakeCloudServer.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Support/JsonWriter.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Its fractional scheduledAt checks that seconds since 1970 keep their fraction through the
// network path and the cache.
constexpr const char *kRun =
    R"({"id":"run-1","scheduleID":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","scheduledAt":1700000000.25,"status":"completed","output":"要約です"})";

class CloudLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cloud.addUser(QStringLiteral("a@example.com"), QStringLiteral("password1"), QStringLiteral("user-1"),
                      {QStringLiteral("documents")});
        ServiceHosts::setCurrent(cloud.hosts());
        store = makeStore();
    }

    void TearDown() override { ServiceHosts::reset(); }

    // The 64 MiB default can be lowered, as BadRepliesChangeNoStoredState does with 64 KiB. Unlike
    // CloudFixture, no transport is set here.
    std::unique_ptr<RIRavedStore> makeStore(qint64 maxReplyBytes = 64 * 1024 * 1024)
    {
        RIRavedStore::Dependencies deps;
        deps.secrets = secrets;
        deps.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        deps.cacheDirectory = dir.filePath(QStringLiteral("app"));
        // Captures this, so when a test advances clock the store sees the new time on its next
        // call.
        deps.now = [this] { return clock; };
        deps.maxReplyBytes = maxReplyBytes;
        return std::make_unique<RIRavedStore>(std::move(deps));
    }

    void signIn()
    {
        TestSupport::run(store->signIn(QStringLiteral("a@example.com"), QStringLiteral("password1")));
        ASSERT_TRUE(store->session());
    }

    QTemporaryDir dir;
    FakeCloudServer cloud;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    Date clock{700000000};
    std::unique_ptr<RIRavedStore> store;
};

TEST_F(CloudLoopback, EmailSignInRefreshCacheAndSignOut)
{
    signIn();
    EXPECT_EQ(store->session()->userID, QStringLiteral("user-1"));
    EXPECT_EQ(store->sorvelEmail(), QStringLiteral("a@example.com"));
    EXPECT_TRUE(store->session()->offers(QStringLiteral("documents")));
    EXPECT_EQ(store->workspaceID(), RIRavedStore::workspaceID(cloud.endpoint(), QStringLiteral("user-1")));
    // The identity credential is stored under "identity:" followed by the endpoint, in the store's
    // keychain service.
    EXPECT_TRUE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("identity:") + cloud.endpoint()));

    cloud.addRun(kRun);
    TestSupport::run(store->refresh());
    EXPECT_FALSE(store->errorMessage());
    ASSERT_EQ(store->state().runs.size(), 1);
    EXPECT_EQ(store->state().runs.first().scheduledAt.timeIntervalSince1970(), 1700000000.25);
    EXPECT_EQ(store->state().runs.first().output, QStringLiteral("要約です"));

    // Refresh writes the cache, and its bytes must equal the encoded state exactly.
    const QString cachePath = *store->cachePath();
    QFile cache(cachePath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), encodeJson(store->state()));
    // stat confirms that the cache file is readable and writable only by its owner (mode 0600).
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(cachePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // After the id token's lifetime the next request trades the refresh token for a new one.
    const QString firstBearer = cloud.acceptedBearers().last();
    clock = clock.addingTimeInterval(3600);
    TestSupport::run(store->refresh());
    EXPECT_FALSE(store->errorMessage());
    // A different last bearer shows that the second refresh used a newly issued id token.
    EXPECT_NE(cloud.acceptedBearers().last(), firstBearer);

    TestSupport::run(store->disconnect());
    EXPECT_FALSE(store->session());
    // disconnect leaves no keychain entry at all, whether for identity or for any other service.
    EXPECT_EQ(secrets->size(), 0);
    EXPECT_TRUE(QFile::exists(cachePath));  // kept for the account's next sign-in
}

TEST_F(CloudLoopback, RedirectsAreNotFollowedAndTheBearerStaysHome)
{
    // A second server that no request may reach; its log is checked at the end.
    FakeHttpServer elsewhere;
    signIn();
    cloud.http().enqueue("GET", QStringLiteral("/v1/state"),
                         FakeHttpServer::Reply::redirect(302, elsewhere.url(QStringLiteral("/v1/state")).toEncoded()));
    TestSupport::run(store->refresh());
    // A 302 counts as a failure. refresh reports it through errorMessage with the generic
    // connection message rather than throwing.
    EXPECT_EQ(store->errorMessage(), QStringLiteral("クラウドへ接続できませんでした。"));

    cloud.http().enqueue("GET", QStringLiteral("/v1/config"),
                         FakeHttpServer::Reply::redirect(307, elsewhere.url(QStringLiteral("/v1/config")).toEncoded()));
    // resetPassword, unlike refresh, throws a CloudError when the config lookup is redirected.
    EXPECT_THROW(TestSupport::run(store->resetPassword(QStringLiteral("a@example.com"))), CloudError);

    // Spins the event loop for 100 ms on a condition that is never true, giving any stray request
    // time to reach elsewhere before its log is read.
    TestSupport::spinUntil([] { return false; }, 100ms);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(CloudLoopback, BadRepliesChangeNoStoredState)
{
    signIn();
    cloud.addRun(kRun);
    TestSupport::run(store->refresh());
    // State and cache are captured under the default reply limit, and each bad reply below is
    // compared against them.
    const RIRavedState before = store->state();
    QFile cache(*store->cachePath());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray cachedBefore = cache.readAll();
    cache.close();

    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        const char *message;
    };
    // kRun is repeated until the body passes 200 KiB, well over the 64 KiB limit set below. The
    // store then refuses it with the connection message, not a format error.
    QByteArray huge = "{\"schedules\":[],\"runs\":[";
    while (huge.size() < 200 * 1024)
        huge += QByteArray(kRun) + ",";
    huge += QByteArray(kRun) + "]}";
    const Case cases[] = {
        {"html_error_page", FakeHttpServer::Reply::text(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"),
         "クラウドへ接続できませんでした。"},
        {"empty_success", FakeHttpServer::Reply::json(200, ""), "データの形式が正しくないため、読み込めませんでした。"},
        {"missing_runs", FakeHttpServer::Reply::json(200, R"({"schedules":[]})"), "データの形式が正しくないため、読み込めませんでした。"},
        {"mistyped_schedules", FakeHttpServer::Reply::json(200, R"({"schedules":{},"runs":[]})"),
         "データの形式が正しくないため、読み込めませんでした。"},
        {"huge_body", FakeHttpServer::Reply::json(200, huge), "クラウドへ接続できませんでした。"},
    };
    // A new store with a 64 KiB reply limit. restoreSession is expected to reload the state from
    // the cache written above, as the next assertion checks.
    store = makeStore(64 * 1024);
    TestSupport::run(store->restoreSession());
    ASSERT_TRUE(store->session());
    ASSERT_EQ(store->state(), before);  // from the cache
    // Each case must set the error message while leaving state, session and cache bytes unchanged.
    // The HTML page and the oversized body give the connection message; malformed JSON gives the
    // format message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.http().enqueue("GET", QStringLiteral("/v1/state"), c.reply);
        TestSupport::run(store->refresh());
        EXPECT_EQ(store->errorMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(store->state(), before);
        EXPECT_TRUE(store->session());
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_EQ(cache.readAll(), cachedBefore);
        cache.close();
    }
}

TEST_F(CloudLoopback, DedicatedServerOnTheLoopbackAddress)
{
    // A 40-character key installed as the fake server's owner key.
    const QString key = QStringLiteral("k").repeated(40);
    cloud.setOwnerKey(key);
    // The trailing slash given here is dropped by connect, since the stored endpoint equals
    // cloud.endpoint().
    TestSupport::run(store->connect(cloud.endpoint() + QStringLiteral("/"), key));
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->kind, VarozeVoravad::Kind::owner);
    EXPECT_EQ(store->endpoint(), cloud.endpoint());
    TestSupport::run(store->refresh());
    EXPECT_FALSE(store->errorMessage());
    // For a dedicated server the key itself is sent as the bearer token.
    EXPECT_EQ(cloud.acceptedBearers().last(), key);

    // A wrong key is refused by the server and leaves the working session alone.
    EXPECT_THROW(TestSupport::run(store->connect(cloud.endpoint(), QStringLiteral("x").repeated(40))), CloudError);
    EXPECT_EQ(store->session()->kind, VarozeVoravad::Kind::owner);
}

TEST_F(CloudLoopback, ScheduleSaveRunAndDeleteAreFollowedByARefresh)
{
    signIn();
    AISchedule schedule;
    schedule.id = QUuid::createUuid();
    schedule.title = QStringLiteral("週次レポート");
    schedule.prompt = QStringLiteral("今週の会議をまとめてください");
    schedule.firstRun = Date::fromSecondsSince1970(1700000000);
    schedule.timeZoneID = QStringLiteral("Asia/Tokyo");
    schedule.recurrence = EventRecurrence::weekly;

    TestSupport::run(store->save(schedule));
    ASSERT_EQ(store->state().schedules.size(), 1);
    EXPECT_EQ(store->state().schedules.first(), schedule);

    TestSupport::run(store->runNow(schedule.id));
    ASSERT_EQ(store->state().runs.size(), 1);
    // The new run is expected as "queued", whose label is 実行待ち.
    EXPECT_EQ(store->latestRun(schedule.id, std::nullopt)->statusLabel(), QStringLiteral("実行待ち"));

    TestSupport::run(store->delete_(schedule.id));
    EXPECT_TRUE(store->state().schedules.isEmpty());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CloudLoopback, DocumentPagesFollowTheirCursor)
{
    signIn();
    // Three documents, of which the third (i == 2) is marked deleted and has no body. The
    // assertions below expect a page of two, then a page of one.
    const char *ids[] = {"1A000000-0000-4000-8000-000000000000", "2B000000-0000-4000-8000-000000000000",
                         "3C000000-0000-4000-8000-000000000000"};
    for (int i = 0; i < 3; ++i)
        cloud.putDocument(QStringLiteral("meetings"),
                          {QString::fromLatin1(ids[i]), i + 1, i == 2, 1700000000.0 + i,
                           i == 2 ? std::nullopt : std::optional<QByteArray>(R"({"title":"会議","n":)" + QByteArray::number(i) + "}")});

    const MeetingCloudDocumentPage first = TestSupport::run(store->documentPage(MeetingDocumentKind::meetings, std::nullopt));
    ASSERT_EQ(first.items.size(), 2);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(*first.items[0].body->member(u"title")->stringValue(), QStringLiteral("会議"));

    // The cloud's cursor holds "=" and "&": it arrives intact only when encoded.
    const MeetingCloudDocumentPage second = TestSupport::run(store->documentPage(MeetingDocumentKind::meetings, first.nextCursor));
    ASSERT_EQ(second.items.size(), 1);
    EXPECT_FALSE(second.nextCursor);
    EXPECT_TRUE(second.items[0].deleted);
    EXPECT_FALSE(second.items[0].body);

    // Fetching a document by its id must give a record equal to its entry in the page.
    const MeetingCloudDocument one =
        TestSupport::run(store->document(MeetingDocumentKind::meetings, first.items[1].id));
    EXPECT_EQ(one, first.items[1]);
}

} // namespace
