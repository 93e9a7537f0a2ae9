// The listing of local documents reuses what did not change and reads again what did.
#include "DocumentSyncFixture.h"

#include "Services/MeetingDocumentListing.h"

#include <QDateTime>

using namespace DocumentSync;

namespace {

class ListingTest : public ::testing::Test {
protected:
    // Every path below hangs off this workspace folder inside the fixture's temporary directory,
    // so each test starts with an empty folder of its own.
    QString folder() const { return m_dir.filePath(QStringLiteral("users/W")); }
    // A new repository value is built on every call over the "meetings" folder in the workspace.
    // Tests write notes through it while the listing under test reads the same files.
    MeetingRepository notes() const { return MeetingRepository(QDir(folder()).filePath(QStringLiteral("meetings"))); }
    QString guidesPath() const { return QDir(folder()).filePath(QStringLiteral("meeting-guides.json")); }

    // What a listing without any reuse gives.
    MeetingDocumentListing::Documents fresh() const
    {
        // A new listing is built on each call, so nothing from an earlier read can carry over.
        // Comparing against it checks that reuse never changes a result.
        return MeetingDocumentListing(folder(), std::nullopt, std::nullopt).read();
    }

    // Two listings match when they have the same key set and, for each key, the same hash and an
    // equal decoded body. The key goes into the failure message so a mismatch names the document.
    // The ASSERTs return early, before b.value() is read for a key that b lacks.
    static void expectSame(const MeetingDocumentListing::Documents &a, const MeetingDocumentListing::Documents &b)
    {
        ASSERT_EQ(a.keys().size(), b.keys().size());
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            ASSERT_TRUE(b.contains(it.key())) << it.key().toStdString();
            EXPECT_EQ(it->hash, b.value(it.key()).hash) << it.key().toStdString();
            EXPECT_EQ(*it->body, *b.value(it.key()).body);
        }
    }

    // QTemporaryDir removes the directory and everything in it when the fixture is destroyed, so
    // files never leak into the next test.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ListingTest, ReusedDocumentsAreWhatAFreshReadGives)
{
    // Every file counts as settled: the clock stands well after their writes.
    qint64 now = QDateTime::currentMSecsSinceEpoch() + 60'000;
    // The clock lambda captures `now` by reference, so each later `now += 60'000` moves this
    // listing's clock forward a minute without building a new listing. The listing exists before
    // any file is written.
    MeetingDocumentListing listing(folder(), std::nullopt, std::nullopt, [&] { return now; });
    notes().save(note(1));
    notes().save(note(2));
    writeBytes(guidesPath(), MeetingGuideLibrary::encode({MeetingFixtures::guide(1)}));
    // Two reads in a row: the second can draw on what the first saw, and both must equal a fresh
    // read.
    expectSame(listing.read(), fresh());
    expectSame(listing.read(), fresh());

    // The steps run in order on the state the previous step left, so reordering them changes what
    // is tested. "note_edited_same_size" saves two titles of equal length in turn, so the file
    // keeps its size and only its content differs.
    const struct Step {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"note_edited_same_size", [&] { notes().save(note(1, QStringLiteral("週次定例X"))); notes().save(note(1, QStringLiteral("週次定例Y"))); }},
        {"note_added", [&] { notes().save(note(3)); }},
        {"note_removed", [&] { QFile::remove(QDir(notes().directory()).filePath(UuidText::upper(MeetingFixtures::uuid(2)) + ".json")); }},
        {"guides_rewritten", [&] { writeBytes(guidesPath(), MeetingGuideLibrary::encode({MeetingFixtures::guide(1), MeetingFixtures::guide(2)})); }},
        {"guides_removed", [&] { QFile::remove(guidesPath()); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Moving the clock a minute after each change puts the changed file's write time well in
        // the past. Each step therefore checks change detection on settled files.
        now += 60'000;
        expectSame(listing.read(), fresh());
        expectSame(listing.read(), fresh());
    }

    // A damaged file fails the listing as a fresh read does, also after reuse.
    writeBytes(QDir(notes().directory()).filePath(UuidText::upper(MeetingFixtures::uuid(1)) + ".json"), "{");
    now += 60'000;
    EXPECT_ANY_THROW(listing.read());
    EXPECT_ANY_THROW(fresh());
}

TEST_F(ListingTest, AnEntryThatFailsAFreshReadFailsTheListingAfterReuse)
{
    qint64 now = QDateTime::currentMSecsSinceEpoch() + 60'000;
    MeetingDocumentListing listing(folder(), std::nullopt, std::nullopt, [&] { return now; });
    notes().save(note(1));
    notes().save(note(2));
    // Gives the file a note numbered n would be saved under. It is used for saved notes (1, 2) and
    // for numbers never saved (8, 9).
    const auto fileOf = [&](int n) {
        return QDir(notes().directory()).filePath(UuidText::upper(MeetingFixtures::uuid(n)) + ".json");
    };

    // Each case spoils the folder so that a fresh read throws, then mends it. "dangling_link" puts
    // a symbolic link to a missing file under note 9's name. "note_under_another_name" copies note
    // 1's content under note 9's name. "folder_named_like_a_note" puts a directory where a note
    // file would be.
    const struct Case {
        const char *name;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        {"dangling_link", [&] { ASSERT_TRUE(QFile::link(fileOf(8) + ".gone", fileOf(9))); },
            [&] { QFile::remove(fileOf(9)); }},
        {"note_under_another_name", [&] { ASSERT_TRUE(QFile::copy(fileOf(1), fileOf(9))); },
            [&] { QFile::remove(fileOf(9)); }},
        {"folder_named_like_a_note", [&] { ASSERT_TRUE(QDir().mkpath(fileOf(9))); }, [&] { QDir().rmdir(fileOf(9)); }},
        {"note_damaged", [&] { writeBytes(fileOf(2), "{"); }, [&] { notes().save(note(2)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        now += 60'000;
        // Reading once before the damage gives the listing the good state to reuse when it meets
        // the spoiled folder.
        expectSame(listing.read(), fresh());
        c.spoil();
        now += 60'000;
        // The fresh read is checked first, which proves the spoiled folder really fails, before
        // the reusing listing is asked.
        EXPECT_ANY_THROW(fresh());
        EXPECT_ANY_THROW(listing.read());
        c.mend();
        now += 60'000;
        // After the mend the listing must again equal a fresh read, so one failure does not leave
        // it stuck.
        expectSame(listing.read(), fresh());
    }
}

TEST_F(ListingTest, AFileChangedCloseToAReadIsReadAgain)
{
    // The clock stands at the moment of the writes: nothing is settled, so an edit that keeps
    // size and times (within one clock tick) is still seen.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The clock returns the same instant on every call, so the files written here never become
    // settled.
    MeetingDocumentListing listing(folder(), std::nullopt, std::nullopt, [&] { return now; });
    notes().save(note(1, QStringLiteral("版A")));
    const QString path = QDir(notes().directory()).filePath(UuidText::upper(MeetingFixtures::uuid(1)) + ".json");
    const QDateTime modified = QFileInfo(path).lastModified();
    listing.read();
    // The titles have the same length and the old modification time is put back below, so size and
    // time match what the first read saw. Only the content differs.
    notes().save(note(1, QStringLiteral("版B")));
    QFile file(path);
    // QFile::setFileTime works only on an open file, hence the ReadWrite open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    expectSame(listing.read(), fresh());
    // The new title is read out of the decoded body to prove the listing shows the new content,
    // not merely that both sides agree.
    EXPECT_EQ(listing.read().value(meetingKey(1)).body->member(u"title")->stringValue()->toStdString(), "版B");
}
