// The meeting document sync as the shell runs it: two programs of one user, each with its own
// application folder, against the loopback fake cloud; the periodic pass, the sign-out hook and
// the meeting data bar of the cloud settings.
#include "FakeCloudServer.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "App/SorvelApp.h"
#include "App/SorvelMainWindow.h"
#include "App/VevuraDezozerod.h"
#include "Models/MeetingRecord.h"
#include "Platform/FileStamps.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Stores/MeetingController.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/SceneState.h"
#include "Support/AsyncSleep.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"
#include "Views/Settings/MeetingCloudSyncSettingsModel.h"
#include "Views/Settings/MeetingCloudSyncSettingsView.h"
#include "Views/Settings/RIRavedSettingsView.h"
#include "Views/Settings/WorkspaceSettingsView.h"
#include "Views/Shell/ContentView.h"
#include "Views/Shell/SorvelWindowRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString kEmail = QStringLiteral("a@example.com");
const QString kPassword = QStringLiteral("password1");

// One running program of the user: its own application folder, defaults and keychain.
struct Program {
    QTemporaryDir dir;
    std::unique_ptr<SorvelApp> app;
    int terminations = 0;

    QString root() const { return dir.filePath(QStringLiteral("jp.sorvel.app")); }
    VevuraDezozerod *workspace() const { return app->currentWorkspace(); }
    QString meetingsFolder() const { return QDir(workspace()->folder()).filePath(QStringLiteral("meetings")); }
    QString notePath(const QUuid &id) const
    {
        return QDir(meetingsFolder()).filePath(UuidText::upper(id) + QStringLiteral(".json"));
    }
};

class ShellDocumentSync : public ::testing::Test {
protected:
    void SetUp() override { ServiceHosts::setCurrent(cloud.hosts()); }
    void TearDown() override { ServiceHosts::reset(); }

    void addUser(const QStringList &capabilities)
    {
        cloud.addUser(kEmail, kPassword, QStringLiteral("user-1"), capabilities);
    }

    // Starts a program and signs it in; fast periodic passes unless a real pause is asked for.
    void start(Program &program, bool realSleep = false)
    {
        SorvelApp::Options options;
        options.cloud.secrets = std::make_shared<InMemorySecretStore>();
        options.cloud.defaults
            = std::make_shared<QSettings>(program.dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        options.applicationFolder = program.root();
        options.showsTrayIcon = false;
        if (!realSleep)
            options.sleep = [](std::chrono::milliseconds, std::stop_token stop) { return sleepFor(20ms, stop); };
        options.terminate = [&program] { ++program.terminations; };
        program.app = std::make_unique<SorvelApp>(std::move(options));
        program.app->start();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return program.app->hasStarted(); }));
        signIn(program);
    }

    static void signIn(Program &program)
    {
        TestSupport::run(program.app->riRaved().signIn(kEmail, kPassword));
        ASSERT_TRUE(TestSupport::spinUntil([&] { return program.workspace() != nullptr; }));
    }

    static void finish(Program &program)
    {
        const int before = program.terminations;
        program.app->requestQuit();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return program.terminations > before; }));
        program.app.reset();
    }

    qsizetype documentRequests(const QByteArray &method)
    {
        qsizetype count = 0;
        for (const FakeHttpServer::Request &request : cloud.http().requests())
            count += request.method == method && request.path.startsWith(QStringLiteral("/v1/documents/"));
        return count;
    }

    static MeetingGuide guide(int n, const QString &name) { return MeetingFixtures::guide(n, name); }

    static std::optional<MeetingGuide> guideNamed(const VevuraDezozerod &workspace, const QUuid &id)
    {
        for (const MeetingGuide &guide : workspace.guides().guides())
            if (guide.id == id)
                return guide;
        return std::nullopt;
    }

    // The meeting data bar of the cloud settings pane, after opening that pane.
    static MeetingCloudSyncSettingsView *dataBar(Program &program)
    {
        program.workspace()->sceneState().selectNavigation(NavigationItem::settings);
        program.workspace()->sceneState().setSettingsSection(SettingsSection::riRaved);
        auto *root = qobject_cast<SorvelWindowRoot *>(program.app->mainWindow()->page());
        if (!root)
            return nullptr;
        return root->findChild<MeetingCloudSyncSettingsView *>();
    }

    FakeCloudServer cloud;
};

} // namespace

TEST_F(ShellDocumentSync, TwoProgramsOfOneUserConvergeThroughThePeriodicPass)
{
    addUser({QStringLiteral("documents")});
    Program a;
    Program b;
    start(a);
    start(b);
    ASSERT_NE(a.workspace()->folder(), b.workspace()->folder());

    // A guide written on one computer and a note saved there reach the other one, and the other
    // one's guide library shows the guide without a restart.
    const MeetingGuide written = guide(1, QStringLiteral("顧客ヒアリング"));
    ASSERT_TRUE(a.workspace()->guides().save(written));
    MeetingRecord record = MeetingFixtures::record(false);
    MeetingRepository(a.meetingsFolder()).save(record);
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return guideNamed(*b.workspace(), written.id).has_value() && QFileInfo::exists(b.notePath(record.id));
    }, 10s));
    EXPECT_EQ(MeetingRepository(b.meetingsFolder()).load(), QList<MeetingRecord>{record});

    // An edit on the second computer comes back to the first.
    const MeetingGuide renamed = guide(1, QStringLiteral("顧客ヒアリング（改）"));
    ASSERT_TRUE(b.workspace()->guides().save(renamed));
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        const std::optional<MeetingGuide> seen = guideNamed(*a.workspace(), renamed.id);
        return seen && seen->name == renamed.name;
    }, 10s));

    // Settled: both engines wait for nothing and hold no conflict.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return a.workspace()->documentSync().pendingCount() == 0 && b.workspace()->documentSync().pendingCount() == 0;
    }, 10s));
    EXPECT_TRUE(a.workspace()->documentSync().conflicts().isEmpty());
    EXPECT_TRUE(b.workspace()->documentSync().conflicts().isEmpty());
    EXPECT_FALSE(a.workspace()->documentSync().errorMessage());
    finish(a);
    finish(b);
}

TEST_F(ShellDocumentSync, ANoteChangedOnTheOtherComputerReplacesOnlyItselfInTheMeetingList)
{
    addUser({QStringLiteral("documents")});
    Program a;
    Program b;
    start(a);
    start(b);
    MeetingRecord changed = MeetingFixtures::record(false);
    MeetingRecord other = MeetingFixtures::record(false);
    other.id = MeetingFixtures::uuid(5);
    other.title = QStringLiteral("別の会議");
    other.start = Date(699000000);
    other.notes = QStringLiteral("そのまま");
    MeetingRepository(a.meetingsFolder()).save(changed);
    MeetingRepository(a.meetingsFolder()).save(other);
    MeetingController &meetings = b.workspace()->meetings();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return meetings.records().size() == 2; }, 10s));
    const QChar *untouched = meetings.record(other.id)->notes.constData();

    // Edited on the first computer: the second one takes that note over and reads no other.
    changed.notes = QStringLiteral("追記しました");
    MeetingRepository(a.meetingsFolder()).save(changed);
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        const MeetingRecord *shown = meetings.record(changed.id);
        return shown && shown->notes == changed.notes;
    }, 10s));
    EXPECT_EQ(meetings.records(), (QList<MeetingRecord>{changed, other}));
    EXPECT_EQ(meetings.record(other.id)->notes.constData(), untouched) << "the other note was read again";
    finish(a);
    finish(b);
}

namespace {

// The flush of the program, with a given number of refusals once the notes are saved: as when a
// recording starts or another note's save fails just then.
QCoro::Task<bool> saveNotes(QPointer<MeetingController> meetings, std::shared_ptr<std::atomic_int> refusals)
{
    if (meetings)
        co_await meetings->historyLoading();
    if (!meetings || !meetings->historyLoaded())
        co_return false;
    const bool saved = co_await meetings->save();
    if (*refusals > 0) {
        --*refusals;
        co_return false;
    }
    co_return saved;
}

struct EditedDuringIntake {
    const char *name;
    // The flush that follows the cloud copy's write is refused.
    bool refused;
};

class ShellDocumentSyncIntake : public ShellDocumentSync, public ::testing::WithParamInterface<EditedDuringIntake> {
};

} // namespace

// The user edits a note while the sync takes that note's newer cloud copy: the edit is saved at
// the worst moment, after the file was compared and before the cloud copy is written. The edit
// stays, in the file and on the screen, also for the next edit, and the cloud copy waits as a
// conflict, whether the flush after the write goes through or not.
TEST_P(ShellDocumentSyncIntake, ANoteEditedWhileItsCloudCopyIsTakenKeepsTheEditAndTheCloudCopyIsAConflict)
{
    addUser({QStringLiteral("documents")});
    Program a;
    Program b;
    start(a);
    start(b);
    MeetingRecord record = MeetingFixtures::record(false);
    MeetingRepository(a.meetingsFolder()).save(record);
    MeetingController &meetings = b.workspace()->meetings();
    MeetingCloudSync &sync = b.workspace()->documentSync();
    const QString key = MeetingCloudSync::key(MeetingDocumentKind::meetings, record.id);
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return meetings.record(record.id) && sync.entries().value(key).acknowledgedHash.has_value();
    }, 10s));

    const auto refusals = std::make_shared<std::atomic_int>(0);
    sync.setFlushLocal([meetings = QPointer<MeetingController>(&meetings), refusals] {
        return saveNotes(meetings, refusals);
    });
    const QString typed = QStringLiteral("この端末で書き足したメモ");
    const QString path = b.notePath(record.id);
    std::atomic_bool edited = false;
    sync.setNoteIntakeProbe([&](const QUuid &id) {
        if (id != record.id || edited.exchange(true))
            return;
        if (GetParam().refused)
            *refusals = 1;
        const std::optional<FileStamp> before = FileStamps::of(path);
        // The edit and its save, on the UI thread; this thread waits until the save has either
        // written the file or waits for the note.
        QMetaObject::invokeMethod(&meetings, [&meetings, &record, typed] {
            meetings.updateNotes(typed, record.id);
            QCoro::connect(meetings.save(), &meetings, [](bool) { });
        }, Qt::QueuedConnection);
        while (FileStamps::of(path) == before && MeetingRepository::NoteLock::waiting(id) == 0)
            std::this_thread::yield();
    });

    record.notes = QStringLiteral("別の端末での追記");
    MeetingRepository(a.meetingsFolder()).save(record);
    // The pass that took the cloud copy ends.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return edited && !sync.isSyncing(); }, 10s));
    EXPECT_EQ(refusals->load(), 0);

    EXPECT_EQ(MeetingRepository(b.meetingsFolder()).load().value(0).notes, typed) << "the file lost the edit";
    ASSERT_TRUE(meetings.record(record.id));
    EXPECT_EQ(meetings.record(record.id)->notes, typed) << "the screen lost the edit";
    const std::optional<MeetingCloudDocument> conflict = sync.entries().value(key).conflict;
    ASSERT_TRUE(conflict && conflict->body) << "no conflict was kept";
    EXPECT_EQ(MeetingRepository::decode(encodeJson(*conflict->body)).notes, record.notes)
        << "the cloud copy is kept for the user";

    // The next edit goes on from what the user sees.
    meetings.updateNotes(meetings.record(record.id)->notes + QStringLiteral("。"), record.id);
    ASSERT_TRUE(TestSupport::run(meetings.save()));
    EXPECT_EQ(MeetingRepository(b.meetingsFolder()).load().value(0).notes, typed + QStringLiteral("。"));
    finish(a);
    finish(b);
}

const EditedDuringIntake kEditedDuringIntake[] = {
    {"flushedAfterTheWrite", false},
    {"flushRefusedAfterTheWrite", true},
};
INSTANTIATE_TEST_SUITE_P(Flushes, ShellDocumentSyncIntake, ::testing::ValuesIn(kEditedDuringIntake),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellDocumentSync, WithoutTheDocumentsCapabilityNothingIsAskedAndTheBarSaysSo)
{
    addUser({});
    Program a;
    start(a);
    ASSERT_TRUE(a.workspace()->guides().save(guide(1, QStringLiteral("定例"))));
    // Several periodic rounds pass (the cloud state refresh runs on the same pause).
    const qsizetype stateRequests = cloud.http().requests("GET", QStringLiteral("/v1/state")).size();
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return cloud.http().requests("GET", QStringLiteral("/v1/state")).size() >= stateRequests + 3;
    }));
    EXPECT_EQ(documentRequests("GET") + documentRequests("PUT") + documentRequests("DELETE"), 0);

    MeetingCloudSyncSettingsView *bar = dataBar(a);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->parentWidget()->findChild<RIRavedSettingsView *>()) << "the bar sits under the cloud pane";
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("syncSummaryLabel"))->text(),
              QStringLiteral("このサーバーは会議データの同期に未対応です"));
    EXPECT_FALSE(bar->model()->canSync());
    finish(a);
}

TEST_F(ShellDocumentSync, TheBarCountsWhatWaitsAndTheOtherPanesHaveNoBar)
{
    addUser({QStringLiteral("documents")});
    Program a;
    start(a, true);
    // The workspace hands its sync to the meeting controller, where the settings find it.
    EXPECT_EQ(a.workspace()->meetings().documentSync(), &a.workspace()->documentSync());
    // The first pass runs at once; the next one only after 15 s.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return documentRequests("GET") >= 2 && !a.workspace()->documentSync().isSyncing();
    }));
    ASSERT_TRUE(a.workspace()->guides().save(guide(1, QStringLiteral("定例"))));
    TestSupport::run(a.workspace()->documentSync().enqueueLocalChanges());

    // The library file holds the two built-in guides beside the new one.
    ASSERT_EQ(a.workspace()->documentSync().pendingCount(), 3);

    MeetingCloudSyncSettingsView *bar = dataBar(a);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("syncSummaryLabel"))->text(), QStringLiteral("送信待ち 3件・競合 0件"));

    a.workspace()->sceneState().setSettingsSection(SettingsSection::tags);
    auto *settings = a.app->mainWindow()->page()->findChild<WorkspaceSettingsView *>();
    ASSERT_TRUE(settings);
    QWidget *pane = settings->paneFrame()->layout()->itemAt(0)->widget();
    EXPECT_FALSE(pane->findChild<MeetingCloudSyncSettingsView *>());
    finish(a);
}

TEST_F(ShellDocumentSync, SignOutStopsTheSyncQueuesTheLastChangesAndTheNextSignInSendsThem)
{
    addUser({QStringLiteral("documents")});
    Program a;
    start(a, true);
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return documentRequests("GET") >= 2 && !a.workspace()->documentSync().isSyncing();
    }));
    const QString folder = a.workspace()->folder();
    const MeetingGuide late = guide(2, QStringLiteral("退出前のガイド"));
    ASSERT_TRUE(a.workspace()->guides().save(late));

    TestSupport::run(a.app->riRaved().disconnect());
    EXPECT_FALSE(a.workspace());
    EXPECT_EQ(documentRequests("PUT"), 0) << "nothing is sent after the hook stopped the sync";
    QFile state(QDir(folder).filePath(QStringLiteral("document-sync.json")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_TRUE(state.readAll().contains(UuidText::upper(late.id).toUtf8())) << "the change waits in the state file";

    // Signed in again on the same folder: the first pass sends what waited.
    signIn(a);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return cloud.document(QStringLiteral("guides"), UuidText::upper(late.id)).has_value(); }));
    finish(a);
}

TEST_F(ShellDocumentSync, AFailedQueueingKeepsTheSessionAndTheSyncRunning)
{
    addUser({QStringLiteral("documents")});
    Program a;
    start(a, true);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !a.workspace()->documentSync().isSyncing() && documentRequests("GET") >= 2; }));
    // A guide library that cannot be read: the last changes cannot be queued.
    QFile guides(QDir(a.workspace()->folder()).filePath(QStringLiteral("meeting-guides.json")));
    ASSERT_TRUE(QDir().mkpath(a.workspace()->folder()));
    ASSERT_TRUE(guides.open(QIODevice::WriteOnly));
    guides.write("not json");
    guides.close();

    EXPECT_ANY_THROW(TestSupport::run(a.app->riRaved().disconnect()));
    ASSERT_TRUE(a.workspace());
    EXPECT_FALSE(a.workspace()->documentSync().isStopped()) << "the sync runs again";
    finish(a);
}

TEST_F(ShellDocumentSync, AnUnreadableStateFileDoesNotHoldUpTheSignOut)
{
    addUser({QStringLiteral("documents")});
    Program a;
    start(a, true);
    const QString statePath = QDir(a.workspace()->folder()).filePath(QStringLiteral("document-sync.json"));
    finish(a);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(statePath).path()));
    QFile state(statePath);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
    state.write("{\"meetings/x\":1}");
    state.close();

    start(a, true);
    EXPECT_FALSE(a.workspace()->documentSync().loaded());
    TestSupport::run(a.app->riRaved().disconnect());
    EXPECT_FALSE(a.workspace());
    QFile reread(statePath);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_EQ(reread.readAll(), QByteArray("{\"meetings/x\":1}")) << "the unreadable file is left as it was";
    finish(a);
}
