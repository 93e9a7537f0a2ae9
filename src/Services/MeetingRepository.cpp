#include "Services/MeetingRepository.h"

#include "Models/MeetingRecord.h"
#include "Services/MeetingRepositoryError.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <optional>

namespace {

constexpr DateEncoding kFileDates = DateEncoding::secondsSince2001;

// One note file of the folder: read whole, decoded, and named after its record.
MeetingRecord readNote(const QFileInfo &entry)
{
    QFile file;
    if (!RegularFile::openForReading(file, entry.filePath()))
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::read,
            QStringLiteral("The file “%1” couldn’t be opened.").arg(entry.fileName()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::read,
            QStringLiteral("The file “%1” couldn’t be read.").arg(entry.fileName()));
    MeetingRecord record = MeetingRepository::decode(bytes);
    if (entry.completeBaseName() != UuidText::upper(record.id))
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::corruptFile,
            QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                .arg(entry.fileName()));
    return record;
}

// The threads that read note files. A load waits for them from wherever it runs, often a task of
// the shared pool; were the reads queued on that pool too, loads waiting there could hold every
// one of its threads while the reads wait for a free one. These tasks wait for nothing.
QThreadPool *noteReaders()
{
    static QThreadPool *const pool = [] {
        auto *readers = new QThreadPool;
        readers->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return readers;
    }();
    return pool;
}

// One lock per note id, striped: two notes that share a stripe only wait for each other briefly,
// and nobody holds two stripes at once.
struct NoteStripe {
    std::recursive_mutex mutex;
    std::atomic<int> waiting = 0;
};

NoteStripe &noteStripeOf(const QUuid &id)
{
    static std::array<NoteStripe, 64> stripes;
    return stripes[qHash(id) % stripes.size()];
}

std::unique_lock<std::recursive_mutex> lockStripe(NoteStripe &stripe)
{
    std::unique_lock lock(stripe.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        ++stripe.waiting;
        lock.lock();
        --stripe.waiting;
    }
    return lock;
}

} // namespace

MeetingRepository::NoteLock::NoteLock(const QUuid &id)
    : m_lock(lockStripe(noteStripeOf(id)))
{
}

int MeetingRepository::NoteLock::waiting(const QUuid &id)
{
    return noteStripeOf(id).waiting.load();
}

QList<MeetingRecord> MeetingRepository::load() const
{
    const QStringList names = noteFiles();
    // What a save cut short by the end of the program left; it never counts as a note.
    PrivateFiles::removeStaleFiles(
        m_directory, PrivateFiles::temporaryNames(QLatin1String(PrivateFiles::kIdNames) + QStringLiteral("\\.json")));
    QList<MeetingRecord> records(names.size());
    // Each reading thread fills its own element; the list is not touched otherwise meanwhile.
    MeetingRecord *const filled = records.data();
    read(names, [filled](qsizetype i, MeetingRecord record) { filled[i] = std::move(record); });
    std::stable_sort(records.begin(), records.end(),
        [](const MeetingRecord &a, const MeetingRecord &b) { return a.start > b.start; });
    return records;
}

QStringList MeetingRepository::noteFiles() const
{
    const QFileInfo folder(m_directory);
    if (!folder.exists() && !folder.isSymLink())
        return {};
    if (!folder.isDir() || !folder.isReadable())
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::listing,
            QStringLiteral("The folder “%1” couldn’t be listed.").arg(m_directory));
    QStringList names;
    const QStringList entries
        = QDir(m_directory)
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : entries)
        if (QFileInfo(name).suffix() == QLatin1String("json"))
            names.append(name);
    return names;
}

void MeetingRepository::read(const QStringList &names, const std::function<void(qsizetype, MeetingRecord)> &take) const
{
    struct Note {
        qsizetype index = 0;
        std::exception_ptr failure;
    };
    QList<Note> notes(names.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        notes[i].index = i;
    const QDir dir(m_directory);
    QtConcurrent::blockingMap(noteReaders(), notes, [&](Note &note) {
        try {
            take(note.index, readNote(QFileInfo(dir.filePath(names[note.index]))));
        } catch (...) {
            note.failure = std::current_exception();
        }
    });
    for (const Note &note : std::as_const(notes))
        if (note.failure)
            std::rethrow_exception(note.failure);
}

QString MeetingRepository::filePath(const MeetingRecord &record) const
{
    return filePath(record.id);
}

QString MeetingRepository::filePath(const QUuid &id) const
{
    return QDir(m_directory).filePath(UuidText::upper(id) + QStringLiteral(".json"));
}

MeetingRecord MeetingRepository::decode(const QByteArray &bytes)
{
    return decodeJson<MeetingRecord>(bytes, kFileDates);
}

QByteArray MeetingRepository::encode(const MeetingRecord &record)
{
    // A long meeting writes megabytes: room for all of it at once keeps the buffer from being
    // copied again and again as it grows (a segment takes about 150 bytes plus its text).
    qsizetype estimate = 4096 + record.notes.size() * 3;
    for (const MeetingSegment &segment : record.segments)
        estimate += 160 + segment.text.size() * 3;
    JsonWriter writer;
    writer.reserve(estimate);
    record.writeJson(writer, kFileDates);
    return writer.take();
}

void MeetingRepository::save(const MeetingRecord &record) const
{
    if (!PrivateFiles::ensureFolder(m_directory))
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::folder,
            QStringLiteral("The folder “%1” couldn’t be created.").arg(m_directory));
    const QByteArray bytes = encode(record);
    const NoteLock held(record.id);
    QString reason;
    if (!PrivateFiles::writeAtomically(filePath(record), bytes, &reason))
        throw MeetingRepositoryError(MeetingRepositoryError::Kind::write, reason);
}
