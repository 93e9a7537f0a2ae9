/*
 * Checks the meeting repository's on-disk behaviour. Save creates every missing folder up to the
 * meetings folder with mode 0700 and writes each note as a one-line "<UPPER-UUID>.json" file with
 * mode 0600. Load returns the notes with the latest start first and keeps listing order for equal
 * starts. One bad "*.json" entry fails the whole load, reported as a decode error or as a
 * repository error kind, and the entry is left in place. Only leftovers of interrupted saves are
 * deleted. Each test's repository points at a "users/abc/meetings" folder that does not yet exist
 * inside a fresh temporary directory.
 */
#include "FileFaults.h"

#include "Models/MeetingRecord.h"
#include "Services/MeetingRepository.h"
#include "Services/MeetingRepositoryError.h"
#include "Support/Json.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns only the permission bits, masked with 0777. A failed stat gives 0, so a missing path
// shows up as a wrong mode in the assertion rather than as an error. stat follows symbolic links.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Every call draws fresh random ids, so two records never share an id even with equal starts. The
// end (start + 3600.5) and the segment time (start + 0.123456789) carry fractional seconds, so the
// equality checks after load show that fractions survive the round trip.
MeetingRecord record(double start, QString title = QStringLiteral("定例"))
{
    MeetingRecord r;
    r.id = QUuid::createUuid();
    r.eventID = QUuid::createUuid();
    r.occurrenceKey = UuidText::upper(r.eventID);
    r.title = std::move(title);
    r.start = Date(start);
    r.end = Date(start + 3600.5);
    r.segments = {MeetingSegment {
        QUuid::createUuid(), MeetingAudioSource::mixed, Date(start + 0.123456789), QStringLiteral("こんにちは"), true}};
    return r;
}

// A failed ASSERT here returns only from this helper, and the caller goes on. WriteOnly truncates
// an existing file, and the QFile closes when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class MeetingRepositoryTest : public ::testing::Test {
protected:
    // Declared first because members initialize in declaration order, and the folder and
    // repository below are built from this directory.
    QTemporaryDir temp;
    // A workspace folder that does not exist yet, like a new account's.
    QString folder = temp.filePath(QStringLiteral("users/abc/meetings"));
    MeetingRepository repository {folder};

    // The error kind of a failed load, or none when it loaded.
    std::optional<QString> loadFailure() const
    {
        try {
            repository.load();
        } catch (const MeetingRepositoryError &e) {
            return QStringLiteral("repository:%1").arg(static_cast<int>(e.kind()));
        } catch (const JsonDecodeError &) {
            return QStringLiteral("decode");
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(MeetingRepositoryTest, SavesPrivatelyAndLoadsExactlyNewestFirst)
{
    // Loading a folder that does not exist yields an empty list and does not create the folder.
    EXPECT_TRUE(repository.load().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));

    const MeetingRecord older = record(700000000.25);
    MeetingRecord newer = record(700090000);
    // An empty chat list and a URL with a percent-encoded query check that these fields come back
    // exactly as saved.
    newer.chat = QList<MeetingChatTurn> {};
    newer.url = QUrl(QStringLiteral("https://meet.example.com/x?y=%E3%81%82"));
    repository.save(older);
    repository.save(newer);

    // Each folder the save created gets 0700, not only the meetings folder: users, users/abc and
    // meetings.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(temp.filePath(QStringLiteral("users/abc"))), 0700u);
    EXPECT_EQ(modeOf(temp.filePath(QStringLiteral("users"))), 0700u);
    const QString olderFile = folder + u'/' + UuidText::upper(older.id) + QStringLiteral(".json");
    EXPECT_EQ(modeOf(olderFile), 0600u);
    // newer starts at 700090000, after older's 700000000.25, so it comes first.
    EXPECT_EQ(repository.load(), (QList<MeetingRecord> {newer, older}));

    // Modes are set again on every save; a second save replaces the content.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(olderFile).constData(), 0644), 0);
    MeetingRecord changed = older;
    changed.notes = QStringLiteral("追記");
    repository.save(changed);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(olderFile), 0600u);
    EXPECT_EQ(repository.load(), (QList<MeetingRecord> {newer, changed}));
    // Exactly two files remain, so the overwrite left no temporary file or copy beside the note.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QFile written(olderFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains('\n'));
}

TEST_F(MeetingRepositoryTest, IgnoresOtherEntriesAndKeepsListingOrderForEqualStarts)
{
    const MeetingRecord a = record(5000);
    const MeetingRecord b = record(5000);
    const MeetingRecord later = record(9000);
    for (const MeetingRecord &r : {a, b, later})
        repository.save(r);
    // A non-.json file, an upper-case ".JSON" file holding invalid bytes and a subfolder neither
    // fail the load nor appear in it. OTHER.JSON shows that the suffix match is case-sensitive.
    writeFile(folder + QStringLiteral("/notes.txt"), "not a note");
    writeFile(folder + QStringLiteral("/OTHER.JSON"), "{");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));

    const QList<MeetingRecord> loaded = repository.load();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0], later);
    // Equal starts keep the listing's order, whatever it is.
    const QStringList listed = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Unsorted);
    const int indexA = static_cast<int>(listed.indexOf(UuidText::upper(a.id) + QStringLiteral(".json")));
    const int indexB = static_cast<int>(listed.indexOf(UuidText::upper(b.id) + QStringLiteral(".json")));
    EXPECT_EQ(loaded[1].id, indexA < indexB ? a.id : b.id);
}

TEST_F(MeetingRepositoryTest, OneBadFileFailsTheWholeLoadAndIsLeftAlone)
{
    // Three good notes come first, so each case shows a single bad file failing a load that would
    // otherwise return three.
    for (int i = 0; i < 3; ++i)
        repository.save(record(1000 + i));
    const MeetingRecord valid = record(42);
    struct Case {
        const char *name;
        QString file;
        QByteArray bytes;
        QString failure;
    };
    const QByteArray validBytes = MeetingRepository::encode(valid);
    // Three decode cases: half of a valid encoding, "{}" under a hidden name (so hidden files are
    // read), and an empty file. Two corruptFile cases: valid bytes under a name other than the
    // record's upper-case id, either in lower case or with another uuid.
    const Case cases[] = {
        {"truncated", QStringLiteral("truncated.json"), validBytes.left(validBytes.size() / 2),
            QStringLiteral("decode")},
        {"hidden and invalid", QStringLiteral(".hidden.json"), "{}", QStringLiteral("decode")},
        {"empty", QStringLiteral("empty.json"), "", QStringLiteral("decode")},
        {"named in lower case", UuidText::lower(valid.id) + QStringLiteral(".json"), validBytes,
            QStringLiteral("repository:%1").arg(static_cast<int>(MeetingRepositoryError::Kind::corruptFile))},
        {"named after another id", UuidText::upper(QUuid::createUuid()) + QStringLiteral(".json"), validBytes,
            QStringLiteral("repository:%1").arg(static_cast<int>(MeetingRepositoryError::Kind::corruptFile))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + c.file;
        writeFile(path, c.bytes);
        EXPECT_EQ(loadFailure(), c.failure);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Load must neither repair nor delete the bad file.
        EXPECT_EQ(file.readAll(), c.bytes); // untouched
        file.close();
        // Removed before the next case, so each case has exactly one bad file.
        QFile::remove(path);
    }
    // A directory named like a note fails with kind read, unlike the directory "sub" above, which
    // was ignored.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.json")));
    EXPECT_EQ(loadFailure(), QStringLiteral("repository:%1").arg(static_cast<int>(MeetingRepositoryError::Kind::read)));
    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("folder.json")));
    // A FIFO is no note either, whatever a writer at its other end would send: it is not waited for.
    {
        const QString fifo = folder + u'/' + UuidText::upper(valid.id) + QStringLiteral(".json");
        // Put under the valid record's own name with valid bytes waiting, so only the entry's type
        // can make the load fail.
        const FileFaults::FifoWithWriter writer(fifo, validBytes);
        ASSERT_TRUE(writer.isValid());
        EXPECT_EQ(
            loadFailure(), QStringLiteral("repository:%1").arg(static_cast<int>(MeetingRepositoryError::Kind::read)));
        // The FIFO is left in place, like the other bad entries.
        EXPECT_TRUE(QFileInfo(fifo).exists());
        QFile::remove(fifo);
    }
    // With every bad entry gone, the three good notes load again.
    EXPECT_EQ(repository.load().size(), 3);
}

TEST_F(MeetingRepositoryTest, LoadingRemovesWhatKilledSavesLeftAndNothingElse)
{
    const MeetingRecord saved = record(1000);
    repository.save(saved);
    const QString name = UuidText::upper(saved.id) + QStringLiteral(".json");
    // A save killed before its temporary file took the note's place leaves it beside the note.
    const QStringList leftovers = {name + QStringLiteral(".Xq3vB7"), UuidText::upper(QUuid::createUuid())
                                                                         + QStringLiteral(".json.a1B2c3")};
    // These names only look like leftovers and must survive: a ".bak" suffix, a non-note base with
    // a six-character tail, and a lower-case uuid base. The leftovers above are an upper-case note
    // name plus a dot and six characters, whether or not that note exists.
    const QStringList others = {name + QStringLiteral(".bak"), QStringLiteral("notes.txt.Xq3vB7"),
        UuidText::lower(saved.id) + QStringLiteral(".json.Xq3vB7")};
    // Each file holds only the first 40 bytes of an encoding, so none would decode. The load still
    // returns just the saved note.
    for (const QString &file : leftovers + others)
        writeFile(folder + u'/' + file, MeetingRepository::encode(saved).left(40));

    EXPECT_EQ(repository.load(), QList<MeetingRecord>{saved});
    QStringList expected = others;
    expected << name;
    expected.sort();
    // The expected listing is the untouched names plus the note, sorted to match QDir::Name. Both
    // leftovers are gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

TEST_F(MeetingRepositoryTest, FolderThatIsAFileFailsLoadAndSave)
{
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("users/abc"))));
    // A regular file now sits where the meetings folder belongs, so load reports kind listing and
    // save throws.
    writeFile(folder, "a plain file where the folder belongs");
    EXPECT_EQ(
        loadFailure(), QStringLiteral("repository:%1").arg(static_cast<int>(MeetingRepositoryError::Kind::listing)));
    EXPECT_THROW(repository.save(record(1)), MeetingRepositoryError);

    // A folder under a plain file cannot be created (what a refused write looks like for root).
    const MeetingRepository below(folder + QStringLiteral("/meetings"));
    EXPECT_THROW(below.save(record(1)), MeetingRepositoryError);
}
