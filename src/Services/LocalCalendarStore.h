#pragma once

#include "Models/AppSnapshot.h"
#include "Models/EventListEdit.h"
#include "Support/SorvelError.h"
#include "Support/SqliteDatabase.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// Why the calendar database could not be read or written. Outside this file only a failed load
// shows it, so its sentence is the load failure.
class SQLitePersistenceError : public SorvelError {
public:
    enum class Kind {
        cannotOpen,      // the database could not be opened
        corrupt,         // a damaged file, a missing table, or stored content that is missing,
                         // undecodable or inconsistent
        operation,       // a statement or the transaction failed (busy, locked, I/O, memory, ...)
        repeatedEventID, // the snapshot holds two events with one id; nothing was written
    };

    explicit SQLitePersistenceError(Kind kind, int sqliteCode = 0) : m_kind(kind), m_sqliteCode(sqliteCode) {}

    Kind kind() const { return m_kind; }
    // The library's extended result code, 0 when the failure did not come from the library.
    int sqliteCode() const { return m_sqliteCode; }
    QString localizedDescription() const override;
    QString technicalDescription() const;

private:
    Kind m_kind;
    int m_sqliteCode;
};

// A file-system step on the store file, its folder, temporary file or backups failed.
class LocalCalendarFileError : public SorvelError {
public:
    LocalCalendarFileError(QString operation, QString path, QString reason)
        : m_operation(std::move(operation)), m_path(std::move(path)), m_reason(std::move(reason))
    {
    }

    const QString &path() const { return m_path; }
    QString localizedDescription() const override;
    QString technicalDescription() const;

private:
    QString m_operation;
    QString m_path;
    QString m_reason;
};

// The calendar snapshot of one workspace on disk. Despite its ".json" name the file is an SQLite
// database: table metadata holds one row with the snapshot without its events plus "eventOrder",
// table events one row per event keyed by the upper-case id. Files written by early versions hold
// the whole snapshot as one JSON document; they are still read and are replaced by a database.
//
// Every call opens its own connection and closes it before returning. Not thread-safe: the
// calendar service calls it from its one worker thread. The store keeps a record of what the
// database holds after its last read or write (its events, their ids, the metadata bytes), so
// that a save writes only new, changed and removed events, and a group write needs no comparison
// of the whole list. The record's event list is brought up to date in place when nobody else
// holds it: whoever keeps a copy of recordedEvents() across a write makes that write copy the
// whole list.
class LocalCalendarStore {
public:
    static constexpr std::string_view schema =
        "CREATE TABLE metadata (\n    id INTEGER PRIMARY KEY CHECK (id = 1),\n    payload BLOB NOT NULL\n);\n"
        "CREATE TABLE events (\n    id TEXT PRIMARY KEY,\n    payload BLOB NOT NULL\n);";
    static constexpr std::string_view sqliteHeader{"SQLite format 3\0", 16};

    explicit LocalCalendarStore(QString statePath);
    ~LocalCalendarStore();

    const QString &statePath() const { return m_statePath; }
    bool stateFileExists() const;

    // Whether the state file begins with the SQLite header. Throws LocalCalendarFileError.
    bool isSQLiteDatabase() const;
    // The snapshot in the database, its version as stored. Throws SQLitePersistenceError.
    AppSnapshot readDatabase();
    // The whole state file (an early version's JSON document). Throws LocalCalendarFileError.
    QByteArray readStateFile() const;

    // Stores the snapshot: into the existing database, writing only what differs from previous
    // (what the file is believed to hold; read from the file when absent), or as a new database
    // that replaces a missing or JSON state file. All or nothing. Refuses a snapshot that repeats
    // an event id. Throws SQLitePersistenceError or LocalCalendarFileError.
    void write(const AppSnapshot &snapshot, const AppSnapshot *previous);
    // write() with the record as the previous snapshot; without a record, as write(snapshot, nullptr).
    void writeOverRecord(const AppSnapshot &snapshot);
    // One group write over the record: the snapshot's fields other than its events (those are
    // ignored), and the record's events changed by the edit. Writes the inserted rows that are new
    // or differ from the row of the same id they replace, deletes the removed ids that do not come
    // back, and the metadata; compares nothing else. Needs a record. Refuses an edit that would
    // repeat an id. Throws as write().
    void writeEdit(const AppSnapshot &fields, const EventListEdit &edit);

    bool hasRecord() const { return m_written != nullptr; }
    // The events the database holds after the last read or write (in stored order); empty without
    // a record. The reference is good until the next read or write.
    const QList<CalendarEvent> &recordedEvents() const;
    // Gives the record a list of its own when someone else still holds its list, so that the next
    // write changes it in place instead of copying it then.
    void separateRecord();
    // Builds a complete database in a hidden temporary file and puts it in the state file's place;
    // a JSON state file is kept as a "legacy" backup first.
    void replaceWithDatabase(const AppSnapshot &snapshot);
    // Removes the temporary databases (and their journals) of replacements that never finished
    // because the program was killed; none while a replacement in the folder is under way.
    void removeStaleTemporaries() const;

    // A new, unused backup location for the label ("corrupt", "unsupported", "legacy").
    QString backupPath(QStringView label) const;
    // Moves the state file to a new backup location and answers it. Throws LocalCalendarFileError.
    QString moveStateToBackup(QStringView label);

    // The "version" member of a JSON state file, read before the rest so that a newer file is
    // recognised even when nothing else of it decodes. Throws JsonDecodeError.
    static qint64 decodeSnapshotVersion(const QByteArray &json);
    // The whole JSON state file. Throws JsonDecodeError.
    static AppSnapshot decodeLegacySnapshot(const QByteArray &json);

    // Sees every statement the store runs, on the calling thread (tests count them).
    void setStatementObserver(SqliteDatabase::StatementObserver observer);

private:
    struct Written;
    struct WritePlan;

    AppSnapshot readDatabase(int flags);
    bool canWriteIncrementally();
    void writeIncrementally(const AppSnapshot &snapshot, const QList<CalendarEvent> &previous, bool previousIsRecord);
    // Upserts take their rows from `rows` by position.
    void writeDatabase(const QList<CalendarEvent> &rows, const WritePlan &plan, SqliteDatabase &database);
    void commitPlan(const QList<CalendarEvent> &rows, const WritePlan &plan);
    WritePlan planWrite(const AppSnapshot &snapshot, const QList<CalendarEvent> &previous, bool previousIsRecord);
    WritePlan planFullWrite(const AppSnapshot &snapshot, bool deleteAllRows) const;
    WritePlan planEdit(const AppSnapshot &fields, const EventListEdit &edit);
    int openDatabase(SqliteDatabase &database, const QString &path, int flags) const;
    // A new hidden name beside the state file for a database being built.
    QString temporaryPath() const;
    void remember(const AppSnapshot &snapshot, WritePlan &&plan);

    QString m_statePath;
    SqliteDatabase::StatementObserver m_observer;
    // The record: what the database holds as far as this store knows: its events in stored order
    // (ids unique), the encoded "eventOrder" once needed, and whether some row's key differs from
    // its payload's id, in which case the next write replaces every row.
    std::unique_ptr<Written> m_written;
};
