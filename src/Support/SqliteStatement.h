#pragma once

#include <QByteArrayView>

#include <string_view>
#include <utility>

struct sqlite3_stmt;

// One prepared statement, finalized when it goes out of scope. Every call answers the library's
// result code (SQLITE_OK, SQLITE_ROW, SQLITE_DONE or an error) so that callers can tell damage
// apart from a busy or failing disk; the database's errorCode() has the extended code.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt *handle) : m_handle(handle) {}
    SqliteStatement(SqliteStatement &&other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement() { finalize(); }

    bool isValid() const { return m_handle != nullptr; }
    sqlite3_stmt *handle() const { return m_handle; }

    // Parameters are numbered from 1. Without copy the bytes must stay alive and unchanged until
    // the statement is reset, rebound or finalized.
    int bindText(int index, std::string_view utf8, bool copy = true);
    int bindBlob(int index, QByteArrayView bytes, bool copy = true);
    int bindInt(int index, qint64 value);

    int step();
    // Makes the statement ready to run again; bindings are kept until rebound or cleared.
    int reset();
    int clearBindings();
    int finalize();

    // Column values of the current row, valid until the next step, reset or finalize.
    // A NULL or empty value gives an empty view.
    QByteArrayView columnBlob(int column) const;
    std::string_view columnText(int column) const;
    qint64 columnInt(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;

private:
    sqlite3_stmt *m_handle = nullptr;
};
