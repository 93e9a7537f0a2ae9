#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class QUuid;
struct MeetingRecord;

// The meeting notes of one folder, one file "<ID>.json" per record (upper-case id, dates as
// seconds since 2001). The folder is 0700 and every file 0600, set again on each save; files are
// replaced whole and atomically. Entries that do not end in ".json" are ignored. No state of its
// own: every call goes to the file system, on the caller's thread (a load, which the caller waits
// for, also reads and decodes on the threads of a pool kept for that, whose tasks never wait for
// anything: any thread, a task of another pool included, may wait for a load).
//
// Writers of one note never interleave: a save holds the note's lock (NoteLock, one per note id,
// across all folders and repositories), and whoever reads, compares and then writes a note holds it
// across all three.
class MeetingRepository {
public:
    // The lock of one note's file while it lives. It may be taken again on the thread that holds
    // it (a save inside a held lock goes ahead). Never hold the locks of two notes at once.
    class NoteLock {
    public:
        explicit NoteLock(const QUuid &id);

        // How many threads wait for the lock of the note (or of a note that shares its lock) now:
        // lets a test hold a save at the lock.
        static int waiting(const QUuid &id);

    private:
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    explicit MeetingRepository(QString directory)
        : m_directory(std::move(directory))
    { }

    const QString &directory() const { return m_directory; }

    // Every note of the folder, latest start first (equal starts in listing order); empty when the
    // folder does not exist. The first unreadable, undecodable or misnamed file fails the whole
    // load (MeetingRepositoryError or JsonDecodeError) and nothing is returned.
    QList<MeetingRecord> load() const;

    // The parts of a load, for a reader that keeps what it read before. The names of the entries
    // a load reads (every entry whose name ends in ".json", whatever it is), in listing order; none
    // when the folder does not exist. Throws MeetingRepositoryError when it cannot be listed.
    QStringList noteFiles() const;
    // Reads and decodes the named entries of the folder on all cores and hands each note, with its
    // index in names, to take on the thread that read it. The outcome is the one of reading them one
    // by one in that order: once all are done, the first failure in that order (of a read or of
    // take) is thrown.
    void read(const QStringList &names, const std::function<void(qsizetype, MeetingRecord)> &take) const;

    // Creates the folder when needed and writes the note's file, holding the note's lock. On
    // failure the old file is unchanged. Throws MeetingRepositoryError.
    void save(const MeetingRecord &record) const;

    // The file of a note in this folder.
    QString filePath(const MeetingRecord &record) const;
    QString filePath(const QUuid &id) const;

    // The bytes a note is stored as, and the note they hold (JsonDecodeError when they hold none).
    static QByteArray encode(const MeetingRecord &record);
    static MeetingRecord decode(const QByteArray &bytes);

private:
    QString m_directory;
};
