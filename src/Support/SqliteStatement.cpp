/*
 * Wraps a prepared statement's handle and passes each call straight to the SQLite C library,
 * returning its code. Move assignment and finalize keep one owner per handle. The column readers
 * turn the library's pointer and byte count into views that borrow the row's memory.
 */
#include "Support/SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized first; otherwise its handle would leak when
        // overwritten.
        finalize();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

int SqliteStatement::bindText(int index, std::string_view utf8, bool copy)
{
    // SQLITE_TRANSIENT makes the library copy the bytes, while SQLITE_STATIC borrows them, hence
    // the lifetime rule for copy = false.
    return sqlite3_bind_text64(m_handle, index, utf8.data(), utf8.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                               SQLITE_UTF8);
}

int SqliteStatement::bindBlob(int index, QByteArrayView bytes, bool copy)
{
    // A null pointer would bind NULL instead of an empty blob.
    static const char kEmpty = 0;
    const char *data = bytes.data() ? bytes.data() : &kEmpty;
    return sqlite3_bind_blob64(m_handle, index, data, static_cast<sqlite3_uint64>(bytes.size()),
                               copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
}

int SqliteStatement::bindInt(int index, qint64 value)
{
    return sqlite3_bind_int64(m_handle, index, value);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_handle);
}

int SqliteStatement::reset()
{
    return sqlite3_reset(m_handle);
}

int SqliteStatement::clearBindings()
{
    return sqlite3_clear_bindings(m_handle);
}

int SqliteStatement::finalize()
{
    if (!m_handle)
        return SQLITE_OK;
    const int result = sqlite3_finalize(m_handle);
    // Cleared so a later finalize, including the destructor's, returns SQLITE_OK instead of
    // finalizing twice.
    m_handle = nullptr;
    return result;
}

QByteArrayView SqliteStatement::columnBlob(int column) const
{
    const void *data = sqlite3_column_blob(m_handle, column);
    const int size = sqlite3_column_bytes(m_handle, column);
    if (!data || size <= 0)
        return {};
    return QByteArrayView(static_cast<const char *>(data), size);
}

std::string_view SqliteStatement::columnText(int column) const
{
    const unsigned char *data = sqlite3_column_text(m_handle, column);
    // Asked after the text call so the count is of the UTF-8 form just produced.
    const int size = sqlite3_column_bytes(m_handle, column);
    if (!data || size <= 0)
        return {};
    return std::string_view(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_handle, column);
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_handle, column);
}
