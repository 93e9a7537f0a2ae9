// Taking cloud copies over into the local files, or keeping them as conflicts.
#include "Services/MeetingCloudSync.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Platform/FileStamps.h"
#include "Services/BackgroundJob.h"
#include "Services/MeetingCloudSyncError.h"
#include "Services/MeetingLocalChanges.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/SorvelError.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

namespace {

[[noreturn]] void unusable()
{
    throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::unusableCloudData);
}

// A cloud body as a record, read by decode from its JSON; whatever does not decode is unusable
// cloud data.
template <typename Decode>
auto decodeBody(const std::optional<MeetingDocumentJSON> &body, Decode decode)
{
    if (!body)
        unusable();
    try {
        return decode(encodeJson(*body));
    } catch (const JsonDecodeError &) {
        unusable();
    }
}

} // namespace

void MeetingCloudSync::writePrivately(const QString &folder, const QString &path, const QByteArray &bytes)
{
    if (!PrivateFiles::ensureFolder(folder))
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
                                    QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    QString reason;
    if (!PrivateFiles::writeAtomically(path, bytes, &reason))
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem, reason);
}

struct MeetingCloudSync::NoteIntake {
    // The file holds the cloud copy now; otherwise it held a change of this computer and is as it was.
    bool taken = false;
    // The file as written (none once removed), and what it holds.
    std::optional<FileStamp> stamp;
    std::optional<MeetingRecord> note;
    // Hash of the cloud body.
    std::optional<QString> hash;
};

QCoro::Task<void> MeetingCloudSync::receive(MeetingCloudDocument document, MeetingDocumentKind kind,
                                            std::stop_token stop)
{
    if (document.revision < 1)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);
    QPointer<MeetingCloudSync> self(this);
    const FlushLocal flush = m_flushLocal;
    const bool flushed = co_await flush();
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    checkStop(stop);
    // Deciding needs the local files as they are now; a listing for someone else is not.
    if (!flushed || m_listings > 0)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);

    const QString name = key(kind, document.id);
    Entry entry;
    if (const auto found = m_entries.constFind(name); found != m_entries.cend()) {
        entry = *found;
    } else {
        entry.kind = kind;
        entry.documentID = document.id;
    }
    if (kind == MeetingDocumentKind::guides) {
        // The guide library is small, and the guide editor writes it on this thread: it is
        // decided on and written here, in one go. This computer's own change (waiting to be sent,
        // or not yet queued) keeps both versions until the user keeps one.
        const std::optional<QString> localHash = hash(localBody(kind, document.id));
        if (entry.pending || localHash != entry.acknowledgedHash) {
            co_await keepConflict(std::move(entry), std::move(document));
            co_return;
        }
        const MeetingLocalChanges changes = apply(document, kind);
        co_await acknowledgeTaken(std::move(entry), document, hash(document.body), changes);
        co_return;
    }

    // A note may be large: it is read, compared and replaced by the cloud copy on the engine's
    // thread. The copy is shared with the job, never copied, and freed on that thread too.
    auto cloud = std::make_shared<MeetingCloudDocument>(std::move(document));
    const auto releaseCloud = qScopeGuard([&] {
        if (self)
            releaseInBackground(m_pool.get(), std::move(cloud));
    });
    auto job = [directory = m_directory, cloud, acknowledged = entry.acknowledgedHash, pending = bool(entry.pending),
                workspaceID = m_workspaceID, connectionID = m_connectionID, probe = m_noteIntakeProbe] {
        return takeNote(directory, *cloud, acknowledged, pending, workspaceID, connectionID, probe);
    };
    NoteIntake intake = co_await runInBackground(m_pool.get(), std::move(job));
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    // After a wait a conflict joins the entry as it is then.
    if (!intake.taken) {
        co_await keepConflict(m_entries.value(name, entry), std::move(*cloud));
        co_return;
    }

    MeetingLocalChanges changes;
    if (intake.note)
        changes.writtenNotes.append(*intake.note);
    else
        changes.removedNotes.append(cloud->id);
    // A note changed in memory while the cloud copy was written was changed on top of the old
    // copy: the flush writes it over the cloud copy, which then is a conflict.
    const bool flushedAgain = co_await flush();
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    // A save that waited for the note wrote over the cloud copy, whether or not the flush went
    // through: the file and the screen hold the user's note, and the cloud copy waits beside it.
    if (FileStamps::of(notePath(m_directory, cloud->id)) != intake.stamp) {
        co_await keepConflict(m_entries.value(name, entry), std::move(*cloud));
        co_return;
    }
    if (!flushedAgain) {
        // Nothing is decided: the next pass finds the file as it is now, and the program shows it
        // wherever it holds nothing newer (a save still under way keeps its note changed).
        m_didApplyRemote(changes);
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);
    }
    co_await acknowledgeTaken(std::move(entry), *cloud, std::move(intake.hash), changes);
}

QCoro::Task<void> MeetingCloudSync::acknowledgeTaken(Entry entry, const MeetingCloudDocument &document,
                                                     std::optional<QString> bodyHash,
                                                     const MeetingLocalChanges &changes)
{
    entry.revision = document.revision;
    entry.acknowledgedHash = std::move(bodyHash);
    entry.deleted = document.deleted;
    storeEntry(entry);
    // The file changed: whatever the state file's write gives, the program shows the files as they
    // are now, without waiting for that write.
    QCoro::Task<void> written = persist();
    m_didApplyRemote(changes);
    return written;
}

QCoro::Task<void> MeetingCloudSync::keepConflict(Entry entry, MeetingCloudDocument document)
{
    entry.conflict = std::move(document);
    storeEntry(entry);
    return persist();
}

MeetingCloudSync::NoteIntake MeetingCloudSync::takeNote(const QString &directory, const MeetingCloudDocument &document,
                                                        const std::optional<QString> &acknowledged, bool pending,
                                                        const std::optional<QString> &workspaceID,
                                                        const std::optional<QString> &connectionID,
                                                        const NoteIntakeProbe &probe)
{
    const QString path = notePath(directory, document.id);
    NoteIntake intake;
    // From the compare to the write no save of the note lands: one that comes meanwhile waits and
    // then writes over the cloud copy, which the caller sees by the file's stamp.
    const MeetingRepository::NoteLock held(document.id);
    // This computer's own change (waiting to be sent, or not yet queued) is kept.
    if (hash(noteBody(path, document.id, workspaceID, connectionID)) != acknowledged || pending)
        return intake;
    std::optional<MeetingRecord> note = cloudNote(document);
    intake.hash = hash(document.body);
    if (probe)
        probe(document.id);
    writeNote(directory, document.id, note);
    intake.taken = true;
    intake.stamp = FileStamps::of(path);
    intake.note = std::move(note);
    return intake;
}

MeetingLocalChanges MeetingCloudSync::apply(const MeetingCloudDocument &document, MeetingDocumentKind kind)
{
    if (kind != MeetingDocumentKind::meetings)
        return applyGuide(document);
    std::optional<MeetingRecord> note = cloudNote(document);
    writeNote(m_directory, document.id, note);
    MeetingLocalChanges changes;
    if (note)
        changes.writtenNotes.append(std::move(*note));
    else
        changes.removedNotes.append(document.id);
    return changes;
}

std::optional<MeetingRecord> MeetingCloudSync::cloudNote(const MeetingCloudDocument &document)
{
    if (document.deleted)
        return std::nullopt;
    MeetingRecord note = decodeBody(document.body, MeetingRepository::decode);
    if (note.id != document.id)
        unusable();
    return note;
}

void MeetingCloudSync::writeNote(const QString &directory, const QUuid &id, const std::optional<MeetingRecord> &note)
{
    if (note) {
        MeetingRepository(QDir(directory).filePath(QLatin1String(kMeetingsFolder))).save(*note);
        return;
    }
    const QString path = notePath(directory, id);
    if (fileExists(path) && !QFile::remove(path))
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
                                    QStringLiteral("The file “%1” couldn’t be removed.").arg(QFileInfo(path).fileName()));
}

MeetingLocalChanges MeetingCloudSync::applyGuide(const MeetingCloudDocument &document)
{
    const QString path = QDir(m_directory).filePath(QLatin1String(kGuidesFileName));
    QList<MeetingGuide> guides = readGuides(path);
    guides.removeIf([&](const MeetingGuide &guide) { return guide.id == document.id; });
    if (!document.deleted) {
        const auto decodeGuide = [](const QByteArray &bytes) { return decodeJson<MeetingGuide>(bytes); };
        const MeetingGuide guide = decodeBody(document.body, decodeGuide);
        if (guide.id != document.id || guide.validationMessage())
            unusable();
        guides.append(guide);
    }
    writePrivately(m_directory, path, MeetingGuideLibrary::encode(guides));
    MeetingLocalChanges changes;
    changes.guides = true;
    return changes;
}

void MeetingCloudSync::keepConflictCopy(const QUuid &documentID, const MeetingDocumentJSON &body)
{
    // A new name each time: an earlier copy is never overwritten.
    const QString folder = QDir(m_directory).filePath(QLatin1String(kConflictsFolder));
    const QString name = UuidText::upper(documentID) + QLatin1Char('-') + UuidText::upper(QUuid::createUuid())
                       + QStringLiteral(".json");
    writePrivately(folder, QDir(folder).filePath(name), encodeJson(body));
}
