// Conflict resolution beyond the two main choices, and the import of data made before sign-in.
#include "DocumentSyncFixture.h"

#include "Services/MeetingCloudSyncError.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace DocumentSync;
using MeetingFixtures::uuid;

namespace {

// Lists only regular files in the workspace's "conflicts" folder, where a resolution leaves this
// computer's copy of a note it replaced; a folder that does not exist gives an empty list.
QStringList conflictCopies(const Machine &machine)
{
    return QDir(QDir(machine.workspaceFolder()).filePath(QStringLiteral("conflicts"))).entryList(QDir::Files);
}

// Tests that run on two computers, a and b, sharing one fake server; makeConflict leaves b holding
// exactly one conflict on note 1.
class ResolveTest : public DocumentSyncTest {
protected:
    // Note 1 edited on both computers; b holds the conflict.
    void makeConflict()
    {
        a->save(note(1));
        a->runSync();
        b->runSync();
        // a's first upload put note 1 at revision 1 and b pulled it, so this edit moves the cloud
        // to revision 2.
        a->save(note(1, QStringLiteral("Aの版")));
        a->runSync();
        // b's edit still rests on revision 1, so b's pass cannot send it and records the cloud's
        // revision 2 as the conflict instead.
        b->save(note(1, QStringLiteral("Bの版")));
        b->runSync();
        ASSERT_EQ(b->sync->conflicts().size(), 1);
    }
};

} // namespace

// With the note already removed on b, taking the cloud copy has nothing of b's to keep, so no
// conflict copy may appear.
TEST_F(ResolveTest, TakingTheCloudCopyOfANoteGoneHereWritesNoCopy)
{
    makeConflict();
    b->remove(1);
    b->resolve(meetingKey(1), false);
    EXPECT_TRUE(conflictCopies(*b).isEmpty());
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("Aの版"));
    const auto cloud = server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)));
    // The agreed hash and revision must match the cloud's document exactly, or the following pass
    // would see the restored file as a local edit and queue it again.
    EXPECT_EQ(b->entry(meetingKey(1)).acknowledgedHash, MeetingCloudSync::hash(bodyOf(*cloud->body)));
    EXPECT_EQ(b->entry(meetingKey(1)).revision, cloud->revision);
    // The note written from the cloud's body counts as unchanged.
    b->runSync();
    EXPECT_EQ(b->sync->pendingCount(), 0);
}

TEST_F(ResolveTest, KeepingANoteGoneHereRemovesItFromTheCloud)
{
    makeConflict();
    b->remove(1);
    // Passing true keeps b's side, which here is the removal of the note.
    b->resolve(meetingKey(1), true);
    const MeetingCloudSync::Entry entry = b->entry(meetingKey(1));
    ASSERT_TRUE(entry.pending);
    EXPECT_FALSE(entry.pending->body);
    // The queued removal is based on revision 2, the revision the conflict was taken at, so the
    // server accepts it as the next change.
    EXPECT_EQ(entry.pending->baseRevision, 2);
    b->runSync();
    EXPECT_TRUE(server.document(QStringLiteral("meetings"), UuidText::upper(uuid(1)))->deleted);
    // The deletion reaches a on its next pass, so a's copy of the note goes too.
    a->runSync();
    EXPECT_FALSE(a->noteOf(1));
}

TEST_F(ResolveTest, ASaveOfTheNoteDuringTheResolutionWaitsAndIsKeptAsThisComputersCopy)
{
    makeConflict();
    // Another thread of b holds the note, as a save does, until the resolution waits for it (or
    // long enough to tell that it does not), then saves the user's last edit.
    std::atomic_bool holding = false;
    std::atomic_bool waited = false;
    std::thread saver([&] {
        // Taking the note's lock here makes resolve find it already held, as it would during a
        // save on another thread.
        const MeetingRepository::NoteLock held(uuid(1));
        holding = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The loop ends when some caller is waiting on the note's lock or after two seconds;
        // waited keeps which of the two ended it, so a resolution that never waits cannot hang the
        // test.
        while (!(waited = MeetingRepository::NoteLock::waiting(uuid(1)) > 0) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        // The save runs while held is still in scope, after the resolution has begun waiting for
        // the note.
        b->save(note(1, QStringLiteral("Bの最後の版")));
    });
    // The main thread starts the resolution only once the lock is taken, so the resolution cannot
    // run before the save.
    while (!holding)
        std::this_thread::yield();
    b->resolve(meetingKey(1), false);
    saver.join();

    EXPECT_TRUE(waited) << "the resolution did not wait for the note";
    // The cloud copy must win in the note's file, and the save that came in during the resolution
    // must end up in the single conflict copy, not be lost.
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("Aの版")) << "a save landed over the cloud copy";
    const QStringList copies = conflictCopies(*b);
    ASSERT_EQ(copies.size(), 1);
    const QDir folder(QDir(b->workspaceFolder()).filePath(QStringLiteral("conflicts")));
    EXPECT_EQ(MeetingRepository::decode(readBytes(folder.filePath(copies[0]))).title, QStringLiteral("Bの最後の版"))
        << "the last edit is neither in the file nor in the copy";
}

TEST_F(ResolveTest, NothingToResolveNowIsNoFailure)
{
    makeConflict();
    // No entry, or no conflict under the key.
    b->resolve(meetingKey(9), false);
    b->resolve(QStringLiteral("meetings/not-a-key"), true);
    // During a pass.
    QCoro::Task<void> pass = b->sync->sync();
    ASSERT_TRUE(b->sync->isSyncing());
    b->resolve(meetingKey(1), false);
    EXPECT_EQ(b->sync->conflicts().size(), 1);
    // Running the pass to its end must leave the conflict and b's own title in place: the
    // resolution made during the pass changed nothing.
    TestSupport::run(std::move(pass));
    EXPECT_EQ(b->sync->conflicts().size(), 1);
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("Bの版"));

    // Notes that cannot be saved now make the resolution fail, changing nothing.
    b->flushAllowed = false;
    EXPECT_THROW(b->resolve(meetingKey(1), false), MeetingCloudSyncError);
    EXPECT_EQ(b->sync->conflicts().size(), 1);
    EXPECT_TRUE(conflictCopies(*b).isEmpty());
}

// Resolving a guide conflict toward a cloud copy that cannot be applied fails every time, but each
// attempt first saves b's version as its own conflict copy.
TEST_F(DocumentSyncTest, AResolutionWhoseCloudCopyCannotBeAppliedKeepsEachAttemptsCopy)
{
    a->writeGuides({MeetingFixtures::guide(1)});
    a->runSync();
    b->runSync();
    b->writeGuides({MeetingFixtures::guide(1, QStringLiteral("Bの名前"))});
    // The cloud's copy has a blank name: it is held as the conflict, but cannot be applied.
    FakeCloudServer::Document blank = *server.document(QStringLiteral("guides"), UuidText::upper(MeetingFixtures::guide(1).id));
    blank.revision = 2;
    blank.body = encodeJson(MeetingFixtures::guide(1, QStringLiteral(" ")));
    server.putDocument(QStringLiteral("guides"), blank);
    b->runSync();
    ASSERT_EQ(b->sync->conflicts().size(), 1);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_THROW(b->resolve(guideKey(1), false), MeetingCloudSyncError);
        // One more conflict copy per attempt: 1 after the first, 2 after the second, so the copies
        // do not replace each other.
        EXPECT_EQ(conflictCopies(*b).size(), attempt);
    }
    EXPECT_EQ(b->sync->conflicts().size(), 1);
    // b's library keeps its own name after both failures.
    EXPECT_EQ(b->guides(), QList<MeetingGuide>{MeetingFixtures::guide(1, QStringLiteral("Bの名前"))});
}

namespace {

// Older data lives beside a's workspace in the application folder: a "meetings" folder of notes
// and a "meeting-guides.json" library.
class ImportTest : public DocumentSyncTest {
protected:
    QString root() const { return a->applicationFolder(); }
    QString olderNotes() const { return QDir(root()).filePath(QStringLiteral("meetings")); }
    QString olderGuides() const { return QDir(root()).filePath(QStringLiteral("meeting-guides.json")); }

    // Runs the import coroutine to its end, so any exception it throws reaches the test.
    void importLegacy() { TestSupport::run(a->sync->importLegacy(root())); }
};

} // namespace

TEST_F(ImportTest, OlderNotesAndGuidesAreCopiedWithoutOverwritingAndQueued)
{
    // Note 2 also exists in the account, so this older copy must not replace it.
    MeetingRepository(olderNotes()).save(note(1, QStringLiteral("昔のノート")));
    MeetingRepository(olderNotes()).save(note(2, QStringLiteral("同じIDの古い版")));
    const MeetingGuide shared = MeetingFixtures::guide(1, QStringLiteral("古いガイド"));
    // The older library holds guide 1 under another name, which the account already has, and guide
    // 3 twice; only the first guide 3 is expected to be added.
    writeBytes(olderGuides(), MeetingGuideLibrary::encode({MeetingFixtures::guide(3), shared, MeetingFixtures::guide(4),
                                                           MeetingFixtures::guide(3, QStringLiteral("重複"))}));
    const QByteArray olderGuideBytes = readBytes(olderGuides());
    // The source bytes are kept to prove afterwards that the import only reads them.
    const QByteArray olderNoteBytes = readBytes(QDir(olderNotes()).filePath(UuidText::upper(uuid(1)) + ".json"));

    a->save(note(2, QStringLiteral("アカウントの版")));
    a->writeGuides({MeetingFixtures::guide(1), MeetingFixtures::guide(2)});
    importLegacy();

    EXPECT_EQ(a->noteOf(1)->title, QStringLiteral("昔のノート"));
    EXPECT_EQ(a->noteOf(2)->title, QStringLiteral("アカウントの版"));
    EXPECT_EQ(fileMode(a->notePath(1)), 0600);
    // The account's guides 1 and 2 stay as they were, followed by the older guides 3 and 4.
    EXPECT_EQ(a->guides(), (QList<MeetingGuide>{MeetingFixtures::guide(1), MeetingFixtures::guide(2),
                                                 MeetingFixtures::guide(3), MeetingFixtures::guide(4)}));
    // Six queued changes: notes 1 and 2 plus guides 1 to 4.
    EXPECT_EQ(a->sync->pendingCount(), 6);
    EXPECT_EQ(a->applied, 1);
    // The sources are as they were.
    EXPECT_EQ(readBytes(olderGuides()), olderGuideBytes);
    EXPECT_EQ(readBytes(QDir(olderNotes()).filePath(UuidText::upper(uuid(1)) + ".json")), olderNoteBytes);
    EXPECT_EQ(QDir(olderNotes()).entryList(QDir::Files).size(), 2);

    // Again: nothing new, the library is rewritten the same.
    importLegacy();
    // A second import adds no guide and queues nothing beyond the six already waiting.
    EXPECT_EQ(a->guides().size(), 4);
    EXPECT_EQ(a->sync->pendingCount(), 6);
    a->runSync();
    b->runSync();
    // The imported note reaches b through a normal pass.
    EXPECT_EQ(b->noteOf(1)->title, QStringLiteral("昔のノート"));
}

TEST_F(ImportTest, WithNothingOlderTheImportOnlyQueues)
{
    a->save(note(1));
    importLegacy();
    // With no older library, the import does not create an empty one for the account.
    EXPECT_FALSE(QFileInfo::exists(a->guidesPath()));
    EXPECT_EQ(a->sync->pendingCount(), 1);
    EXPECT_EQ(a->applied, 1);

    // Older guides while the account has no library: exactly the older guides, no built-in ones.
    writeBytes(olderGuides(), MeetingGuideLibrary::encode({MeetingFixtures::guide(5)}));
    importLegacy();
    // When the account has no library yet, it is written with exactly the older guides and no
    // others.
    EXPECT_EQ(a->guides(), QList<MeetingGuide>{MeetingFixtures::guide(5)});
}

TEST_F(ImportTest, RefusalsAndUnreadableSourcesTouchNothing)
{
    MeetingRepository(olderNotes()).save(note(1));
    writeBytes(olderGuides(), MeetingGuideLibrary::encode({MeetingFixtures::guide(5)}));

    // Refused flushes and an import started during a pass must both throw, leaving no notes folder
    // and no library behind.
    a->flushAllowed = false;
    EXPECT_THROW(importLegacy(), MeetingCloudSyncError);
    a->flushAllowed = true;
    QCoro::Task<void> pass = a->sync->sync();
    EXPECT_THROW(importLegacy(), MeetingCloudSyncError);
    TestSupport::run(std::move(pass));
    EXPECT_FALSE(QFileInfo::exists(a->meetingsFolder()));
    EXPECT_FALSE(QFileInfo::exists(a->guidesPath()));

    // A misnamed older note fails the import before anything is copied.
    writeBytes(QDir(olderNotes()).filePath(UuidText::upper(uuid(9)) + ".json"), MeetingRepository::encode(note(8)));
    EXPECT_ANY_THROW(importLegacy());
    EXPECT_FALSE(QFileInfo::exists(a->meetingsFolder()));
    EXPECT_FALSE(QFileInfo::exists(a->guidesPath()));
    // The misnamed file is removed so that the rest of the test reaches the guide step.
    QFile::remove(QDir(olderNotes()).filePath(UuidText::upper(uuid(9)) + ".json"));

    // An account library with a repeated id is refused, not merged into.
    a->writeGuides({MeetingFixtures::guide(1), MeetingFixtures::guide(1, QStringLiteral("二つ目"))});
    const QByteArray library = readBytes(a->guidesPath());
    EXPECT_ANY_THROW(importLegacy());
    EXPECT_EQ(readBytes(a->guidesPath()), library);
    // The note copied before the guides shows at once all the same.
    EXPECT_TRUE(a->noteOf(1));
    EXPECT_GE(a->applied, 1);
}

TEST_F(ImportTest, CountsWhatTheSourcesHold)
{
    // countLegacy gives a pair of counts, older notes then older guides, taken from the sources
    // only.
    EXPECT_EQ(TestSupport::run(a->sync->countLegacy(root())), qMakePair(0, 0));
    MeetingRepository(olderNotes()).save(note(1));
    MeetingRepository(olderNotes()).save(note(2));
    writeBytes(olderGuides(), MeetingGuideLibrary::encode({MeetingFixtures::guide(5)}));
    a->save(note(2));
    // Note 2 already in the account is still counted, so the result is 2 notes and 1 guide.
    EXPECT_EQ(TestSupport::run(a->sync->countLegacy(root())), qMakePair(2, 1));
    // An unparseable older library makes the count throw instead of reporting zero guides.
    writeBytes(olderGuides(), "{");
    EXPECT_ANY_THROW(TestSupport::run(a->sync->countLegacy(root())));
}
