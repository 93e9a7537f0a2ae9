/*
 * Checks SqliteDatabase and SqliteStatement, whose calls answer SQLite result codes, against a
 * database file in a fresh temporary folder for each test. The fixture's create() makes the file
 * with one table t, and each test then opens its own connections to it. The cases cover failed
 * opens, reuse of one statement with bound blobs, result codes kept for classification, and the
 * observer that sees each run of a statement.
 */
#include "FileFaults.h"

#include "Support/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    // Each fixture has its own QTemporaryDir, so test.db is missing at the start of every test.
    QString path() const { return m_dir.filePath(QStringLiteral("test.db")); }

    // The ASSERTs here return only from create, and database lives only in this function, so after
    // it runs just the file with table t remains.
    void create()
    {
        SqliteDatabase database;
        ASSERT_EQ(database.open(path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
        ASSERT_EQ(database.execute("CREATE TABLE t (k TEXT PRIMARY KEY, v BLOB)"), SQLITE_OK);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SqliteDatabaseTest, OpenFailuresKeepNoConnection)
{
    struct Case {
        const char *name;
        QString path;
        int flags;
        int expected;
    };
    // blocker is an ordinary file, so the path file/x.db has a file where a folder must be.
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The library would wait in its open for a writer of the FIFO; this one has a writer that lets
    // such a wait through, with a database header.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.db"));
    // The 16-byte format string plus 84 zero bytes make up the 100-byte file header.
    const FileFaults::FifoWithWriter writer(fifo, QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0'));
    ASSERT_TRUE(writer.isValid());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.db")));
    const Case cases[] = {
        {"missingWithoutCreate", path(), SQLITE_OPEN_READWRITE, SQLITE_CANTOPEN},
        {"missingReadOnly", path(), SQLITE_OPEN_READONLY, SQLITE_CANTOPEN},
        {"parentIsAFile", m_dir.filePath(QStringLiteral("file/x.db")), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
         SQLITE_CANTOPEN},
        {"fifoReadOnly", fifo, SQLITE_OPEN_READONLY, SQLITE_CANTOPEN},
        {"fifoReadWrite", fifo, SQLITE_OPEN_READWRITE, SQLITE_CANTOPEN},
        {"folder", m_dir.filePath(QStringLiteral("folder.db")), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
         SQLITE_CANTOPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SqliteDatabase database;
        // primaryCode reduces the answer to its primary code, and after every failed open the
        // connection must report itself closed.
        EXPECT_EQ(SqliteDatabase::primaryCode(database.open(c.path, c.flags)), c.expected);
        EXPECT_FALSE(database.isOpen());
    }
}

TEST_F(SqliteDatabaseTest, OneStatementServesManyRowsAndBlobsRoundTrip)
{
    create();
    SqliteDatabase database;
    ASSERT_EQ(database.open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    SqliteStatement insert;
    ASSERT_EQ(database.prepare("INSERT INTO t(k, v) VALUES(?, ?)", insert), SQLITE_OK);
    // The values are a blob with an embedded zero byte, an empty blob and one of 100000 bytes.
    const QByteArray values[] = {QByteArray("a\0b", 3), QByteArray(), QByteArray(100000, 'x')};
    for (int i = 0; i < 3; ++i) {
        const std::string key = "k" + std::to_string(i);
        ASSERT_EQ(insert.bindText(1, key, false), SQLITE_OK);
        ASSERT_EQ(insert.bindBlob(2, values[i], false), SQLITE_OK);
        ASSERT_EQ(insert.step(), SQLITE_DONE);
        ASSERT_EQ(insert.reset(), SQLITE_OK);
    }
    // A repeated key fails the step; reset answers the same code and the statement stays usable.
    ASSERT_EQ(insert.bindText(1, "k0"), SQLITE_OK);
    // The connection's errorCode reports the same extended code that step answered, while reset
    // reduces to SQLITE_CONSTRAINT only after primaryCode.
    EXPECT_EQ(insert.step(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(database.errorCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(SqliteDatabase::primaryCode(insert.reset()), SQLITE_CONSTRAINT);

    SqliteStatement select;
    // ORDER BY k returns k0, k1 and k2, which matches values[i], and column 2 tells a blob from
    // NULL.
    ASSERT_EQ(database.prepare("SELECT k, v, typeof(v) FROM t ORDER BY k", select), SQLITE_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(select.step(), SQLITE_ROW);
        EXPECT_EQ(select.columnText(0), "k" + std::to_string(i));
        EXPECT_EQ(select.columnBlob(1).toByteArray(), values[i]);
        // An empty blob stays a blob, not NULL.
        EXPECT_EQ(select.columnText(2), "blob");
    }
    EXPECT_EQ(select.step(), SQLITE_DONE);
}

TEST_F(SqliteDatabaseTest, ErrorsKeepTheirCodesForClassification)
{
    create();
    SqliteDatabase database;
    ASSERT_EQ(database.open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    SqliteStatement statement;
    // A failed prepare leaves the statement invalid and the message on the connection. Empty SQL
    // answers SQLITE_MISUSE.
    EXPECT_EQ(database.prepare("SELECT v FROM missing", statement), SQLITE_ERROR);
    EXPECT_FALSE(statement.isValid());
    EXPECT_TRUE(database.errorMessage().contains(QStringLiteral("no such table")));
    EXPECT_EQ(database.prepare("", statement), SQLITE_MISUSE);

    // A second connection holding the write lock makes ours busy, with no waiting.
    SqliteDatabase other;
    ASSERT_EQ(other.open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(other.execute("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(database.execute("BEGIN IMMEDIATE"), SQLITE_BUSY);
    // A connection that has not read the schema yet is busy already while preparing.
    SqliteDatabase fresh;
    ASSERT_EQ(fresh.open(path(), SQLITE_OPEN_READONLY), SQLITE_OK);
    // fresh is read-only, and it still cannot read the schema while the other connection holds its
    // exclusive lock.
    EXPECT_EQ(fresh.prepare("SELECT v FROM t", statement), SQLITE_BUSY);
    EXPECT_FALSE(SqliteDatabase::describe(SQLITE_BUSY).isEmpty());
}

TEST_F(SqliteDatabaseTest, ObserverSeesEachRunOfEachStatement)
{
    create();
    SqliteDatabase database;
    QStringList seen;
    // The observer is set before open and still fires on the connection that open makes.
    database.setStatementObserver([&](std::string_view sql) { seen.append(QString::fromUtf8(sql)); });
    ASSERT_EQ(database.open(path(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(database.execute("BEGIN IMMEDIATE"), SQLITE_OK);
    SqliteStatement insert;
    ASSERT_EQ(database.prepare("INSERT INTO t(k) VALUES(?)", insert), SQLITE_OK);
    for (const char *key : {"a", "b"}) {
        insert.bindText(1, key);
        ASSERT_EQ(insert.step(), SQLITE_DONE);
        insert.reset();
    }
    ASSERT_EQ(database.execute("COMMIT"), SQLITE_OK);
    // Each step of the prepared insert reports its SQL text once, with ? as written, so two runs
    // give two entries.
    EXPECT_EQ(seen, QStringList({QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("INSERT INTO t(k) VALUES(?)"),
                                 QStringLiteral("INSERT INTO t(k) VALUES(?)"), QStringLiteral("COMMIT")}));

    // Moving the connection keeps its observer; clearing it stops the calls.
    SqliteDatabase moved = std::move(database);
    // The moved-from connection is closed. The moved-to one keeps reporting, so its DELETE raises
    // the count from 4 to 5.
    EXPECT_FALSE(database.isOpen());
    ASSERT_EQ(moved.execute("DELETE FROM t"), SQLITE_OK);
    EXPECT_EQ(seen.size(), 5);
    moved.setStatementObserver({});
    // With the observer cleared, this DELETE runs unseen and the count stays at 5.
    ASSERT_EQ(moved.execute("DELETE FROM t"), SQLITE_OK);
    EXPECT_EQ(seen.size(), 5);
}
