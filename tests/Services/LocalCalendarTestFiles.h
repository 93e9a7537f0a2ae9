/*
 * Test helpers that run one SQL statement on an existing store file, read and write whole files,
 * and list the other files beside a state file. A failed gtest assertion inside a helper records a
 * fatal failure and returns from that helper only.
 */
#pragma once

// File helpers shared by the local store's tests.

#include "Support/SqliteDatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace LocalCalendarTestFiles {

inline void runSql(const QString &path, const QString &statement)
{
    SqliteDatabase database;
    // The database is opened read-write, and a failed statement prints the wrapper's error message
    // alongside the assertion.
    ASSERT_EQ(database.open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(database.execute(statement.toUtf8().constData()), SQLITE_OK) << database.errorMessage().toStdString();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty byte array, so a missing file and an empty
    // file look the same to callers.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first so that a path inside a not-yet-existing folder can still be
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Comparing the written count with the size catches a short write.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every name in the folder except the state file itself.
inline QStringList otherFiles(const QString &statePath)
{
    // Hidden and system entries are listed too, so names starting with a dot count; folders are
    // not listed.
    QStringList names = QFileInfo(statePath).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(statePath).fileName());
    return names;
}

} // namespace LocalCalendarTestFiles
