// The engine's state file, its records, local documents, portable notes and hashes.
#include "DocumentSyncFixture.h"
#include "FileFaults.h"

#include "Models/MeetingChatTurn.h"
#include "Services/MeetingCloudSyncError.h"

#include <QSignalSpy>
#include <QTimer>

using namespace DocumentSync;
using MeetingFixtures::uuid;

namespace {

// A workspace of 64 'a' characters and one connection name; portable uses both when it rewrites
// requests.
const QString kWorkspace = QStringLiteral("a").repeated(64);
const QString kConnection = QStringLiteral("connection-1");

// Each test gets a new temporary folder, and state lives in its "users/W" subfolder.
class SyncStateTest : public ::testing::Test {
protected:
    QString folder() const { return m_dir.filePath(QStringLiteral("users/W")); }
    QString statePath() const { return QDir(folder()).filePath(QStringLiteral("document-sync.json")); }

    // Builds an engine with no remote operations; passing nullopt for the workspace or the
    // connection covers engines that lack one.
    std::unique_ptr<MeetingCloudSync> engine(std::optional<QString> workspace = kWorkspace,
                                             std::optional<QString> connection = kConnection)
    {
        return std::make_unique<MeetingCloudSync>(folder(), std::move(workspace), std::move(connection),
                                                  MeetingCloudSync::Operations{});
    }

    QTemporaryDir m_dir;
};

// Builds one member of the state file's top-level object; rest is pasted in raw after documentID.
// For example, key "meetings/X", kind "meetings", id "X" and rest "\"revision\":1" give
// "\"meetings/X\":{\"kind\":\"meetings\",\"documentID\":\"X\",\"revision\":1}".
QByteArray entryJson(const QString &key, const char *kind, const QString &id, const char *rest)
{
    return "\"" + key.toUtf8() + "\":{\"kind\":\"" + kind + "\",\"documentID\":\"" + id.toUtf8() + "\"," + rest + "}";
}

} // namespace

TEST_F(SyncStateTest, WithoutAStateFileTheEngineStartsEmptyAndWritesNothing)
{
    const auto sync = engine();
    EXPECT_TRUE(sync->loaded());
    EXPECT_TRUE(sync->entries().isEmpty());
    EXPECT_FALSE(sync->errorMessage());
    // Starting up without a state file must not even create the folder.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(SyncStateTest, ReadsWhatItWroteWithNullsAndUnknownMembersTolerated)
{
    const QString id = UuidText::upper(uuid(7));
    const QString key = QStringLiteral("meetings/") + id;
    // The documentID is written in lower case, and null values and an unknown "extra" member are
    // present, yet the entry loads.
    writeBytes(statePath(), "{" + entryJson(key, "meetings", id.toLower(),
                                            R"("revision":4,"deleted":false,"acknowledgedHash":null,"pending":null,"conflict":null,"extra":1)")
                                + "}");
    auto sync = engine();
    ASSERT_TRUE(sync->loaded());
    const MeetingCloudSync::Entry entry = sync->entries().value(key);
    EXPECT_EQ(entry.documentID, uuid(7));
    EXPECT_EQ(entry.revision, 4);
    EXPECT_FALSE(entry.acknowledgedHash || entry.pending || entry.conflict);

    // An empty top-level object is a valid empty state.
    writeBytes(statePath(), "{}");
    EXPECT_TRUE(engine()->loaded());
}

TEST_F(SyncStateTest, AnUnusableStateFileLeavesTheEngineUnloadedAndTheFileUntouched)
{
    const QString id = QStringLiteral("ABCDEF12-0000-4000-8000-00000000000A");
    const QString key = QStringLiteral("meetings/") + id;
    // Each case breaks one rule of the file: keys must be upper case; kind must be a known one
    // that matches the key's prefix; revision cannot be negative; "deleted" is required; ids are
    // plain, without braces; the whole file must be a JSON object.
    const struct Case {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"lower_case_key", "{" + entryJson(key.toLower(), "meetings", id, R"("revision":1,"deleted":false)") + "}"},
        {"other_kind", "{" + entryJson(QStringLiteral("notes/") + id, "notes", id, R"("revision":1,"deleted":false)") + "}"},
        {"kind_differs_from_key", "{" + entryJson(key, "guides", id, R"("revision":1,"deleted":false)") + "}"},
        {"negative_revision", "{" + entryJson(key, "meetings", id, R"("revision":-1,"deleted":false)") + "}"},
        {"no_deleted", "{" + entryJson(key, "meetings", id, R"("revision":1)") + "}"},
        {"braced_id", "{" + entryJson(key, "meetings", "{" + id + "}", R"("revision":1,"deleted":false)") + "}"},
        {"not_json", "{\"meetings/"},
        {"an_array", "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(statePath(), c.file);
        const auto sync = engine();
        EXPECT_FALSE(sync->loaded());
        EXPECT_EQ(sync->errorMessage(), QStringLiteral("同期状態を読み込めませんでした。保存フォルダを確認してください。"));
        // Nothing runs on an engine that could not read its state, so the file stays as it was.
        EXPECT_THROW(TestSupport::run(sync->enqueueLocalChanges()), MeetingCloudSyncError);
        TestSupport::run(sync->sync());
        EXPECT_FALSE(sync->isSyncing());
        EXPECT_EQ(readBytes(statePath()), c.file);
    }
}

TEST_F(SyncStateTest, AFifoInPlaceOfTheStateFileIsNotWaitedForAndStaysAsItIs)
{
    // A reader opening a FIFO blocks until a writer appears; the test's writer stands ready, so
    // loading cannot hang, and it must still refuse the FIFO as not being a regular file.
    const FileFaults::FifoWithWriter writer(statePath(), "{}");
    ASSERT_TRUE(writer.isValid());
    const auto sync = engine();
    EXPECT_FALSE(sync->loaded());
    EXPECT_EQ(sync->errorMessage(), QStringLiteral("同期状態を読み込めませんでした。保存フォルダを確認してください。"));
    // The FIFO is left in place: the engine neither replaces nor removes it.
    EXPECT_TRUE(QFileInfo(statePath()).exists() && !QFileInfo(statePath()).isFile());
}

TEST_F(SyncStateTest, PersistWritesAPrivateFileInAPrivateFolder)
{
    const auto sync = engine();
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    TestSupport::run(sync->enqueueLocalChanges());
    EXPECT_EQ(fileMode(statePath()), 0600);
    EXPECT_EQ(fileMode(folder()), 0700);

    // Read back by a new engine exactly as held.
    const auto reread = engine();
    ASSERT_TRUE(reread->loaded());
    // A second engine reading the file must see the same entries and the one queued note.
    EXPECT_EQ(reread->entries(), sync->entries());
    EXPECT_EQ(reread->pendingCount(), 1);
}

// A state holding cloud copies of long notes in conflict: its file takes a while to encode and write.
void writeLargeState(const QString &path)
{
    QByteArray state = "{";
    const QByteArray text(200'000, 'x');
    for (int n = 1; n <= 40; ++n) {
        const QString id = UuidText::upper(uuid(100 + n));
        // A comma goes before every entry but the first, keeping the object valid.
        if (n > 1)
            state += ',';
        state += entryJson(QStringLiteral("meetings/") + id, "meetings", id,
                           (R"("revision":1,"deleted":false,"conflict":{"id":")" + id.toUtf8()
                            + R"(","revision":2,"deleted":false,"updatedAt":1.5,"body":{"notes":")" + text + "\"}}")
                               .constData());
    }
    writeBytes(path, state + "}");
}

TEST_F(SyncStateTest, TheEventLoopRunsWhileTheStateFileIsWritten)
{
    writeLargeState(statePath());
    auto sync = engine();
    ASSERT_TRUE(sync->loaded());
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A zero-interval timer counts event-loop iterations while the queueing runs.
    ticker.start(0);
    // From the moment the new note's record is made until the call ends, the state is written.
    std::optional<int> decided;
    // entriesChanged fires once the new record exists; the tick count then marks when the state
    // write can begin.
    QObject::connect(sync.get(), &MeetingCloudSync::entriesChanged, [&] { decided = ticks; });
    int ended = -1;
    auto queue = [&]() -> QCoro::Task<void> {
        co_await sync->enqueueLocalChanges();
        ended = ticks;
    };
    TestSupport::run(queue());
    ASSERT_TRUE(decided);
    // More ticks by the end of the call than when the record was made means the loop ran while the
    // 8 MB state was being written.
    EXPECT_GT(ended, *decided) << "the event loop ran while the state file was written";
    EXPECT_EQ(engine()->entries(), sync->entries());
}

TEST_F(SyncStateTest, AnEngineThatEndsWhileItsStateIsWrittenLeavesTheWholeState)
{
    writeLargeState(statePath());
    auto sync = engine();
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    bool decided = false;
    QObject::connect(sync.get(), &MeetingCloudSync::entriesChanged, [&] { decided = true; });
    auto queue = sync->enqueueLocalChanges();
    // Spins the event loop until the record for note 1 is made, leaving the write possibly still
    // under way.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return decided; }));
    const MeetingCloudSync::Entries held = sync->entries();
    // As at a quit or a sign-out: the engine goes while its write may still be under way.
    sync.reset();
    const auto reread = engine();
    ASSERT_TRUE(reread->loaded());
    EXPECT_EQ(reread->entries(), held);
    EXPECT_TRUE(reread->entries().contains(meetingKey(1)));
}

TEST_F(SyncStateTest, ConflictsAreListedByKeyAndPendingCountsEveryWaitingChange)
{
    const QString meetingB = QStringLiteral("1B000000-0000-4000-8000-000000000000");
    const QString meetingA = QStringLiteral("A0000000-0000-4000-8000-000000000000");
    const QString meeting0 = QStringLiteral("0A000000-0000-4000-8000-000000000000");
    const QString guideF = QStringLiteral("FF000000-0000-4000-8000-000000000000");
    // A conflict template whose "ID" is replaced by each document's id.
    const QByteArray conflict = R"("conflict":{"id":"ID","revision":2,"deleted":false,"updatedAt":1.5})";
    const QByteArray pending = R"("pending":{"operationID":"00000000-0000-4000-8000-000000000001","baseRevision":1})";
    const auto withConflict = [&](const QString &id) { return QByteArray(conflict).replace("ID", id.toUtf8()); };
    writeBytes(statePath(),
               "{" + entryJson("meetings/" + meetingA, "meetings", meetingA, R"("revision":1,"deleted":false,)" + withConflict(meetingA))
                   + "," + entryJson("meetings/" + meeting0, "meetings", meeting0, R"("revision":1,"deleted":false,)" + withConflict(meeting0) + "," + pending)
                   + "," + entryJson("guides/" + guideF, "guides", guideF, R"("revision":1,"deleted":false,)" + withConflict(guideF))
                   + "," + entryJson("meetings/" + meetingB, "meetings", meetingB, R"("revision":1,"deleted":false,)" + withConflict(meetingB))
                   + "}");
    const auto sync = engine();
    ASSERT_TRUE(sync->loaded());
    QStringList order;
    for (const MeetingCloudSync::Entry &entry : sync->conflicts())
        order.append(entry.id());
    // Conflicts come in key order as plain strings: "guides/" before "meetings/", and "0A" < "1B"
    // < "A0" among the meetings.
    EXPECT_EQ(order, (QStringList{"guides/" + guideF, "meetings/" + meeting0, "meetings/" + meetingB, "meetings/" + meetingA}));
    // Only the entry for meeting0 has a pending change, so the count is 1.
    EXPECT_EQ(sync->pendingCount(), 1);
}

TEST_F(SyncStateTest, LocalDocumentsNeedEveryFileReadable)
{
    const auto sync = engine();
    EXPECT_TRUE(sync->localDocuments().isEmpty());

    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    MeetingGuide lower = MeetingFixtures::guide(1);
    // A guide whose id is written in lower case still gets the upper-case key.
    QByteArray guides = MeetingGuideLibrary::encode({lower});
    // The guide's id is rewritten in lower case inside the encoded library.
    guides.replace(UuidText::upperUtf8(lower.id), UuidText::lower(lower.id).toUtf8());
    writeBytes(QDir(folder()).filePath(QStringLiteral("meeting-guides.json")), guides);
    // The listing still gives the upper-case guide key, listed before the note's key.
    EXPECT_EQ(sync->localDocuments().keys(), (QStringList{guideKey(1), meetingKey(1)}));

    // A repeated guide id fails the whole listing, the notes too.
    writeBytes(QDir(folder()).filePath(QStringLiteral("meeting-guides.json")),
               MeetingGuideLibrary::encode({lower, MeetingFixtures::guide(1, QStringLiteral("別名"))}));
    // One bad guide file makes the whole listing throw, even though the notes themselves are
    // readable.
    EXPECT_ANY_THROW(sync->localDocuments());

    // So does a FIFO in place of the guide library, without waiting for it.
    QFile::remove(QDir(folder()).filePath(QStringLiteral("meeting-guides.json")));
    const FileFaults::FifoWithWriter writer(QDir(folder()).filePath(QStringLiteral("meeting-guides.json")), guides);
    ASSERT_TRUE(writer.isValid());
    // A FIFO standing in for the library is refused with the engine's own error, without a wait
    // for its writer.
    EXPECT_THROW(sync->localDocuments(), MeetingCloudSyncError);
}

TEST_F(SyncStateTest, PortableNotesMoveThisComputersRequestsToTheWorkspace)
{
    MeetingRecord record = note(1);
    // Builds a request with a fresh id and the given workspace and connection, either of which may
    // be missing.
    const auto request = [](std::optional<QString> workspace, std::optional<QString> connection) {
        MeetingSummaryRequest r;
        r.id = QUuid::createUuid();
        r.workspaceID = std::move(workspace);
        r.connectionID = std::move(connection);
        return r;
    };
    record.summaryRequest = request(std::nullopt, kConnection);
    MeetingSummary summary;
    summary.source = request(QStringLiteral("b").repeated(64), kConnection);
    record.summary = summary;
    MeetingChatTurn mine;
    mine.request = request(kWorkspace, kConnection);
    MeetingChatTurn other;
    other.request = request(std::nullopt, QStringLiteral("connection-2"));
    MeetingChatTurn nobody;
    nobody.request = request(std::nullopt, std::nullopt);
    record.chat = QList<MeetingChatTurn>{mine, other, nobody};

    const MeetingRecord portable = engine()->portable(record);
    // A request with no workspace that names this engine's connection gets the engine's workspace
    // and loses its connection.
    EXPECT_EQ(portable.summaryRequest->workspaceID, kWorkspace);
    EXPECT_FALSE(portable.summaryRequest->connectionID);
    // Another workspace decides alone, whatever connection the request names.
    EXPECT_EQ(portable.summary->source, record.summary->source);
    // A request that already names this workspace and this connection also loses the connection.
    EXPECT_EQ((*portable.chat)[0].request.workspaceID, kWorkspace);
    EXPECT_FALSE((*portable.chat)[0].request.connectionID);
    // Requests naming another connection, or neither, are left as they are.
    EXPECT_EQ((*portable.chat)[1].request, other.request);
    EXPECT_EQ((*portable.chat)[2].request, nobody.request);
    // portable is idempotent: applying it to its own result changes nothing.
    EXPECT_EQ(engine()->portable(portable), portable);

    // An engine without a workspace returns the record unchanged.
    EXPECT_EQ(engine(std::nullopt, kConnection)->portable(record), record);
}

TEST_F(SyncStateTest, HashesDependOnContentOnly)
{
    // A missing body has no hash.
    EXPECT_FALSE(MeetingCloudSync::hash(std::nullopt));
    const auto a = MeetingCloudSync::hash(bodyOf(R"({"b":[1,{"y":2,"x":"é"}],"a":true})"));
    const auto b = MeetingCloudSync::hash(bodyOf(R"({"a":true,"b":[1.0,{"x":"\u00e9","y":2e0}]})"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->size(), 64);
    EXPECT_EQ(*a, a->toLower());
    // Array order is content, so swapping the array's elements changes the hash.
    EXPECT_NE(a, MeetingCloudSync::hash(bodyOf(R"({"a":true,"b":[{"y":2,"x":"é"},1]})")));
}

TEST_F(SyncStateTest, AWrittenNoteListsWithTheBodyItWasWrittenFrom)
{
    // A note taken from the cloud must list with the hash of the body it came from, or it would be
    // sent back as a change of this computer forever.
    MeetingRecord record = MeetingFixtures::record(true);
    // The note carries escapes, an emoji, fractional dates, a URL with a query and an interim
    // segment, all of which must survive the decode and save unchanged.
    record.notes = QStringLiteral("改行\nと \"引用\" と / と 😀");
    record.segments = {MeetingFixtures::segment(1, QStringLiteral("こんにちは")),
                       MeetingFixtures::segment(2, QStringLiteral("interim"), false)};
    record.start = Date(700000000.123456);
    record.url = QUrl(QStringLiteral("https://meet.example.com/abc-defg?pli=1"));
    record.titleWasEdited = true;
    record.recordingEndedAt = Date(700003599.5);
    const MeetingDocumentJSON body = bodyOf(MeetingRepository::encode(record));

    const auto sync = engine();
    // The body is decoded with dates as seconds since 2001 and then saved, as a note taken from
    // the cloud would be.
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings")))
        .save(decodeJson<MeetingRecord>(jsonOf(body), DateEncoding::secondsSince2001));
    const auto listed = sync->localDocuments();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(MeetingCloudSync::hash(listed.first()), MeetingCloudSync::hash(body));
}

TEST_F(SyncStateTest, ObservedFieldsNotifyOnlyOnChange)
{
    const auto sync = engine();
    QSignalSpy entries(sync.get(), &MeetingCloudSync::entriesChanged);
    QSignalSpy syncing(sync.get(), &MeetingCloudSync::isSyncingChanged);
    TestSupport::run(sync->enqueueLocalChanges());
    // Queueing with nothing to queue emits no entriesChanged.
    EXPECT_EQ(entries.size(), 0);
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    TestSupport::run(sync->enqueueLocalChanges());
    EXPECT_EQ(entries.size(), 1);
    TestSupport::run(sync->enqueueLocalChanges());
    // Queueing the same unchanged note again emits no second signal, and no pass ran, so
    // isSyncingChanged never fires.
    EXPECT_EQ(entries.size(), 1);
    EXPECT_EQ(syncing.size(), 0);
}

TEST_F(SyncStateTest, QueueingDecidesByTheLocalDocumentAndWhatWasAgreedOn)
{
    const QString id = UuidText::upper(uuid(1));
    const QString key = QStringLiteral("meetings/") + id;
    enum class Local { present, absent };
    enum class Agreed { none, same, other };
    enum class Expect { nothing, write, removal };
    // Each case sets whether the note is on disk, which hash was agreed (none, the note's own or
    // another), the recorded revision and deleted flag, and any extra record members, then checks
    // what queueing adds.
    const struct Case {
        const char *name;
        Local local;
        Agreed agreed;
        bool deleted;
        int revision;
        const char *extra;
        Expect expect;
    } cases[] = {
        {"never_agreed", Local::present, Agreed::none, false, 0, "", Expect::write},
        {"never_agreed_after_a_cloud_deletion", Local::present, Agreed::none, true, 3, "", Expect::write},
        {"edited", Local::present, Agreed::other, false, 3, "", Expect::write},
        {"unchanged", Local::present, Agreed::same, false, 3, "", Expect::nothing},
        {"removed_here", Local::absent, Agreed::other, false, 3, "", Expect::removal},
        {"removed_here_cloud_holds_no_agreed_body", Local::absent, Agreed::none, false, 3, "", Expect::removal},
        {"gone_on_both_sides", Local::absent, Agreed::none, true, 3, "", Expect::nothing},
        {"never_reached_the_cloud", Local::absent, Agreed::none, false, 0, "", Expect::nothing},
        {"already_pending", Local::present, Agreed::other, false, 3,
         R"(,"pending":{"operationID":"00000000-0000-4000-8000-0000000000AA","baseRevision":2})", Expect::nothing},
        {"in_conflict", Local::present, Agreed::other, false, 3,
         R"(,"conflict":{"id":"00000000-0000-4000-8000-000000000001","revision":4,"deleted":true,"updatedAt":1})",
         Expect::nothing},
    };
    MeetingRepository notes(QDir(folder()).filePath(QStringLiteral("meetings")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty folder, so no file or state from the case before it is
        // left over.
        QDir(folder()).removeRecursively();
        if (c.local == Local::present)
            notes.save(note(1));
        // sameHash is the hash of note 1's encoded body; "other" writes 64 'f' characters, taken
        // as differing from it.
        const QString sameHash = *MeetingCloudSync::hash(bodyOf(MeetingRepository::encode(note(1))));
        QByteArray agreed;
        if (c.agreed == Agreed::same)
            agreed = R"("acknowledgedHash":")" + sameHash.toUtf8() + "\",";
        else if (c.agreed == Agreed::other)
            agreed = R"("acknowledgedHash":")" + QByteArray(64, 'f') + "\",";
        // A state file is written only when the case has something to record;
        // never_reached_the_cloud has none, so its engine starts with no entry for the note.
        if (c.local == Local::present || c.agreed != Agreed::none || c.revision > 0 || c.deleted) {
            writeBytes(statePath(), "{" + entryJson(key, "meetings", id, agreed + "\"revision\":" + QByteArray::number(c.revision)
                                                    + ",\"deleted\":" + (c.deleted ? "true" : "false") + c.extra)
                                        + "}");
        }
        const auto sync = engine();
        ASSERT_TRUE(sync->loaded());
        const MeetingCloudSync::Entry before = sync->entries().value(key);
        TestSupport::run(sync->enqueueLocalChanges());
        const MeetingCloudSync::Entry after = sync->entries().value(key);
        // Every case leaves a state file, even one that queued nothing.
        EXPECT_TRUE(QFileInfo::exists(statePath()));
        switch (c.expect) {
        case Expect::nothing:
            EXPECT_EQ(after.pending, before.pending);
            break;
        case Expect::write:
            ASSERT_TRUE(after.pending);
            // A queued write is based on the recorded revision, 0 for a document the cloud has
            // never held.
            EXPECT_EQ(after.pending->baseRevision, c.revision);
            // The queued body is the portable form of the note, and its hash must equal the hash
            // of the note on disk.
            EXPECT_EQ(after.pending->body, bodyOf(MeetingRepository::encode(sync->portable(note(1)))));
            EXPECT_EQ(MeetingCloudSync::hash(after.pending->body), sameHash);
            break;
        case Expect::removal:
            ASSERT_TRUE(after.pending);
            EXPECT_EQ(after.pending->baseRevision, c.revision);
            EXPECT_FALSE(after.pending->body);
            break;
        }
        // Queueing touches nothing else of the record.
        EXPECT_EQ(after.revision, c.revision);
        EXPECT_EQ(after.conflict, before.conflict);
    }
}

TEST_F(SyncStateTest, QueueingThatCannotSaveOrReadTheNotesChangesNothing)
{
    auto sync = engine();
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    bool allowed = false;
    // The flush hook's answer is read at each call, so changing allowed changes the next call's
    // outcome.
    sync->setFlushLocal([&]() -> QCoro::Task<bool> { co_return allowed; });
    // A refused flush throws before any record is made or any state is written.
    EXPECT_THROW(TestSupport::run(sync->enqueueLocalChanges()), MeetingCloudSyncError);
    EXPECT_TRUE(sync->entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(statePath()));

    allowed = true;
    // An unparseable library also fails the queueing and leaves no state behind.
    writeBytes(QDir(folder()).filePath(QStringLiteral("meeting-guides.json")), "[{");
    EXPECT_ANY_THROW(TestSupport::run(sync->enqueueLocalChanges()));
    EXPECT_TRUE(sync->entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(statePath()));
}

TEST_F(SyncStateTest, EveryPersistWritesTheStateFileAgainPrivately)
{
    auto sync = engine();
    MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))).save(note(1));
    TestSupport::run(sync->enqueueLocalChanges());
    const QByteArray written = readBytes(statePath());
    ASSERT_TRUE(written.contains(meetingKey(1).toUtf8()));

    // Replaced behind the engine's back (a backup put back, a damaged write), opened to others or
    // gone: a call that queues nothing new still writes the state as the engine holds it.
    const struct Case {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"replaced", [&] { writeBytes(statePath(), "{}"); }},
        {"openedToOthers", [&] { ::chmod(QFile::encodeName(statePath()).constData(), 0644); }},
        {"removed", [&] { QFile::remove(statePath()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        TestSupport::run(sync->enqueueLocalChanges());
        EXPECT_EQ(readBytes(statePath()), written);
        EXPECT_EQ(fileMode(statePath()), 0600);
    }
}

TEST_F(SyncStateTest, OpeningTheStateRemovesWhatKilledWritesLeft)
{
    // A state file and a finished conflict copy sit beside leftovers of interrupted writes (the
    // same names with a suffix) and an unrelated file with the same kind of suffix.
    const QString conflicts = QDir(folder()).filePath(QStringLiteral("conflicts"));
    const QString copy = UuidText::upper(uuid(1)) + u'-' + UuidText::upper(uuid(2)) + QStringLiteral(".json");
    writeBytes(statePath(), "{}");
    writeBytes(statePath() + QStringLiteral(".k7Lm2Q"), "{\"mee");
    writeBytes(QDir(conflicts).filePath(copy + QStringLiteral(".Zz0aB1")), "{");
    writeBytes(QDir(conflicts).filePath(copy), "{}");
    writeBytes(QDir(folder()).filePath(QStringLiteral("notes.json.k7Lm2Q")), "someone else's");

    ASSERT_TRUE(engine()->loaded());
    // Opening the state removes the leftover beside document-sync.json but keeps
    // "notes.json.k7Lm2Q", which is no write of the engine's.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("document-sync.json"), QStringLiteral("notes.json.k7Lm2Q")}));
    // In the conflicts folder only the finished copy stays; its partial sibling is removed.
    EXPECT_EQ(QDir(conflicts).entryList(QDir::Files | QDir::Hidden), QStringList{copy});
}
