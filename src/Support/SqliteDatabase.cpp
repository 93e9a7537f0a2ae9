#include "Support/SqliteDatabase.h"

#include "Support/RegularFile.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_observer(std::move(other.m_observer))
{
}

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

int SqliteDatabase::open(const QString &path, int flags)
{
    close();
    // The library opens a FIFO like a file and would wait in the open for a writer; whatever is
    // not a regular file cannot be a database.
    if (RegularFile::isPresentButUnreadable(path))
        return SQLITE_CANTOPEN;
    sqlite3 *handle = nullptr;
    const QByteArray file = path.toUtf8();
    const int result = sqlite3_open_v2(file.constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK || !handle) {
        // The library may hand back a handle together with an error; it must still be closed.
        if (handle)
            sqlite3_close_v2(handle);
        return result != SQLITE_OK ? result : SQLITE_CANTOPEN;
    }
    sqlite3_extended_result_codes(handle, 1);
    m_handle = handle;
    if (m_observer)
        installTrace();
    return SQLITE_OK;
}

void SqliteDatabase::close()
{
    if (!m_handle)
        return;
    // close_v2 defers the close until leftover statements are finalized instead of failing.
    sqlite3_close_v2(m_handle);
    m_handle = nullptr;
}

int SqliteDatabase::prepare(std::string_view sql, SqliteStatement &statement)
{
    sqlite3_stmt *handle = nullptr;
    const int result = sqlite3_prepare_v2(m_handle, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    if (result != SQLITE_OK || !handle) {
        if (handle)
            sqlite3_finalize(handle);
        statement = SqliteStatement();
        // Empty text prepares to no statement without an error.
        return result != SQLITE_OK ? result : SQLITE_MISUSE;
    }
    statement = SqliteStatement(handle);
    return SQLITE_OK;
}

int SqliteDatabase::execute(const char *sql)
{
    return sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
}

int SqliteDatabase::errorCode() const
{
    return m_handle ? sqlite3_extended_errcode(m_handle) : SQLITE_MISUSE;
}

QString SqliteDatabase::errorMessage() const
{
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString();
}

QString SqliteDatabase::describe(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

namespace {

int traceStatement(unsigned type, void *context, void *statement, void *)
{
    if (type == SQLITE_TRACE_STMT) {
        const auto *observer = static_cast<const SqliteDatabase::StatementObserver *>(context);
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        (*observer)(sql ? std::string_view(sql) : std::string_view());
    }
    return 0;
}

} // namespace

void SqliteDatabase::setStatementObserver(StatementObserver observer)
{
    if (!observer) {
        m_observer.reset();
        if (m_handle)
            sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
        return;
    }
    m_observer = std::make_unique<StatementObserver>(std::move(observer));
    if (m_handle)
        installTrace();
}

void SqliteDatabase::installTrace()
{
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, traceStatement, m_observer.get());
}
