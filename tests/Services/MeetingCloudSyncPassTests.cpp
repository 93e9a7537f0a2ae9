// Sync passes of two computers of one user against the loopback fake cloud.
#include "DocumentSyncFixture.h"

#include "AI/CloudError.h"
#include "Services/MeetingCloudSyncError.h"

#include <QSignalSpy>

using namespace DocumentSync;
using MeetingFixtures::uuid;

namespace {

// The failure text the engine shows after a failed pass, compared literally.
const QString kFailure
    = QStringLiteral("同期できませんでした。端末の変更を保持しています。接続・保存先を確認して再試行してください。");

// updatedAt follows the revision, and a deleted document carries no body.
FakeCloudServer::Document cloudNote(int n, qint64 revision, const QString &title, bool deleted = false)
{
    FakeCloudServer::Document document;
    document.id = UuidText::upper(uuid(n));
    document.revision = revision;
    document.deleted = deleted;
    document.updatedAt = 1700000000 + revision;
    if (!deleted)
        document.body = MeetingRepository::encode(note(n, title));
    return document;
}

// Writes a raw server answer for one document. The body is inserted as a JSON value as it stands
// and left out when empty, so documentReply(1, 4, true) has just the id, a revision of 4, deleted
// true and updatedAt.
QByteArray documentReply(int n, qint64 revision, bool deleted, const QByteArray &body = {})
{
    QByteArray json = "{\"id\":\"" + UuidText::upperUtf8(uuid(n)) + "\",\"revision\":" + QByteArray::number(revision)
                    + ",\"deleted\":" + (deleted ? "true" : "false") + ",\"updatedAt\":1700000000.5";
    if (!body.isEmpty())
        json += ",\"body\":" + body;
    return json + "}";
}

} // namespace

// a sends two notes and one guide in three PUTs; b takes all three, so applied is 3. Then
// unchanged passes on both computers send nothing and fetch only the two listings.
TEST_F(DocumentSyncTest, TwoComputersConvergeAndAnUnchangedPassWritesNothing)
{
    a->save(note(1, QStringLiteral("設計レビュー")));
    a->save(note(2));
    a->writeGuides({MeetingFixtures::guide(1)});
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_FALSE(a->sync->isSyncing());
    EXPECT_EQ(a->sync->pendingCount(), 0);
    EXPECT_EQ(server.documents(QStringLiteral("meetings")).size(), 2);
    // Guides go first, then the notes by id.
    const auto puts = documentRequests("PUT");
    ASSERT_EQ(puts.size(), 3);
    EXPECT_TRUE(puts[0].path.startsWith(QStringLiteral("/v1/documents/guides/")));
    EXPECT_EQ(puts[1].path, notePath(1));

    b->runSync();
    EXPECT_FALSE(b->sync->errorMessage());
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("設計レビュー"));
    EXPECT_EQ(b->guides(), QList<MeetingGuide>{MeetingFixtures::guide(1)});
    EXPECT_EQ(b->applied, 3);
    EXPECT_EQ(fileMode(b->notePath(1)), 0600);
    EXPECT_EQ(fileMode(b->guidesPath()), 0600);
    EXPECT_EQ(b->entry(meetingKey(1)).revision, 1);
    // Equal acknowledged hashes show both computers agree on the content.
    EXPECT_EQ(b->entry(meetingKey(1)).acknowledgedHash, a->entry(meetingKey(1)).acknowledgedHash);

    server.http().clearRequests();
    a->runSync();
    b->runSync();
    EXPECT_TRUE(documentRequests("PUT").isEmpty());
    EXPECT_TRUE(documentRequests("DELETE").isEmpty());
    // Only the listings: nothing listed is newer than what either holds.
    for (const auto &request : documentRequests("GET"))
        EXPECT_TRUE(request.path == QStringLiteral("/v1/documents/meetings")
                    || request.path == QStringLiteral("/v1/documents/guides"))
            << request.path.toStdString();
}

// b queues its first edit on base 1, and the second enqueue leaves that entry as it was. The pass
// sends the first edit as revision 2, and its closing queueing rebases the second edit on 2; the
// next pass makes revision 3.
TEST_F(DocumentSyncTest, AnEditIsSentOnTheRevisionItWasBasedOnAndTheNextOneAfterItsAcknowledgement)
{
    a->save(note(1));
    a->runSync();
    b->runSync();

    b->save(note(1, QStringLiteral("一度目")));
    b->enqueue();
    b->save(note(1, QStringLiteral("二度目")));
    b->enqueue();
    // The first edit stays queued as it was.
    EXPECT_EQ(b->entry(meetingKey(1)).pending->baseRevision, 1);
    EXPECT_EQ(b->entry(meetingKey(1)).pending->body, bodyOf(MeetingRepository::encode(note(1, QStringLiteral("一度目")))));
    b->runSync();
    // The pass's closing queueing picked up the second edit on the acknowledged revision.
    EXPECT_EQ(b->entry(meetingKey(1)).revision, 2);
    ASSERT_TRUE(b->entry(meetingKey(1)).pending);
    EXPECT_EQ(b->entry(meetingKey(1)).pending->baseRevision, 2);
    b->runSync();
    EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->revision, 3);

    a->runSync();
    EXPECT_EQ(a->noteOf(1)->title, QStringLiteral("二度目"));
}

TEST_F(DocumentSyncTest, ADeletionReachesTheOtherComputer)
{
    a->save(note(1));
    a->save(note(2));
    a->runSync();
    b->runSync();
    ASSERT_TRUE(b->noteOf(1));

    // The deletion leaves a deleted document without a body at revision 2. Its DELETE request
    // carries baseRevision 1 and no body key.
    a->remove(1);
    a->runSync();
    const auto stored = server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)));
    EXPECT_TRUE(stored->deleted);
    EXPECT_FALSE(stored->body);
    // The deletion carried its base revision in a body of its own.
    const auto deletes = documentRequests("DELETE");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(JsonDocument::parse(deletes[0].body).root().toObject().integer("baseRevision"), 1);
    EXPECT_FALSE(JsonDocument::parse(deletes[0].body).root().toObject().containsKey("body"));

    // b removes the file, keeps note 2, and marks the entry deleted without an acknowledged hash.
    b->runSync();
    EXPECT_FALSE(QFileInfo::exists(b->notePath(1)));
    EXPECT_TRUE(b->noteOf(2));
    EXPECT_TRUE(b->entry(meetingKey(1)).deleted);
    EXPECT_FALSE(b->entry(meetingKey(1)).acknowledgedHash);
    // Nothing is queued for a note that is gone on both sides.
    b->runSync();
    a->runSync();
    EXPECT_EQ(a->sync->pendingCount() + b->sync->pendingCount(), 0);
    EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->revision, 2);
}

class ConflictResolutionTest : public DocumentSyncTest, public ::testing::WithParamInterface<bool> { };

// Both computers edit revision 1. a's pass makes revision 2, and b's refused write becomes a
// conflict, keeping b's file and its queued edit.
TEST_P(ConflictResolutionTest, BothEditedIsKeptForTheUserAndEitherChoiceConverges)
{
    const bool keepLocal = GetParam();
    a->save(note(1));
    a->runSync();
    b->runSync();

    a->save(note(1, QStringLiteral("Aの版")));
    b->save(note(1, QStringLiteral("Bの版")));
    a->runSync();
    b->runSync();
    // The refused write is no failure: the pass went on and the conflict waits for the user.
    EXPECT_FALSE(b->sync->errorMessage());
    ASSERT_EQ(b->sync->conflicts().size(), 1);
    const MeetingCloudSync::Entry held = b->sync->conflicts().first();
    EXPECT_EQ(held.conflict->revision, 2);
    EXPECT_TRUE(held.pending);
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("Bの版"));
    // A document in conflict is neither sent nor fetched by later passes.
    server.http().clearRequests();
    b->runSync();
    EXPECT_TRUE(documentRequests("PUT").isEmpty());
    EXPECT_TRUE(server.http().requests("GET", notePath(1)).isEmpty());

    const int appliedBefore = b->applied;
    // Either choice counts one more applied. Keeping this computer's version rebases the edit on
    // revision 2. Keeping the cloud's version writes b's version, in portable form, to conflicts/
    // under a name starting with the note id and '-', with nothing left queued.
    b->resolve(meetingKey(1), keepLocal);
    EXPECT_TRUE(b->sync->conflicts().isEmpty());
    EXPECT_EQ(b->applied, appliedBefore + 1);
    const QString winner = keepLocal ? QStringLiteral("Bの版") : QStringLiteral("Aの版");
    const QDir conflicts(QDir(b->workspaceFolder()).filePath(QStringLiteral("conflicts")));
    if (keepLocal) {
        EXPECT_EQ(b->entry(meetingKey(1)).pending->baseRevision, 2);
        EXPECT_FALSE(conflicts.exists());
    } else {
        EXPECT_FALSE(b->entry(meetingKey(1)).pending);
        // This computer's version is kept beside the folder of notes.
        const QStringList copies = conflicts.entryList(QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(copies[0].startsWith(UuidText::upper(uuid(1)) + QLatin1Char('-')));
        EXPECT_EQ(bodyOf(readBytes(conflicts.filePath(copies[0]))),
                  bodyOf(MeetingRepository::encode(b->sync->portable(note(1, QStringLiteral("Bの版"))))));
    }
    EXPECT_EQ(b->noteOf(1)->title, winner);

    // b sends its edit if it was kept, a takes the winner, and b then settles, so both end up on
    // the same hash with nothing queued.
    b->runSync();
    a->runSync();
    b->runSync();
    EXPECT_EQ(a->noteOf(1)->title, winner);
    EXPECT_EQ(b->noteOf(1)->title, winner);
    EXPECT_EQ(a->entry(meetingKey(1)).acknowledgedHash, b->entry(meetingKey(1)).acknowledgedHash);
    EXPECT_EQ(a->sync->pendingCount() + b->sync->pendingCount(), 0);
    EXPECT_FALSE(a->sync->errorMessage() || b->sync->errorMessage());
}

INSTANTIATE_TEST_SUITE_P(Choice, ConflictResolutionTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "keepThisComputer" : "keepCloud"; });

// a's deletion is revision 2, so b's edit conflicts with a deleted copy; keeping the edit sends
// it, and a takes the note back.
TEST_F(DocumentSyncTest, AnEditAgainstADeletionBecomesAConflictAndKeepingTheEditRevivesTheNote)
{
    a->save(note(1));
    a->runSync();
    b->runSync();
    a->remove(1);
    a->runSync();
    b->save(note(1, QStringLiteral("残したい")));
    b->runSync();
    ASSERT_EQ(b->sync->conflicts().size(), 1);
    EXPECT_TRUE(b->sync->conflicts().first().conflict->deleted);

    b->resolve(meetingKey(1), true);
    b->runSync();
    a->runSync();
    EXPECT_EQ(a->noteOf(1)->title, QStringLiteral("残したい"));
    EXPECT_FALSE(a->entry(meetingKey(1)).deleted);
}

// Keeping the deletion removes the file, marks the entry deleted and leaves one copy of b's
// version in conflicts/.
TEST_F(DocumentSyncTest, KeepingTheCloudsDeletionRemovesTheNoteAfterSavingItsCopy)
{
    a->save(note(1));
    a->runSync();
    b->runSync();
    a->remove(1);
    a->runSync();
    b->save(note(1, QStringLiteral("消えるはず")));
    b->runSync();
    b->resolve(meetingKey(1), false);
    EXPECT_FALSE(QFileInfo::exists(b->notePath(1)));
    EXPECT_TRUE(b->entry(meetingKey(1)).deleted);
    EXPECT_EQ(QDir(QDir(b->workspaceFolder()).filePath(QStringLiteral("conflicts"))).entryList(QDir::Files).size(), 1);
    b->runSync();
    EXPECT_EQ(b->sync->pendingCount(), 0);
}

// The note is queued on base 0 while the cloud already holds the same body at revision 5. The
// refused write is acknowledged at 5 with that body's hash, with no conflict.
TEST_F(DocumentSyncTest, ARefusedWriteWhoseContentAlreadyStandsIsAcknowledged)
{
    // The cloud holds exactly what is queued here, under a newer revision (the answer to an earlier
    // write was lost).
    a->save(note(1));
    a->enqueue();
    server.putDocument(QStringLiteral("meetings"), cloudNote(1, 5, QStringLiteral("週次定例")));
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_TRUE(a->sync->conflicts().isEmpty());
    EXPECT_FALSE(a->entry(meetingKey(1)).pending);
    EXPECT_EQ(a->entry(meetingKey(1)).revision, 5);
    EXPECT_EQ(a->entry(meetingKey(1)).acknowledgedHash,
              MeetingCloudSync::hash(bodyOf(MeetingRepository::encode(note(1)))));
}

// Each case answers the write with 409 and the refetch with the given copy. A deletion is
// acknowledged only by a deleted copy without a body, and a body only by an undeleted copy with
// that same body. Otherwise the conflict stays and the revision remains 2 for the deletion or 0
// for the new note.
TEST_F(DocumentSyncTest, ARefusedWriteIsSettledByWhatTheCloudCopyHolds)
{
    const QByteArray body = MeetingRepository::encode(note(1));
    const struct Case {
        const char *name;
        bool localDeletion;
        QByteArray copy;
        bool acknowledged;
    } cases[] = {
        {"same_deletion", true, documentReply(1, 4, true), true},
        {"deleted_copy_with_a_body", true, documentReply(1, 4, true, body), false},
        {"same_body", false, documentReply(1, 4, false, body), true},
        {"same_body_but_deleted", false, documentReply(1, 4, true, body), false},
        {"other_body", false, documentReply(1, 4, false, MeetingRepository::encode(note(1, QStringLiteral("別")))), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a = std::make_unique<Machine>(server);
        a->save(note(1));
        a->enqueue();
        if (c.localDeletion) {
            // The note was agreed on at revision 2 and then removed here.
            MeetingCloudSync::Entry entry = a->entry(meetingKey(1));
            a->remove(1);
            // A hand-written state agrees on revision 2 with the note's body hash. After the
            // rebuild reloads it, enqueueing the removed note queues a deletion without a body.
            writeBytes(a->statePath(), "{\"" + meetingKey(1).toUtf8() + "\":{\"kind\":\"meetings\",\"documentID\":\""
                                           + UuidText::upperUtf8(uuid(1)) + "\",\"revision\":2,\"acknowledgedHash\":\""
                                           + MeetingCloudSync::hash(entry.pending->body)->toUtf8()
                                           + "\",\"deleted\":false}}");
            a->rebuild();
            a->enqueue();
            ASSERT_FALSE(a->entry(meetingKey(1)).pending->body);
        }
        const QByteArray method = c.localDeletion ? "DELETE" : "PUT";
        // Both replies are queued up front: first the 409 for the write, then the answer to the
        // GET that follows it.
        server.http().enqueue(method, notePath(1), FakeHttpServer::Reply::json(409, R"({"error":"revision conflict"})"));
        server.http().enqueue("GET", notePath(1), FakeHttpServer::Reply::json(200, c.copy));
        a->runSync();
        EXPECT_FALSE(a->sync->errorMessage());
        const MeetingCloudSync::Entry entry = a->entry(meetingKey(1));
        EXPECT_EQ(!entry.pending, c.acknowledged);
        EXPECT_EQ(!entry.conflict, c.acknowledged);
        EXPECT_EQ(entry.revision, c.acknowledged ? 4 : (c.localDeletion ? 2 : 0));
    }
}

TEST_F(DocumentSyncTest, AWriteAnswerThatIsNotNewerFailsThePassAndKeepsTheChange)
{
    a->save(note(1));
    a->save(note(2));
    // The PUT answer of revision 0 is not newer than base 0, so the pass fails with the change
    // still queued. Only one PUT is sent and nothing is listed, and the next pass goes through.
    server.http().enqueue("PUT", notePath(1), FakeHttpServer::Reply::json(200, documentReply(1, 0, false)));
    a->runSync();
    EXPECT_EQ(a->sync->errorMessage(), kFailure);
    EXPECT_FALSE(a->sync->isSyncing());
    EXPECT_TRUE(a->entry(meetingKey(1)).pending);
    // The push ended there: nothing after it was sent, nothing was listed.
    EXPECT_EQ(documentRequests("PUT").size(), 1);
    EXPECT_TRUE(documentRequests("GET").isEmpty());
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_EQ(a->sync->pendingCount(), 0);
}

TEST_F(DocumentSyncTest, AStopDuringAWriteDropsItsAnswerAndTheNextPassSettlesIt)
{
    // The real write completes, then the engine is stopped before its answer is handled. The
    // server holds revision 1 while the entry stays pending, and a rebuilt engine's repeat is then
    // acknowledged at revision 1.
    a->rebuild([this](MeetingCloudSync::Operations &operations) {
        auto write = operations.write;
        operations.write = [this, write](MeetingDocumentKind kind, QUuid id, MeetingDocumentMutation mutation,
                                         std::stop_token stop) -> QCoro::Task<MeetingCloudDocument> {
            MeetingCloudDocument answer = co_await write(kind, id, std::move(mutation), std::move(stop));
            // Signed out while the write was under way.
            a->sync->setStopped(true);
            co_return answer;
        };
    });
    a->save(note(1));
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_FALSE(a->sync->isSyncing());
    EXPECT_TRUE(a->entry(meetingKey(1)).pending);
    EXPECT_EQ(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->revision, 1);

    // A stopped engine does not start; once running again, the refused repeat is acknowledged.
    server.http().clearRequests();
    a->runSync();
    EXPECT_TRUE(documentRequests("PUT").isEmpty());
    a->rebuild();
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_FALSE(a->entry(meetingKey(1)).pending);
    EXPECT_EQ(a->entry(meetingKey(1)).revision, 1);
}

TEST_F(DocumentSyncTest, ACursorThatComesBackFailsThePass)
{
    // The pass fails either when a cursor repeats its request's cursor or when the cursors cycle
    // back to c1. In both cases it fetches exactly the pages given and never lists guides.
    const struct Case {
        const char *name;
        QList<QByteArray> pages;
    } cases[] = {
        {"same_as_its_request", {R"({"items":[],"nextCursor":"c1"})", R"({"items":[],"nextCursor":"c1"})"}},
        {"cycle", {R"({"items":[],"nextCursor":"c1"})", R"({"items":[],"nextCursor":"c2"})",
                   R"({"items":[],"nextCursor":"c1"})"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.http().clearRequests();
        for (const QByteArray &page : c.pages)
            server.http().enqueue("GET", QStringLiteral("/v1/documents/meetings"), FakeHttpServer::Reply::json(200, page));
        a->runSync();
        EXPECT_EQ(a->sync->errorMessage(), kFailure);
        EXPECT_FALSE(a->sync->isSyncing());
        EXPECT_EQ(server.http().requests("GET", QStringLiteral("/v1/documents/meetings")).size(), c.pages.size());
        EXPECT_TRUE(server.http().requests("GET", QStringLiteral("/v1/documents/guides")).isEmpty());
    }
    // A cursor that moves on is followed to the end (pages of three).
    for (int n = 1; n <= 8; ++n)
        server.putDocument(QStringLiteral("meetings"), cloudNote(n, 1, QStringLiteral("会議")));
    // Eight notes in pages of three take three listing pages.
    a->runSync();
    EXPECT_FALSE(a->sync->errorMessage());
    EXPECT_EQ(a->notes().size(), 8);
}

// The state says revision 1, and the listing shows revision 3. A GET answer with another id, or
// one at revision 1 and so not newer, fails the pass before the meetings folder is made, and the
// entry stays at revision 1.
TEST_F(DocumentSyncTest, ADocumentOtherThanTheListedOneFailsThePass)
{
    const struct Case {
        const char *name;
        QByteArray document;
    } cases[] = {
        {"other_id", documentReply(2, 3, false, MeetingRepository::encode(note(2)))},
        {"not_newer", documentReply(1, 1, false, MeetingRepository::encode(note(1)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a = std::make_unique<Machine>(server);
        server.putDocument(QStringLiteral("meetings"), cloudNote(1, 3, QStringLiteral("会議")));
        // The state says revision 1 of note 1 is held.
        writeBytes(a->statePath(), "{\"" + meetingKey(1).toUtf8() + "\":{\"kind\":\"meetings\",\"documentID\":\""
                                       + UuidText::upperUtf8(uuid(1)) + "\",\"revision\":1,\"deleted\":true}}");
        a->rebuild();
        server.http().enqueue("GET", notePath(1), FakeHttpServer::Reply::json(200, c.document));
        a->runSync();
        EXPECT_EQ(a->sync->errorMessage(), kFailure);
        EXPECT_FALSE(QFileInfo::exists(a->meetingsFolder()));
        EXPECT_EQ(a->entry(meetingKey(1)).revision, 1);
    }
}

TEST_F(DocumentSyncTest, AFailedPassKeepsItsTextUntilAPassCompletes)
{
    // The guides listing fails with a 500 after the meetings listing has been taken.
    server.http().enqueue("GET", QStringLiteral("/v1/documents/guides"), FakeHttpServer::Reply::json(500, "{}"));
    server.putDocument(QStringLiteral("meetings"), cloudNote(1, 1, QStringLiteral("会議")));
    a->runSync();
    EXPECT_EQ(a->sync->errorMessage(), kFailure);
    // What was received before the failure stays.
    EXPECT_TRUE(a->noteOf(1));
    EXPECT_EQ(a->entry(meetingKey(1)).revision, 1);

    // Records the error text at the moment a pass starts, showing it is kept while syncing and
    // cleared only when the pass completes.
    QList<std::optional<QString>> seenWhileSyncing;
    QObject::connect(a->sync.get(), &MeetingCloudSync::isSyncingChanged, a->sync.get(), [&] {
        if (a->sync->isSyncing())
            seenWhileSyncing.append(a->sync->errorMessage());
    });
    server.http().clearRequests();
    a->runSync();
    ASSERT_EQ(seenWhileSyncing.size(), 1);
    EXPECT_EQ(seenWhileSyncing[0], kFailure);
    EXPECT_FALSE(a->sync->errorMessage());
    // Listed again from the first page; the note held already is not fetched again.
    EXPECT_TRUE(server.http().requests("GET", notePath(1)).isEmpty());
}

// With flushing refused, the pass fails before any request is made and before any state file is
// written.
TEST_F(DocumentSyncTest, APassThatCannotSaveTheNotesSendsAndFetchesNothing)
{
    a->save(note(1));
    a->flushAllowed = false;
    a->runSync();
    EXPECT_EQ(a->sync->errorMessage(), kFailure);
    EXPECT_TRUE(documentRequests("GET").isEmpty());
    EXPECT_TRUE(documentRequests("PUT").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(a->statePath()));
}

TEST_F(DocumentSyncTest, APassCallWhileOneRunsOrWhenStoppedDoesNothing)
{
    a->save(note(1));
    // The first pass is started and left suspended, so a second call finds it running and returns
    // without effect; one PUT follows once the first is run.
    QCoro::Task<void> first = a->sync->sync();
    EXPECT_TRUE(a->sync->isSyncing());
    TestSupport::run(a->sync->sync());
    EXPECT_TRUE(a->sync->isSyncing());
    TestSupport::run(std::move(first));
    EXPECT_FALSE(a->sync->isSyncing());
    EXPECT_EQ(documentRequests("PUT").size(), 1);

    // With a stop already requested, a pass sends nothing and never reports syncing.
    std::stop_source stopped;
    stopped.request_stop();
    a->save(note(2));
    TestSupport::run(a->sync->sync(stopped.get_token()));
    EXPECT_EQ(documentRequests("PUT").size(), 1);
    EXPECT_FALSE(a->sync->isSyncing());
}
