// Cloud copies taken over into the local files, or kept as conflicts; cloud data that cannot be used.
#include "DocumentSyncFixture.h"

using namespace DocumentSync;
using MeetingFixtures::uuid;

namespace {

// The failure text the engine shows after a failed pass, compared literally.
const QString kFailure
    = QStringLiteral("同期できませんでした。端末の変更を保持しています。接続・保存先を確認して再試行してください。");

// Builds a server-side document under the upper-case id text with a fixed updatedAt. A nullopt
// body leaves the document without one.
FakeCloudServer::Document cloudDocument(const QUuid &id, qint64 revision, std::optional<QByteArray> body,
                                        bool deleted = false)
{
    FakeCloudServer::Document document;
    document.id = UuidText::upper(id);
    document.revision = revision;
    document.deleted = deleted;
    document.updatedAt = 1700000000.25;
    document.body = std::move(body);
    return document;
}

// Every file under the folder with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    // Keys are paths relative to the folder, joined with '/', so comparing two maps catches any
    // changed, added or removed file at any depth.
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir()) {
            const auto inner = filesUnder(path);
            for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                files.insert(name + QLatin1Char('/') + it.key(), it.value());
        } else {
            files.insert(name, readBytes(path));
        }
    }
    return files;
}

} // namespace

// A note lying at revision 3 in the cloud is taken. Its entry records revision 3 and the hash of
// the body, with nothing pending or in conflict.
TEST_F(DocumentSyncTest, ANewCloudNoteIsTakenWithTheHashOfItsBody)
{
    const QByteArray body = MeetingRepository::encode(note(4, QStringLiteral("クラウドから")));
    server.putDocument(QStringLiteral("meetings"), cloudDocument(uuid(4), 3, body));
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_EQ(a->noteOf(4)->title, QStringLiteral("クラウドから"));
    const MeetingCloudSync::Entry entry = a->entry(meetingKey(4));
    EXPECT_EQ(entry.revision, 3);
    EXPECT_EQ(entry.acknowledgedHash, MeetingCloudSync::hash(bodyOf(body)));
    EXPECT_FALSE(entry.pending || entry.conflict || entry.deleted);
    EXPECT_EQ(a->applied, 1);
}

// A note saved from memory while a's pass takes the cloud copy over: the cloud copy becomes a
// conflict and the saved note stays, whichever flush of the pass it came with.
struct SavedDuringIntake {
    const char *name;
    // The flush of a's pass that saves the note.
    int flush;
};

class DocumentSyncIntakeTest : public DocumentSyncTest, public ::testing::WithParamInterface<SavedDuringIntake> {
};

// Note 1 is agreed at revision 1, then b's edit makes revision 2. During a's pass a local edit is
// saved on the chosen flush, and the cloud copy is held as a conflict. The entry stays at revision
// 1 with nothing queued and nothing applied.
TEST_P(DocumentSyncIntakeTest, ALocalChangeNotYetQueuedKeepsTheCloudCopyAsAConflict)
{
    a->save(note(1));
    a->runSync();
    b->runSync();
    b->save(note(1, QStringLiteral("Bの変更")));
    b->runSync();

    int flushes = 0;
    // The flush step is replaced by one that counts its calls and saves on the chosen one;
    // returning true lets the pass go on.
    a->sync->setFlushLocal([&]() -> QCoro::Task<bool> {
        if (++flushes == GetParam().flush)
            a->save(note(1, QStringLiteral("Aの未送信")));
        co_return true;
    });
    a->runSync();
    EXPECT_EQ(a->noteOf(1)->title, QStringLiteral("Aの未送信"));
    ASSERT_EQ(a->sync->conflicts().size(), 1);
    const MeetingCloudSync::Entry entry = a->entry(meetingKey(1));
    ASSERT_TRUE(entry.conflict);
    EXPECT_EQ(entry.conflict->revision, 2);
    EXPECT_EQ(entry.revision, 1);
    EXPECT_FALSE(entry.pending);
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_EQ(a->applied, 0);
}

const SavedDuringIntake kSavedDuringIntake[] = {
    // The second flush is the one before the cloud copy is decided on.
    {"savedBeforeTheCloudCopyIsDecidedOn", 2},
    // The third is the one right after the cloud copy was written: a change made in memory on
    // top of the old copy is saved just then.
    {"savedRightAfterTheCloudCopyWasWritten", 3},
};
INSTANTIATE_TEST_SUITE_P(Flushes, DocumentSyncIntakeTest, ::testing::ValuesIn(kSavedDuringIntake),
                         [](const auto &info) { return std::string(info.param.name); });

// b's note 5 reaches the cloud first, and a saves its own note 5 during its second flush with no
// state record for it. The entry is left at revision 0 with no acknowledged hash, and the cloud
// copy becomes a conflict.
TEST_F(DocumentSyncTest, ALocalNoteWithoutARecordAndACloudCopyOfItsIdMakeAConflict)
{
    b->save(note(5, QStringLiteral("B")));
    b->runSync();
    int flushes = 0;
    a->sync->setFlushLocal([&]() -> QCoro::Task<bool> {
        if (++flushes == 2)
            a->save(note(5, QStringLiteral("A")));
        co_return true;
    });
    a->runSync();
    const MeetingCloudSync::Entry entry = a->entry(meetingKey(5));
    EXPECT_EQ(entry.revision, 0);
    EXPECT_FALSE(entry.acknowledgedHash);
    ASSERT_TRUE(entry.conflict);
    EXPECT_EQ(a->noteOf(5)->title, QStringLiteral("A"));
}

TEST_F(DocumentSyncTest, CloudGuidesJoinTheLibraryAtItsEnd)
{
    // No library file yet: the cloud's guide becomes the whole library (no built-in guides).
    server.putDocument(QStringLiteral("guides"),
                       cloudDocument(MeetingFixtures::guide(1).id, 1, encodeJson(MeetingFixtures::guide(1))));
    a->runSync();
    EXPECT_EQ(a->guides(), QList<MeetingGuide>{MeetingFixtures::guide(1)});
    // 0600 is read and write for the owner only.
    EXPECT_EQ(fileMode(a->guidesPath()), 0600);

    // An updated guide moves to the end; the others keep their order.
    a->writeGuides({MeetingFixtures::guide(1), MeetingFixtures::guide(2), MeetingFixtures::guide(3)});
    a->runSync();
    const MeetingGuide renamed = MeetingFixtures::guide(1, QStringLiteral("改名"));
    server.putDocument(QStringLiteral("guides"), cloudDocument(renamed.id, 5, encodeJson(renamed)));
    a->runSync();
    EXPECT_EQ(a->guides(), (QList<MeetingGuide>{MeetingFixtures::guide(2), MeetingFixtures::guide(3), renamed}));
    // Taking the renamed guide queues nothing to send back.
    EXPECT_EQ(a->sync->pendingCount(), 0);
}

TEST_F(DocumentSyncTest, ADeletedCloudGuideStillWritesTheLibrary)
{
    // A deleted guide has no body, yet the library file is still written, as an empty JSON array.
    server.putDocument(QStringLiteral("guides"), cloudDocument(MeetingFixtures::guide(7).id, 2, std::nullopt, true));
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_EQ(readBytes(a->guidesPath()), QByteArray("[]"));
    EXPECT_TRUE(a->entry(guideKey(7)).deleted);
    EXPECT_EQ(a->applied, 1);
}

TEST_F(DocumentSyncTest, CloudDataThatCannotBeUsedIsReportedAndNeverWrittenOverAGoodFile)
{
    a->save(note(1));
    a->writeGuides({MeetingFixtures::guide(1)});
    a->runSync();
    ASSERT_EQ(a->sync->pendingCount(), 0);
    const auto before = filesUnder(a->workspaceFolder());

    MeetingRecord otherID = note(2);
    MeetingGuide blank = MeetingFixtures::guide(1, QStringLiteral("  "));
    MeetingGuide otherGuide = MeetingFixtures::guide(2);
    // Each case puts an unusable copy at revision 2 over the agreed revision 1. The pass must
    // fail, leave every file as it was and keep the entry at revision 1; the earlier copy is then
    // put back so the next case starts from the agreed state.
    const struct Case {
        const char *name;
        const char *kind;
        FakeCloudServer::Document document;
    } cases[] = {
        {"note_without_body", "meetings", cloudDocument(uuid(1), 2, std::nullopt)},
        {"note_of_another_id", "meetings", cloudDocument(uuid(1), 2, MeetingRepository::encode(otherID))},
        {"not_a_note", "meetings", cloudDocument(uuid(1), 2, QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001"})"))},
        {"an_array", "meetings", cloudDocument(uuid(1), 2, QByteArray("[1,2]"))},
        {"guide_with_a_blank_name", "guides", cloudDocument(blank.id, 2, encodeJson(blank))},
        {"guide_of_another_id", "guides", cloudDocument(MeetingFixtures::guide(1).id, 2, encodeJson(otherGuide))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString kind = QString::fromLatin1(c.kind);
        const auto previous = server.document(kind, c.document.id);
        server.putDocument(kind, c.document);
        a->runSync();
        EXPECT_EQ(a->sync->errorMessage(), kFailure);
        EXPECT_EQ(filesUnder(a->workspaceFolder()), before);
        EXPECT_EQ(a->entry(kind + QLatin1Char('/') + c.document.id).revision, 1);
        server.putDocument(kind, *previous);
    }
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
}

TEST_F(DocumentSyncTest, AListedIdThatIsNoUUIDFailsThePassAndReachesNoPath)
{
    // The listing is answered with an id that is no UUID. The pass fails, no file name contains
    // the id, and no later request path carries it.
    server.http().enqueue("GET", QStringLiteral("/v1/documents/meetings"),
                          FakeHttpServer::Reply::json(200, R"({"items":[{"id":"../../escape","revision":5,"deleted":false,"updatedAt":1}]})"));
    a->runSync();
    EXPECT_EQ(a->sync->errorMessage(), kFailure);
    EXPECT_EQ(filesUnder(a->applicationFolder()).keys().filter(QStringLiteral("escape")), QStringList());
    for (const auto &request : server.http().requests())
        EXPECT_FALSE(request.path.contains(QStringLiteral("escape"))) << request.path.toStdString();
}
