#pragma once

#include "Support/SqliteStatement.h"

#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

struct sqlite3;

// One SQLite connection, closed when it goes out of scope. Calls answer the library's result
// code; extended codes are on (SQLITE_READONLY_ROLLBACK, SQLITE_IOERR_SHORT_READ, ...), so compare
// with primaryCode() when only the family matters. Not shared between threads.
class SqliteDatabase {
public:
    // Called with the text of each statement as it starts running (SQL text or "BEGIN IMMEDIATE").
    using StatementObserver = std::function<void(std::string_view sql)>;

    SqliteDatabase() = default;
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;
    ~SqliteDatabase() { close(); }

    // Opens the path with the library's SQLITE_OPEN_* flags and the default VFS. On failure no
    // connection is kept and the code says why. Something at the path that is not a readable
    // regular file (a FIFO, a folder) cannot be opened.
    int open(const QString &path, int flags);
    bool isOpen() const { return m_handle != nullptr; }
    // Closes the connection; an open transaction is rolled back by the library.
    void close();

    // Prepares the whole text as one statement. On failure the statement stays invalid.
    int prepare(std::string_view sql, SqliteStatement &statement);
    // Runs statements that return no rows, such as a schema batch or "COMMIT".
    int execute(const char *sql);

    // The extended code and message of the last failed call on this connection.
    int errorCode() const;
    QString errorMessage() const;

    void setStatementObserver(StatementObserver observer);

    sqlite3 *handle() const { return m_handle; }

    static int primaryCode(int code) { return code & 0xFF; }
    // The library's English text for a code.
    static QString describe(int code);

private:
    void installTrace();

    sqlite3 *m_handle = nullptr;
    std::unique_ptr<StatementObserver> m_observer;
};
