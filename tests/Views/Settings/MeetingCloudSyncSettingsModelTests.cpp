// The meeting data pane's state and actions over a real engine and the loopback fake cloud.
#include "LoopbackCloud.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/UuidText.h"
#include "Views/Settings/MeetingCloudSyncSettingsModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using MeetingFixtures::uuid;

namespace {

// Fixture that points one sync engine and the pane model at a signed-in account's workspace inside
// the loopback cloud's folder. Each test signs in first and then calls build, because build reads
// the workspace ID from the client's session.
class SyncPaneModelTest : public ::testing::Test {
protected:
    void build()
    {
        // The workspace is app/users/<workspace ID> under the fake cloud's folder. Dereferencing
        // workspaceID relies on a session existing, so build must come after signInAsUser or
        // signInAsOwner.
        workspace = QDir(cloud.folder()).filePath(QStringLiteral("app/users/") + *cloud.client().workspaceID());
        sync = std::make_unique<MeetingCloudSync>(workspace, cloud.client());
        // The folder-opening callback only records each URL in opened, so openFolder can be
        // checked without starting any outside program.
        model = std::make_unique<MeetingCloudSyncSettingsModel>(*sync, &cloud.client(),
                                                                [this](const QUrl &url) { opened.append(url); });
    }

    // The application folder is the "app" parent of users/. The tests place meetings and
    // meeting-guides.json there for count and importLegacy to read.
    QString applicationFolder() const { return QDir(cloud.folder()).filePath(QStringLiteral("app")); }

    void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Parent folders are created first so a path deep inside a fresh workspace can be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    LoopbackCloud cloud{QStringList{QStringLiteral("managed-openai")}};
    QString workspace;
    std::unique_ptr<MeetingCloudSync> sync;
    std::unique_ptr<MeetingCloudSyncSettingsModel> model;
    QList<QUrl> opened;
};

// Gives the fixture meeting the id uuid(n), so distinct n values give meetings the repository
// keeps apart; two saves load back as two meetings.
MeetingRecord note(int n)
{
    MeetingRecord record = MeetingFixtures::record(false);
    record.id = uuid(n);
    return record;
}

} // namespace

TEST_F(SyncPaneModelTest, AServerWithoutDocumentsDisablesTheSyncButNotTheImport)
{
    // A plain user session reaches a server that the engine reports cannot sync meeting data.
    // Syncing is off, but the import still works.
    cloud.signInAsUser();
    build();
    EXPECT_FALSE(model->enabled());
    EXPECT_EQ(model->summary(), QStringLiteral("このサーバーは会議データの同期に未対応です"));
    EXPECT_FALSE(model->canSync());
    EXPECT_EQ(model->account(), QStringLiteral("user@example.com"));
    EXPECT_EQ(model->applicationFolder(), applicationFolder());

    // Two meetings and one guide go into the application folder, which is why the import question
    // below reads 2 meetings and 1 guide.
    MeetingRepository(QDir(applicationFolder()).filePath(QStringLiteral("meetings"))).save(note(1));
    MeetingRepository(QDir(applicationFolder()).filePath(QStringLiteral("meetings"))).save(note(2));
    writeFile(QDir(applicationFolder()).filePath(QStringLiteral("meeting-guides.json")),
              MeetingGuideLibrary::encode({MeetingFixtures::guide(1)}));
    EXPECT_TRUE(TestSupport::run(model->count()));
    EXPECT_EQ(model->importQuestion(), QStringLiteral("user@example.com に会議 2件・ガイド 1件を取り込みますか？"));
    // importLegacy runs asynchronously, so the test spins until busy clears before checking
    // failure and the copied files.
    model->importLegacy();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !model->busy(); }));
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(MeetingRepository(QDir(workspace).filePath(QStringLiteral("meetings"))).load().size(), 2);
    EXPECT_EQ(model->summary(), QStringLiteral("このサーバーは会議データの同期に未対応です"));
    // The pending count of 3 matches the two imported meetings plus the one guide. They stay
    // queued even though this server cannot sync them, and the summary keeps its unsupported
    // sentence.
    EXPECT_EQ(sync->pendingCount(), 3);
}

TEST_F(SyncPaneModelTest, TheSummaryAndTheSyncButtonFollowTheEngine)
{
    cloud.signInAsOwner();
    build();
    EXPECT_TRUE(model->enabled());
    // The owner session has no e-mail: the user id stands for the account.
    EXPECT_EQ(model->account(), QStringLiteral("owner"));
    EXPECT_EQ(model->summary(), QStringLiteral("送信待ち 0件・競合 0件"));

    // Notes saved straight into the workspace are not counted until enqueueLocalChanges scans
    // them; after that the summary reads 3 pending.
    for (int n = 1; n <= 3; ++n)
        MeetingRepository(QDir(workspace).filePath(QStringLiteral("meetings"))).save(note(n));
    TestSupport::run(sync->enqueueLocalChanges());
    EXPECT_EQ(model->summary(), QStringLiteral("送信待ち 3件・競合 0件"));

    QList<QString> titles;
    // Recording syncTitle on every changed signal captures the short-lived "同期中…" title, which is
    // gone again once the pass ends.
    QObject::connect(model.get(), &MeetingCloudSyncSettingsModel::changed, model.get(),
            [&] { titles.append(model->syncTitle()); });
    model->syncNow();
    // syncNow sets busy before any event-loop turn, so canSync is already false on the next line.
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->canSync());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !model->isSyncing(); }));
    EXPECT_TRUE(titles.contains(QStringLiteral("同期中…")));
    EXPECT_EQ(model->syncTitle(), QStringLiteral("今すぐ同期"));
    EXPECT_EQ(model->summary(), QStringLiteral("送信待ち 0件・競合 0件"));

    // A capture that is not idle on its own makes the model busy and blocks syncing; setting it
    // idle again re-enables the button.
    model->setCaptureIdle(false);
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->canSync());
    model->setCaptureIdle(true);
    EXPECT_TRUE(model->canSync());

    model->openFolder();
    // openFolder opens the workspace folder as a file URL, not the application folder.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(workspace)});
}

TEST_F(SyncPaneModelTest, ConflictRowsNameTheirKindAndFailuresShowTheirSentence)
{
    cloud.signInAsOwner();
    const QString id = QStringLiteral("0A000000-0000-4000-8000-000000000001");
    const QString guide = QStringLiteral("FF000000-0000-4000-8000-000000000002");
    workspace = QDir(cloud.folder()).filePath(QStringLiteral("app/users/") + *cloud.client().workspaceID());
    // Each entry carries a conflict with revision 2 and deleted true against the entry's own
    // revision 1 and deleted false. The literal "ID" is replaced per entry with that entry's UUID.
    const QByteArray conflict = R"(,"conflict":{"id":"ID","revision":2,"deleted":true,"updatedAt":1})";
    // Builds one JSON member keyed "<kind>/<uuid>". For example, entry("guides", guide) gives
    // "guides/FF000000-…0002":{"kind":"guides","documentID":"FF000000-…0002","revision":1,…}.
    const auto entry = [&](const char *kind, const QString &uuid) {
        return "\"" + QByteArray(kind) + "/" + uuid.toUtf8() + "\":{\"kind\":\"" + kind + "\",\"documentID\":\""
             + uuid.toUtf8() + "\",\"revision\":1,\"deleted\":false" + QByteArray(conflict).replace("ID", uuid.toUtf8())
             + "}";
    };
    // The state file is written before build, and the conflicts are checked right after build, so
    // the engine already holds them when it is constructed.
    writeFile(QDir(workspace).filePath(QStringLiteral("document-sync.json")),
              "{" + entry("meetings", id) + "," + entry("guides", guide) + "}");
    build();
    // The expected order puts the guide row first, even though the file lists the meeting entry
    // first. Each row's label is the kind's Japanese word followed by the UUID.
    EXPECT_EQ(model->conflicts(),
              (QList<MeetingCloudSyncSettingsModel::ConflictRow>{{QStringLiteral("guides/") + guide, QStringLiteral("ガイド ") + guide},
                                                                 {QStringLiteral("meetings/") + id, QStringLiteral("会議 ") + id}}));
    EXPECT_EQ(model->summary(), QStringLiteral("送信待ち 0件・競合 2件"));

    // A failed count keeps its sentence over a later successful count, until a resolution works.
    writeFile(QDir(applicationFolder()).filePath(QStringLiteral("meeting-guides.json")), "{");
    // A guide file containing only "{" cannot be parsed, so counting fails and sets the pane's
    // count-failed sentence.
    EXPECT_FALSE(TestSupport::run(model->count()));
    EXPECT_EQ(model->failure(), MeetingCloudSyncSettingsModel::countFailedText());
    QFile::remove(QDir(applicationFolder()).filePath(QStringLiteral("meeting-guides.json")));
    EXPECT_TRUE(TestSupport::run(model->count()));
    // Counts are (0, 0) because the application folder now holds neither meetings nor a guide
    // file.
    EXPECT_EQ(model->counts(), qMakePair(0, 0));
    EXPECT_EQ(model->failure(), MeetingCloudSyncSettingsModel::countFailedText());

    // Resolving the meeting conflict clears the kept failure sentence and leaves only the guide
    // conflict.
    model->resolve(QStringLiteral("meetings/") + id, false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !model->busy(); }));
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(model->conflicts().size(), 1);

    // A resolution that cannot be saved shows the pane's sentence instead of the engine's text.
    QFile::remove(QDir(workspace).filePath(QStringLiteral("meeting-guides.json")));
    // A directory standing at the guide file's path makes writing that file fail, so the guide
    // resolution below cannot be saved.
    QDir().mkpath(QDir(workspace).filePath(QStringLiteral("meeting-guides.json")));
    model->resolve(QStringLiteral("guides/") + guide, false);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->failure(), MeetingCloudSyncSettingsModel::resolveFailedText());
    // The failed resolution leaves its conflict in the list.
    EXPECT_EQ(model->conflicts().size(), 1);
}
