/*
 * Tests for MeetingGuideStore, a guide list kept as one JSON file under a workspace folder that
 * does not yet exist. A reload shows the built-in guides when there is no file, and writes
 * nothing. save and delete_ validate first, then rewrite the whole file with owner-only
 * permissions. A damaged or unreadable file refuses every write until a later reload succeeds, and
 * a failed write keeps both the old file and the list shown.
 */
#include "FileFaults.h"
#include "MeetingFixtures.h"

#include "Stores/MeetingGuideStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace MeetingFixtures;

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns only the permission bits, masked with 0777, or 0 when stat fails.
unsigned mode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class MeetingGuideStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The workspace folder does not exist yet.
    QString folder() const { return dir.filePath(QStringLiteral("users/abc")); }
    QString path() const { return folder() + QStringLiteral("/meeting-guides.json"); }

    QTemporaryDir dir;
};

TEST_F(MeetingGuideStoreTest, FirstStartShowsTheBuiltInGuidesAndWritesTheFileOnFirstSave)
{
    MeetingGuideStore store(path());
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(store.guides().isEmpty());
    store.reload();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_FALSE(store.errorMessage());
    EXPECT_EQ(store.guides(), MeetingGuide::defaults());
    // Reloading alone creates no file; the first save does.
    EXPECT_FALSE(QFile::exists(path()));

    MeetingGuide added{uuid(7), QStringLiteral(" 営業/定例 "), QStringLiteral("URL https://example.com/a\n\"引用\""),
                       {{uuid(8), QStringLiteral("user"), QStringLiteral("相談です")}}};
    ASSERT_TRUE(store.save(added));
    EXPECT_EQ(store.guides(), MeetingGuide::defaults() + QList<MeetingGuide>{added});
    // The save creates the file with mode 0600 and the workspace folder with mode 0700.
    EXPECT_EQ(mode(path()), 0600u);
    EXPECT_EQ(mode(folder()), 0700u);

    // Compact, keys in order, upper-case ids, slashes escaped, plain UTF-8, no line break at the end.
    const QByteArray bytes = read(path());
    EXPECT_TRUE(bytes.startsWith(R"([{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"ソーシング面談","instructions":"目的: )"));
    EXPECT_TRUE(bytes.endsWith(
        R"({"id":"00000000-0000-4000-8000-000000000007","name":" 営業\/定例 ","instructions":"URL https:\/\/example.com\/a\n\"引用\"",)"
        R"("messages":[{"id":"00000000-0000-4000-8000-000000000008","role":"user","text":"相談です"}]}])"));
    // A built-in guide without messages is encoded with an empty messages array.
    EXPECT_TRUE(bytes.contains(R"("messages":[]})"));

    MeetingGuideStore again(path());
    again.reload();
    EXPECT_EQ(again.guides(), store.guides());
    // The static decode gives the same list as a reload from the file.
    EXPECT_EQ(MeetingGuideStore::decode(bytes), store.guides());
}

TEST_F(MeetingGuideStoreTest, SaveReplacesInPlaceAndDeleteRewrites)
{
    MeetingGuideStore store(path());
    store.reload();
    MeetingGuide first = MeetingGuide::defaults().first();
    first.name = QStringLiteral("改名");
    ASSERT_TRUE(store.save(first));
    EXPECT_EQ(store.guides().first().name, QStringLiteral("改名"));
    EXPECT_EQ(store.guides().size(), 2);

    // Deleting an unknown id rewrites the same content and succeeds.
    const QByteArray before = read(path());
    EXPECT_TRUE(store.delete_(uuid(99)));
    EXPECT_EQ(read(path()), before);

    // Without both built-in guides the file holds an empty list, which stays empty.
    EXPECT_TRUE(store.delete_(MeetingGuide::defaults()[0].id));
    EXPECT_TRUE(store.delete_(MeetingGuide::defaults()[1].id));
    // With no guides left, the file holds an empty compact array, and a reload shows an empty
    // list, not the built-in guides.
    EXPECT_EQ(read(path()), "[]");
    store.reload();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_TRUE(store.guides().isEmpty());
    EXPECT_TRUE(store.save(guide()));
}

TEST_F(MeetingGuideStoreTest, ADamagedFileIsNeverOverwritten)
{
    const QByteArray valid = MeetingGuideStore::encode(MeetingGuide::defaults());
    // Two guides sharing an id encode fine, but the load rejects them. The two decoded guides are
    // still shown.
    const QByteArray repeated = MeetingGuideStore::encode({guide(1), guide(1, QStringLiteral("同じid"))});
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype shown;  // guides shown after the failed load
    } cases[] = {
        {"zero bytes", "", 0},
        {"an object", "{}", 0},
        {"not JSON", "[{", 0},
        {"a guide without messages", R"([{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":"a","instructions":"b"}])", 0},
        {"a bad id", R"([{"id":"781d7f66c90845faad6a54b0bb031001","name":"a","instructions":"b","messages":[]}])", 0},
        {"a wrong type", R"([{"id":"781D7F66-C908-45FA-AD6A-54B0BB031001","name":1,"instructions":"b","messages":[]}])", 0},
        {"a repeated id", repeated, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(folder()));
        write(path(), c.bytes);
        MeetingGuideStore store(path());
        store.reload();
        EXPECT_FALSE(store.isLoaded());
        EXPECT_EQ(store.errorMessage(), MeetingGuideStore::loadFailedText());
        EXPECT_EQ(store.guides().size(), c.shown);

        // Writes are refused silently: the load message stays, the file too.
        EXPECT_FALSE(store.save(guide(3)));
        EXPECT_FALSE(store.delete_(uuid(901)));
        EXPECT_EQ(store.errorMessage(), MeetingGuideStore::loadFailedText());
        EXPECT_EQ(read(path()), c.bytes);

        // An invalid guide still gets its own message.
        MeetingGuide blank = guide(3);
        blank.name = QStringLiteral("  ");
        EXPECT_FALSE(store.save(blank));
        EXPECT_EQ(store.errorMessage(), QStringLiteral("ガイド名は1〜100文字で入力してください。"));

        // Repaired (lower-case ids are read too), reloaded: writable again.
        write(path(), QByteArray(valid).replace("781D7F66-C908-45FA-AD6A-54B0BB031001", "781d7f66-c908-45fa-ad6a-54b0bb031001"));
        store.reload();
        EXPECT_TRUE(store.isLoaded());
        EXPECT_FALSE(store.errorMessage());
        EXPECT_EQ(store.guides(), MeetingGuide::defaults());
        EXPECT_TRUE(store.save(guide(3)));
        QFile::remove(path());
    }
}

TEST_F(MeetingGuideStoreTest, AFolderOrAFifoInPlaceOfTheFile)
{
    const struct Case {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path())); }},
        // Not waited for, whatever a writer at its other end would send.
        {"fifo", [&] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        c.make();
        std::optional<FileFaults::FifoWithWriter> fifo;
        // Nothing exists at the path in the fifo case, so a fifo is made there whose writer would
        // send an empty array.
        if (!QFileInfo::exists(path())) {
            ASSERT_TRUE(fifo.emplace(path(), "[]").isValid());
        }
        MeetingGuideStore store(path());
        store.reload();
        EXPECT_FALSE(store.isLoaded());
        EXPECT_EQ(store.errorMessage(), MeetingGuideStore::loadFailedText());
        EXPECT_FALSE(store.save(guide()));
        // The folder or fifo stays in place; the store never replaces it with a file.
        EXPECT_TRUE(QFileInfo(path()).exists() && !QFileInfo(path()).isFile());
    }
}

TEST_F(MeetingGuideStoreTest, AFailedWriteKeepsTheListAndSaysSo)
{
    // The folder cannot be made: its parent is a file (tests run as root, so modes prove nothing).
    write(dir.filePath(QStringLiteral("users")), "not a folder");
    MeetingGuideStore store(path());
    store.reload();
    ASSERT_TRUE(store.isLoaded());
    QSignalSpy guidesChanged(&store, &MeetingGuideStore::guidesChanged);
    EXPECT_FALSE(store.save(guide()));
    EXPECT_EQ(store.errorMessage(), MeetingGuideStore::saveFailedText());
    EXPECT_EQ(store.guides(), MeetingGuide::defaults());
    // The failed save leaves the list unchanged and emits no guidesChanged.
    EXPECT_EQ(guidesChanged.count(), 0);
    EXPECT_TRUE(store.isLoaded());

    // With the blocking file gone, the save can create the folder, succeeds and clears the
    // message.
    QFile::remove(dir.filePath(QStringLiteral("users")));
    EXPECT_TRUE(store.save(guide()));
    EXPECT_FALSE(store.errorMessage());
    EXPECT_EQ(guidesChanged.count(), 1);
}

TEST_F(MeetingGuideStoreTest, AFullDiskKeepsTheOldFileAndTheList)
{
    MeetingGuideStore store(path());
    store.reload();
    ASSERT_TRUE(store.save(guide(1)));
    const QByteArray before = read(path());
    const QList<MeetingGuide> shown = store.guides();

    bool saved = true;
    {
        // Files are capped at half the old file's size while this scope lasts, so the new file
        // cannot be written whole.
        const FileFaults::FileSizeLimit full(before.size() / 2);
        saved = store.save(guide(2));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(store.errorMessage(), MeetingGuideStore::saveFailedText());
    EXPECT_EQ(store.guides(), shown);
    EXPECT_EQ(read(path()), before);
    store.reload();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.guides(), shown);
}

TEST_F(MeetingGuideStoreTest, ReloadRemovesWhatKilledWritesLeft)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    write(path(), "[]");
    // The first file is named after the store's path plus a dot and a suffix, as a leftover from
    // an interrupted write would be. The reload deletes it but keeps the editor backup.
    write(path() + QStringLiteral(".Qw3rTy"), "[{\"id\"");
    write(folder() + QStringLiteral("/meeting-guides.json~"), "an editor's backup");
    MeetingGuideStore store(path());
    store.reload();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("meeting-guides.json"), QStringLiteral("meeting-guides.json~")}));
}

TEST_F(MeetingGuideStoreTest, ValidationComesFirstAndTextIsStoredAsTyped)
{
    MeetingGuideStore store(path());
    MeetingGuide invalid = guide();
    invalid.instructions = QStringLiteral("\n \n");
    // Validation runs before any load check, so an invalid guide is refused with its own message
    // even before the first reload.
    EXPECT_FALSE(store.save(invalid));
    EXPECT_EQ(store.errorMessage(), QStringLiteral("指示文は1〜12,000文字で入力してください。"));

    store.reload();
    // A successful reload clears the validation message.
    EXPECT_FALSE(store.errorMessage());
    MeetingGuide padded = guide();
    padded.name = QStringLiteral("  名前  ");
    ASSERT_TRUE(store.save(padded));
    MeetingGuideStore again(path());
    again.reload();
    // The padded name is stored and read back untrimmed.
    EXPECT_EQ(again.guides().last().name, QStringLiteral("  名前  "));

    // Observers hear only real changes.
    QSignalSpy guidesChanged(&store, &MeetingGuideStore::guidesChanged);
    QSignalSpy loadedChanged(&store, &MeetingGuideStore::isLoadedChanged);
    // Reloading an unchanged file emits neither guidesChanged nor isLoadedChanged.
    store.reload();
    EXPECT_EQ(guidesChanged.count(), 0);
    EXPECT_EQ(loadedChanged.count(), 0);
}

} // namespace
