/*
 * Drives RIRavedStore through its session lifecycle on the CloudFixture fakes. It covers sign-in,
 * restore, sign-out with its before-disconnect hook and failure undo, and state refresh with its
 * on-disk cache. The fake transport answers scripted routes and can hold one route until release,
 * so a test can start a second operation while the first waits. The secrets fake can fail its next
 * call with a chosen status. Checks look at both the store and what it left in the defaults and
 * keychain fakes, since a store built later by makeStore is shown to start from exactly those.
 */
#include "CloudFixture.h"
#include "FileFaults.h"

#include "Support/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

constexpr const char *kWorkspace = "c560d6086486554332c70e2c814b6cbfb70dd6932f14e388be20c9c9cb5ba10d";
// State reply with one schedule and no runs, so a successful refresh is told from the empty
// RIRavedState by a schedule count of 1.
constexpr const char *kStateJson =
    R"({"schedules":[{"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","title":"朝のまとめ","prompt":"p","firstRun":1700000000,"timeZoneID":"Asia/Tokyo","recurrence":"daily","isPaused":false}],"runs":[]})";

class CloudSession : public CloudFixture {};

// The identifier takes the strings exactly as given: a trailing slash on the endpoint or a change
// of letter case in the user yields a different value.
TEST_F(CloudSession, WorkspaceIdentifierIsTheHashOfEndpointAndUser)
{
    EXPECT_EQ(RIRavedStore::workspaceID(QStringLiteral("https://cloud.test"), QStringLiteral("user-1")),
              QString::fromLatin1(kWorkspace));
    EXPECT_NE(RIRavedStore::workspaceID(QStringLiteral("https://cloud.test/"), QStringLiteral("user-1")),
              QString::fromLatin1(kWorkspace));
    EXPECT_NE(RIRavedStore::workspaceID(QStringLiteral("https://cloud.test"), QStringLiteral("User-1")),
              QString::fromLatin1(kWorkspace));

    // No workspace exists before sign-in, and activating one emits workspaceIDChanged exactly
    // once.
    EXPECT_FALSE(store->workspaceID());
    QSignalSpy spy(store.get(), &RIRavedStore::workspaceIDChanged);
    signInByEmail();
    EXPECT_EQ(store->workspaceID(), QString::fromLatin1(kWorkspace));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(CloudSession, FreshSignInMakesANewConnectionAndRestoreKeepsIt)
{
    // Before any sign-in the store already has a 36-character upper-case identifier (the length of
    // a hyphenated UUID), but it is only kept in memory until a session is activated.
    const QString initial = store->connectionID();
    EXPECT_EQ(initial.size(), 36);
    EXPECT_EQ(initial, initial.toUpper());
    EXPECT_FALSE(defaults->contains(QStringLiteral("riRavedConnectionID")));

    // Activation writes the new identifier twice: under the global key and under the key suffixed
    // with the workspace. Together with the endpoint and auth kind, that is what a restarted store
    // reads back.
    signInByEmail();
    const QString first = store->connectionID();
    EXPECT_NE(first, initial);
    EXPECT_EQ(defaults->value(QStringLiteral("riRavedConnectionID")).toString(), first);
    EXPECT_EQ(defaults->value(QStringLiteral("riRavedConnectionID.") + QString::fromLatin1(kWorkspace)).toString(), first);
    EXPECT_EQ(defaults->value(QStringLiteral("riRavedEndpoint")).toString(), QStringLiteral("https://cloud.test"));
    EXPECT_EQ(defaults->value(QStringLiteral("sorvelAuthKind")).toString(), QStringLiteral("identity"));
    EXPECT_FALSE(defaults->contains(QStringLiteral("sorvelEmail")));

    // The next start restores the same account and keeps its connection identifier.
    auto restarted = makeStore();
    // A new store gets its endpoint and connection identifier from defaults, before any request is
    // made.
    EXPECT_EQ(restarted->endpoint(), QStringLiteral("https://cloud.test"));
    EXPECT_EQ(restarted->connectionID(), first);
    // Restoring an e-mail session trades the stored refresh token at /v1/token, and the connection
    // identifier survives this.
    transport->on("POST", "/v1/token", 200, R"({"id_token":"id-token-2","refresh_token":"refresh-2"})");
    TestSupport::run(restarted->restoreSession());
    ASSERT_TRUE(restarted->session());
    EXPECT_EQ(restarted->connectionID(), first);

    // Signing in again is a new connection.
    signInByEmail();
    EXPECT_NE(store->connectionID(), first);
}

TEST_F(CloudSession, TheNextStartExpectsTheAccountLastActivatedHere)
{
    // Only a store started without a live session predicts a workspace, so each check below builds
    // a fresh one with makeStore.
    EXPECT_FALSE(store->expectedWorkspaceID()) << "nothing stored yet";

    signInByEmail();
    EXPECT_FALSE(store->expectedWorkspaceID()) << "not while a session is in place";
    // The expected workspace appears to be the one whose per-workspace key holds the same value as
    // the global connection identifier.
    EXPECT_EQ(makeStore()->expectedWorkspaceID(), QString::fromLatin1(kWorkspace));

    // Another account activated on this computer afterwards is the one expected next.
    connectServer();
    const std::optional<QString> server = store->workspaceID();
    ASSERT_TRUE(server);
    ASSERT_NE(*server, QString::fromLatin1(kWorkspace));
    EXPECT_EQ(makeStore()->expectedWorkspaceID(), server);

    // Two workspaces claiming the current connection leave nothing to expect.
    defaults->setValue(QStringLiteral("riRavedConnectionID.") + QString::fromLatin1(kWorkspace),
                       defaults->value(QStringLiteral("riRavedConnectionID")));
    // Copying the global identifier into the first workspace's key makes two workspaces match, and
    // an ambiguous match yields nothing.
    EXPECT_FALSE(makeStore()->expectedWorkspaceID());

    // After a sign-out there is no session to restore.
    TestSupport::run(store->disconnect());
    // Sign-out replaces the global identifier, so no per-workspace key matches it any more.
    EXPECT_FALSE(makeStore()->expectedWorkspaceID());
}

// The stored auth kind is "owner" after connecting to a dedicated server and "identity" after an
// e-mail sign-in. Each activation overwrites it.
TEST_F(CloudSession, AuthKindFollowsTheSessionKind)
{
    connectServer();
    EXPECT_EQ(defaults->value(QStringLiteral("sorvelAuthKind")).toString(), QStringLiteral("owner"));
    signInByEmail();
    EXPECT_EQ(defaults->value(QStringLiteral("sorvelAuthKind")).toString(), QStringLiteral("identity"));
}

TEST_F(CloudSession, MissingKeychainItemIsRememberedUntilSaved)
{
    // A missing keychain item becomes a CloudError with the item-not-found status and the message
    // asking the user to enter the key.
    const auto first = errorAs<CloudError>(failure(store->loadToken(QStringLiteral("https://server.test"))));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message(), QStringLiteral("設定でクラウド接続キーを入力してください。"));
    EXPECT_EQ(first->status(), CloudError::kItemNotFound);

    // The item appears behind the client's back; the remembered outcome still answers.
    TestSupport::run(secrets->write(RIRavedStore::kKeychainService, QStringLiteral("https://server.test"), "k"));
    // The earlier failure is answered again, equal to the first error, even though the item now
    // exists. The failure stays until the key is saved through the store.
    EXPECT_EQ(errorAs<CloudError>(failure(store->loadToken(QStringLiteral("https://server.test")))), first);

    // A keychain that cannot be read reports its status with the access sentence.
    secrets->failNextWith(5);
    const auto unreadable = errorAs<CloudError>(failure(store->loadToken(QStringLiteral("other"))));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->status(), 5);
    EXPECT_EQ(unreadable->message(),
              QStringLiteral("接続キーを読み取れませんでした。キーチェーンのアクセスを確認してSorvelを再起動してください。"));

    // Bytes that are not valid UTF-8 are reported like a missing key, but with no keychain status
    // because the read itself worked.
    TestSupport::run(secrets->write(RIRavedStore::kKeychainService, QStringLiteral("bad-utf8"), QByteArray("\xff\xfe")));
    const auto undecodable = errorAs<CloudError>(failure(store->loadToken(QStringLiteral("bad-utf8"))));
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->message(), QStringLiteral("設定でクラウド接続キーを入力してください。"));
    EXPECT_EQ(undecodable->status(), std::nullopt);
}

TEST_F(CloudSession, SignOutRunsTheHookThenForgetsSessionSecretsAndDefaults)
{
    signInByEmail();
    const QString connection = store->connectionID();
    int hookRuns = 0;
    // hookRuns counts calls, so the check expects a session only on the first run. On the second
    // disconnect there is no session left to see.
    store->setBeforeDisconnect([&]() -> QCoro::Task<void> {
        // The first run sees the session it prepares to drop.
        EXPECT_EQ(bool(store->session()), ++hookRuns == 1);
        co_return;
    });
    // The e-mail session's refresh token is kept under the "identity:" account for its endpoint.
    // Sign-out must delete it.
    ASSERT_TRUE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("identity:https://cloud.test")));

    TestSupport::run(store->disconnect());
    EXPECT_EQ(hookRuns, 1);
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->workspaceID());
    EXPECT_EQ(store->endpoint(), QString());
    EXPECT_FALSE(store->sorvelEmail());
    EXPECT_EQ(store->state(), RIRavedState{});
    // Sign-out makes a fresh connection identifier and stores it globally at once. Per the earlier
    // test, this leaves no workspace expected on the next start.
    EXPECT_NE(store->connectionID(), connection);
    EXPECT_EQ(defaults->value(QStringLiteral("riRavedConnectionID")).toString(), store->connectionID());
    EXPECT_FALSE(defaults->contains(QStringLiteral("riRavedEndpoint")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("sorvelAuthKind")));
    EXPECT_FALSE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("identity:https://cloud.test")));
    // The per-workspace connection identifier stays for the next sign-in on this computer.
    EXPECT_TRUE(defaults->contains(QStringLiteral("riRavedConnectionID.") + QString::fromLatin1(kWorkspace)));

    // Without a session the hook still runs and a new connection identifier is made.
    const QString signedOut = store->connectionID();
    TestSupport::run(store->disconnect());
    EXPECT_EQ(hookRuns, 2);
    EXPECT_NE(store->connectionID(), signedOut);
}

TEST_F(CloudSession, SignOutWhoseHookFailsChangesNothing)
{
    signInByEmail();
    const QString connection = store->connectionID();
    bool undone = false;
    // The hook throws, and disconnect must fail with exactly the hook's message.
    store->setBeforeDisconnect([]() -> QCoro::Task<void> {
        throw CloudError(QStringLiteral("変更を保存できませんでした。"));
        co_return;
    });
    store->setAfterDisconnectFailure([&] { undone = true; });
    // Session, endpoint, connection identifier, defaults and keychain item all stay as they were.
    // The after-failure callback is not called when the hook itself failed.
    EXPECT_EQ(message(failure(store->disconnect())), QStringLiteral("変更を保存できませんでした。"));
    EXPECT_TRUE(store->session());
    EXPECT_EQ(store->endpoint(), QStringLiteral("https://cloud.test"));
    EXPECT_EQ(store->connectionID(), connection);
    EXPECT_TRUE(defaults->contains(QStringLiteral("riRavedEndpoint")));
    EXPECT_TRUE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("identity:https://cloud.test")));
    EXPECT_FALSE(undone);  // the hook restores what it changed itself
}

TEST_F(CloudSession, SignOutOvertakenWhileTheHookRunsUndoesTheHook)
{
    signInByEmail();
    bool undone = false;
    bool first = true;
    // Holds the sign-in task started inside the hook, so it outlives the hook and can be finished
    // after the held request is released.
    std::optional<QCoro::Task<void>> overtaking;
    store->setAfterDisconnectFailure([&] { undone = true; });
    store->setBeforeDisconnect([&]() -> QCoro::Task<void> {
        // A sign-in starts while the sign-out's hook waits: the last change of session wins.
        if (std::exchange(first, false)) {
            transport->hold(QStringLiteral("/v1/accounts:signInWithPassword"));
            overtaking = store->signIn(QStringLiteral("b@example.com"), QStringLiteral("pw"));
        }
        co_return;
    });
    // The sign-out is abandoned with a CancellationError because a newer session change began
    // while its hook ran. The old session stays, and the undo callback restores what the completed
    // hook did.
    const auto error = failure(store->disconnect());
    EXPECT_TRUE(errorAs<CancellationError>(error)) << message(error).toStdString();
    EXPECT_TRUE(store->session());
    EXPECT_TRUE(undone);

    // Once released, the overtaking sign-in completes and leaves its own session in place.
    transport->release();
    TestSupport::run(std::move(*overtaking));
    EXPECT_TRUE(store->session());
}

TEST_F(CloudSession, FailingKeychainDeleteDoesNotStopTheSignOut)
{
    signInByEmail();
    // The keychain delete during sign-out fails with status 7, yet the session is still dropped.
    secrets->failNextWith(7);
    TestSupport::run(store->disconnect());
    EXPECT_FALSE(store->session());
}

TEST_F(CloudSession, RestoreWithoutStoredEndpointDoesNothing)
{
    // With no stored endpoint, restore sends nothing, sets no error and never reports restoring.
    TestSupport::run(store->restoreSession());
    EXPECT_TRUE(transport->log.isEmpty());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isRestoringSession());
}

TEST_F(CloudSession, FailedRestoreShowsTheCloudTextAndKeepsTheEndpoint)
{
    connectServer();
    auto restarted = makeStore();
    QSignalSpy restoring(restarted.get(), &RIRavedStore::isRestoringSessionChanged);
    // The 401 reply's "error" text is expected to reach errorMessage unchanged.
    transport->on("GET", "/v1/session", 401, R"({"error":"接続キーが無効です。"})");
    TestSupport::run(restarted->restoreSession());
    EXPECT_FALSE(restarted->session());
    EXPECT_EQ(restarted->errorMessage(), QStringLiteral("接続キーが無効です。"));
    EXPECT_EQ(restarted->endpoint(), QStringLiteral("https://server.test"));
    EXPECT_FALSE(restarted->isRestoringSession());
    // Two signals: one as restoring starts and one as it ends. The endpoint and keychain key stay,
    // so a later restore can retry.
    EXPECT_EQ(restoring.count(), 2);
    EXPECT_TRUE(secrets->contains(RIRavedStore::kKeychainService, QStringLiteral("https://server.test")));

    // An owner session named "owner" is accepted on restore; an empty user is not.
    transport->on("GET", "/v1/session", 200, sessionJson(QString(), QStringLiteral("identity")));
    TestSupport::run(restarted->restoreSession());
    EXPECT_EQ(restarted->errorMessage(), QStringLiteral("ログインを確認できませんでした。"));
    transport->on("GET", "/v1/session", 200, sessionJson(QStringLiteral("owner"), QStringLiteral("owner")));
    TestSupport::run(restarted->restoreSession());
    EXPECT_TRUE(restarted->session());
    EXPECT_FALSE(restarted->errorMessage());
}

TEST_F(CloudSession, SignInDuringRestoreEndsTheRestoreQuietly)
{
    connectServer();
    store = makeStore();
    scriptEmailSignIn();
    // The session check is held, so the restore is still waiting when the sign-in begins.
    transport->hold(QStringLiteral("/v1/session"));
    auto restore = store->restoreSession();
    EXPECT_TRUE(store->isRestoringSession());
    auto signIn = store->signIn(QStringLiteral("a@example.com"), QStringLiteral("password"));
    // Starting a sign-in clears the restoring flag at once, before the held request is answered.
    EXPECT_FALSE(store->isRestoringSession());
    transport->release();
    // The restore then ends without error, and the session afterwards is the identity one from the
    // sign-in.
    TestSupport::run(std::move(restore));
    TestSupport::run(std::move(signIn));
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->kind, VarozeVoravad::Kind::identity);
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isRestoringSession());
}

TEST_F(CloudSession, RefreshWritesStateAndCacheAndActivationReadsTheCache)
{
    signInByEmail();
    transport->on("GET", "/v1/state", 200, kStateJson);
    QSignalSpy changes(store.get(), &RIRavedStore::stateChanged);
    // The first refresh with new content emits stateChanged once. The second brings equal state
    // and must not emit again.
    TestSupport::run(store->refresh());
    ASSERT_EQ(store->state().schedules.size(), 1);
    EXPECT_EQ(changes.count(), 1);
    TestSupport::run(store->refresh());
    EXPECT_EQ(changes.count(), 1);  // the same state notifies nobody

    const QString path = *store->cachePath();
    // The cache sits in a folder named after the workspace under app/users in the cache directory,
    // and holds exactly the encoded current state.
    EXPECT_EQ(path, dir.filePath(QStringLiteral("app/users/") + QString::fromLatin1(kWorkspace) + QStringLiteral("/ai-cloud-cache.json")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encodeJson(store->state()));
    // stat is used because the check needs the POSIX permission bits. Masking with 0777 drops the
    // file-type bits: owner read/write for the file, owner-only access for the folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A later activation of the same account shows the cached state before any refresh.
    const RIRavedState cached = store->state();
    // Sign-out clears the in-memory state, but the cache file stays on disk for the same
    // workspace.
    TestSupport::run(store->disconnect());
    EXPECT_EQ(store->state(), RIRavedState{});
    signInByEmail();
    // Signing in to the same workspace again shows the cached state at activation, with no
    // /v1/state request.
    EXPECT_EQ(store->state(), cached);
}

TEST_F(CloudSession, ActivationReadsOnlyARegularCacheFileAndRemovesWhatKilledWritesLeft)
{
    // The cache path is built by hand so files can be placed there before any sign-in.
    const QString folder = dir.filePath(QStringLiteral("app/users/") + QString::fromLatin1(kWorkspace));
    const QString path = folder + QStringLiteral("/ai-cloud-cache.json");
    {
        // Not waited for, whatever a writer at its other end would send.
        const FileFaults::FifoWithWriter writer(path, kStateJson);
        ASSERT_TRUE(writer.isValid());
        // A FIFO at the cache path is not a regular file. Activation skips it instead of blocking
        // on it, so the state stays empty and the FIFO remains.
        signInByEmail();
        EXPECT_EQ(store->state(), RIRavedState{});
        EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        TestSupport::run(store->disconnect());
    }
    // The FIFO is removed and replaced by a regular file holding kStateJson, plus a stray file
    // carrying an extra suffix.
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kStateJson);
    file.close();
    QFile leftover(path + QStringLiteral(".x9Y8z7"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    signInByEmail();
    EXPECT_EQ(store->state().schedules.size(), 1);
    // Activation reads the regular cache and deletes the suffixed leftover. QDir::Hidden makes
    // sure dot-files would be listed too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ai-cloud-cache.json")});
}

TEST_F(CloudSession, RefreshFailuresLeaveStateAndSession)
{
    signInByEmail();
    transport->on("GET", "/v1/state", 200, kStateJson);
    TestSupport::run(store->refresh());
    const RIRavedState before = store->state();

    // A server error, a schedule missing required fields, and an empty 200 body. Each must leave
    // the state, session and refreshing flag alone and set an error.
    const std::pair<int, const char *> failures[] = {
        {500, R"({"error":"メンテナンス中です"})"},
        {200, R"({"schedules":[{"id":"x"}],"runs":[]})"},
        {200, ""},
    };
    for (const auto &[status, body] : failures) {
        SCOPED_TRACE(body);
        transport->on("GET", "/v1/state", status, body);
        TestSupport::run(store->refresh());
        EXPECT_EQ(store->state(), before);
        EXPECT_TRUE(store->session());
        EXPECT_TRUE(store->errorMessage());
        EXPECT_FALSE(store->isRefreshing());
    }
    // The loop runs in order, so the last message is the one for the empty body: the
    // malformed-data sentence.
    EXPECT_EQ(store->errorMessage(), QStringLiteral("データの形式が正しくないため、読み込めませんでした。"));
}

TEST_F(CloudSession, ConcurrentRefreshesMakeOneRequestAndStaleResultsAreDropped)
{
    signInByEmail();
    transport->on("GET", "/v1/state", 200, kStateJson);
    transport->hold(QStringLiteral("/v1/state"));
    // Both refreshes start while /v1/state is held. The second finishes without sending a request
    // of its own, leaving one request in the log.
    auto first = store->refresh();
    auto second = store->refresh();
    EXPECT_TRUE(store->isRefreshing());
    TestSupport::run(std::move(second));
    EXPECT_EQ(transport->count(QStringLiteral("/v1/state")), 1);

    // The sign-out happens while the first refresh still waits. Its reply, once released, is
    // dropped: the state stays empty, no error is set and the flag clears.
    TestSupport::run(store->disconnect());
    transport->release();
    TestSupport::run(std::move(first));
    EXPECT_EQ(store->state(), RIRavedState{});
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isRefreshing());
}

TEST_F(CloudSession, UnwritableCacheKeepsTheNewStateAndReportsTheWrite)
{
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A store built with its own dependencies, so its cache directory can sit below a regular
    // file, where creating folders must fail.
    RIRavedStore::Dependencies deps;
    deps.transport = transport;
    deps.secrets = secrets;
    deps.defaults = defaults;
    deps.cacheDirectory = dir.filePath(QStringLiteral("blocker/app"));  // parent is a file: ENOTDIR
    store = std::make_unique<RIRavedStore>(std::move(deps));
    signInByEmail();
    transport->on("GET", "/v1/state", 200, kStateJson);
    TestSupport::run(store->refresh());
    // The fetched state is applied even though writing the cache failed. The write failure is
    // reported by the cache file's name.
    EXPECT_EQ(store->state().schedules.size(), 1);
    EXPECT_EQ(store->errorMessage(), QStringLiteral("ファイル“ai-cloud-cache.json”を保存できませんでした。"));
}

} // namespace
