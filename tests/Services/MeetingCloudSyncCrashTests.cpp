// A program killed while it takes cloud copies over leaves whole files, and after a restart never
// sends an older copy over the cloud's newer one.
#include "DocumentSyncFixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <random>

#include <signal.h>

using namespace DocumentSync;
using MeetingFixtures::uuid;

namespace {

QString version(int n)
{
    return QStringLiteral("版 %1").arg(n);
}

// Large enough that reading, hashing and writing a note takes a good part of every pass.
MeetingRecord bigNote(int n)
{
    MeetingRecord record = note(1, version(n));
    record.notes = QStringLiteral("長い議事メモ。").repeated(40000);
    return record;
}

} // namespace

TEST(MeetingCloudSyncCrash, AKillWhileApplyingLeavesWholeFilesAndTheCloudsNewestCopy)
{
    FakeCloudServer server;
    server.setOwnerKey(QString::fromLatin1(kOwnerKey));
    ServiceHosts::setCurrent(server.hosts());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("app"));
    const QString workspace = QDir(folder).filePath(
        QStringLiteral("users/") + RIRavedStore::workspaceID(server.endpoint(), QStringLiteral("owner")));
    const QString notePath = QDir(workspace).filePath(QStringLiteral("meetings/") + UuidText::upper(uuid(1)) + ".json");
    const QString guidesPath = QDir(workspace).filePath(QStringLiteral("meeting-guides.json"));

    // The cloud's note and guide move on each time the child fetches them.
    int cloudVersion = 1;
    const auto publish = [&] {
        FakeCloudServer::Document note;
        note.id = UuidText::upper(uuid(1));
        note.revision = cloudVersion;
        note.updatedAt = cloudVersion;
        note.body = MeetingRepository::encode(bigNote(cloudVersion));
        server.putDocument(QStringLiteral("meetings"), note);
        const MeetingGuide guide = MeetingFixtures::guide(1, version(cloudVersion));
        FakeCloudServer::Document guideDocument;
        guideDocument.id = UuidText::upper(guide.id);
        guideDocument.revision = cloudVersion;
        guideDocument.updatedAt = cloudVersion;
        guideDocument.body = encodeJson(guide);
        server.putDocument(QStringLiteral("guides"), guideDocument);
    };
    publish();
    bool moving = true;
    QObject::connect(&server.http(), &FakeHttpServer::requestReceived, &server.http(),
                     [&](const FakeHttpServer::Request &request) {
                         if (moving && request.method == "GET" && request.path == DocumentSync::notePath(1)) {
                             ++cloudVersion;
                             publish();
                         }
                     });

    // The restarted program: an engine of another computer's client on the same folder.
    Machine restarted(server);
    std::mt19937 random(29);
    int conflicts = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        moving = true;
        QProcess child;
        child.start(QStringLiteral(SORVEL_SYNC_CRASH_APPLIER), {folder, server.endpoint(), QString::fromLatin1(kOwnerKey)});
        ASSERT_TRUE(child.waitForStarted(10'000));
        QByteArray output;
        ASSERT_TRUE(TestSupport::spinUntil([&] {
            output += child.readAllStandardOutput();
            return output.contains("pass 1") || child.state() == QProcess::NotRunning;
        }, std::chrono::seconds(30)));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        const int delay = 5 + static_cast<int>(random() % 150);
        TestSupport::spinUntil([] { return false; }, std::chrono::milliseconds(delay));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10'000));
        moving = false;

        // Whole files of one version or another.
        const MeetingRecord onDisk = decodeJson<MeetingRecord>(readBytes(notePath), DateEncoding::secondsSince2001);
        EXPECT_TRUE(onDisk.title.startsWith(QStringLiteral("版 ")));
        EXPECT_EQ(onDisk.notes, bigNote(1).notes);
        const QList<MeetingGuide> guides = MeetingGuideLibrary::decode(readBytes(guidesPath));
        ASSERT_EQ(guides.size(), 1);

        // After the restart the cloud's newest copies stand: taken here, or kept as a conflict
        // when the state file had not caught up with a file written just before the kill.
        const auto newest = server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)));
        MeetingCloudSync sync(workspace, restarted.client->workspaceID(), restarted.client->connectionID(),
                              MeetingCloudSync::Operations::of(*restarted.client));
        ASSERT_TRUE(sync.loaded());
        TestSupport::run(sync.sync());
        EXPECT_FALSE(sync.errorMessage());
        EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->revision, newest->revision);
        EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->body, newest->body);
        if (sync.conflicts().isEmpty()) {
            EXPECT_EQ(decodeJson<MeetingRecord>(readBytes(notePath), DateEncoding::secondsSince2001).title,
                      version(cloudVersion));
        }
        conflicts += static_cast<int>(sync.conflicts().size());
        for (const MeetingCloudSync::Entry &entry : sync.conflicts())
            TestSupport::run(sync.resolve(entry.id(), false));
    }
    RecordProperty("conflictsAfterRestarts", conflicts);
    ServiceHosts::reset();
}

TEST_F(DocumentSyncTest, AStateFileOlderThanTheFilesItDescribesNeverOverwritesTheCloud)
{
    // What a kill between writing a taken note and writing the state file leaves behind.
    for (const bool cloudMovedOn : {false, true}) {
        SCOPED_TRACE(cloudMovedOn ? "cloud_moved_on" : "cloud_unchanged");
        const int n = cloudMovedOn ? 2 : 1;
        a = std::make_unique<Machine>(server);
        b = std::make_unique<Machine>(server);
        a->save(note(n, version(1)));
        a->runSync();
        b->runSync();
        const QByteArray agreedState = readBytes(b->statePath());
        a->save(note(n, version(2)));
        a->runSync();
        b->runSync();
        ASSERT_EQ(b->noteOf(n)->title, version(2));
        writeBytes(b->statePath(), agreedState);
        if (cloudMovedOn) {
            a->save(note(n, version(3)));
            a->runSync();
        }
        const auto newest = server.document(QStringLiteral("meetings"), UuidText::upper(uuid(n)));

        b->rebuild();
        b->runSync();
        EXPECT_FALSE(b->sync->errorMessage());
        EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(n)))->body, newest->body);
        EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(n)))->revision, newest->revision);
        // The note already held what the cloud had: acknowledged. A newer cloud copy waits for the user.
        EXPECT_EQ(b->sync->conflicts().size(), cloudMovedOn ? 1 : 0);
        EXPECT_EQ(b->sync->pendingCount(), cloudMovedOn ? 1 : 0);
    }
}
