// The program's own settings file: private to the user, and never waited for.
#include "FileFaults.h"

#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Returns the permission bits of the path itself; the 07777 mask keeps setuid, setgid and sticky
// along with rwx. lstat does not follow a symbolic link, and the result is -1 if the path cannot
// be examined.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The user's configuration folder inside a temporary home folder, and the usual umask, for one test.
class UserDefaultsTest : public ::testing::Test {
protected:
    // Points HOME at a temporary folder so that the generic config location lies inside it. Sets
    // umask 022, so a file created with default permissions would be 0644 and the private modes
    // must come from the code under test. The last assertion confirms the redirection took effect.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        m_previousMask = ::umask(022);
        ASSERT_TRUE(folder().startsWith(m_dir.path()));
    }

    // Restores the umask and HOME in the reverse order of SetUp.
    void TearDown() override
    {
        ::umask(m_previousMask);
        qputenv("HOME", m_previousHome);
    }

    QString folder() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("jp.sorvel"));
    }
    QString path() const { return QDir(folder()).filePath(QStringLiteral("app.conf")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    mode_t m_previousMask = 022;
};

} // namespace

// Whether the folder is new or was left readable by others (0755 and 0644), after a write it must
// be 0700 and the file 0600, and the value must read back through a plain QSettings.
TEST_F(UserDefaultsTest, TheFileAndItsFolderArePrivate)
{
    const struct Case {
        const char *name;
        std::function<void()> before;
    } cases[] = {
        {"firstStart", [] {}},
        {"madeOpenByAnEarlierVersion", [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             QFile file(path());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\nriRavedConnectionID=C0FFEE00-0000-4000-8000-000000000001\n");
             file.close();
             ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no folder at all.
        QDir(folder()).removeRecursively();
        c.before();
        {
            const auto defaults = UserDefaults::standard();
            defaults->setValue(QStringLiteral("riRavedEndpoint"), QStringLiteral("https://cloud.test"));
            defaults->sync();
            EXPECT_EQ(defaults->status(), QSettings::NoError);
        }
        EXPECT_EQ(modeOf(folder()), 0700);
        EXPECT_EQ(modeOf(path()), 0600);
        EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value(QStringLiteral("riRavedEndpoint")),
                  QStringLiteral("https://cloud.test"));

        // Written again (the library replaces the whole file), it stays private.
        UserDefaults::standard()->setValue(QStringLiteral("sorvelAuthKind"), QStringLiteral("identity"));
        // Checked again after a further setValue through a newly obtained standard() object.
        EXPECT_EQ(modeOf(path()), 0600);
    }
}

// A FIFO stands where the file belongs, with a writer ready to feed it settings. Reading must
// neither block on it nor see its keys, and sync must leave the FIFO in place instead of a regular
// file.
TEST_F(UserDefaultsTest, AFifoInPlaceOfTheFileReadsAsNoSettingsWithoutWaiting)
{
    const FileFaults::FifoWithWriter writer(path(), "[General]\nriRavedEndpoint=https://elsewhere.test\n");
    ASSERT_TRUE(writer.isValid());
    const auto defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults->contains(QStringLiteral("riRavedEndpoint")));
    defaults->setValue(QStringLiteral("riRavedEndpoint"), QStringLiteral("https://cloud.test"));
    defaults->sync();
    EXPECT_TRUE(QFileInfo(path()).exists() && !QFileInfo(path()).isFile());
}
