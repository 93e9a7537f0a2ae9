// The user's decisions: a conflict kept one way or the other, and the copy of older data.
#include "Services/MeetingCloudSync.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/BackgroundJob.h"
#include "Services/MeetingCloudSyncError.h"
#include "Services/MeetingLocalChanges.h"
#include "Services/MeetingRepository.h"
#include "Support/SorvelError.h"

#include <QDir>
#include <QPointer>
#include <QSet>

namespace {

[[noreturn]] void refused()
{
    throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);
}

// Copies the notes of the older folder whose ids the account folder does not hold; true when it
// wrote any. Works on files only, from any thread.
bool copyNotes(const QString &from, const QString &to)
{
    const MeetingRepository target(to);
    QSet<QUuid> held;
    for (const MeetingRecord &record : target.load())
        held.insert(record.id);
    bool copied = false;
    for (const MeetingRecord &record : MeetingRepository(from).load()) {
        if (held.contains(record.id))
            continue;
        target.save(record);
        copied = true;
    }
    return copied;
}

} // namespace

QCoro::Task<void> MeetingCloudSync::resolve(QString name, bool keepLocal)
{
    if (!m_loaded || m_isSyncing || m_listings > 0)
        co_return;
    QPointer<MeetingCloudSync> self(this);
    const FlushLocal flush = m_flushLocal;
    const bool flushed = co_await flush();
    if (!self)
        co_return;
    // Notes that cannot be saved now would be decided on from stale files: that is a failure.
    if (!flushed)
        refused();
    // A pass may have begun while the notes were saved.
    if (m_isSyncing || m_listings > 0)
        co_return;
    const auto found = m_entries.constFind(name);
    if (found == m_entries.cend() || !found->conflict)
        co_return;
    Entry entry = *found;
    const MeetingCloudDocument conflict = *entry.conflict;
    // From the read of this computer's note to the write of the cloud's, no save of the note
    // lands in between: one that comes meanwhile waits, and its note is read here.
    std::optional<MeetingRepository::NoteLock> held;
    if (entry.kind == MeetingDocumentKind::meetings)
        held.emplace(entry.documentID);
    const std::optional<MeetingDocumentJSON> local = localBody(entry.kind, entry.documentID);

    std::optional<MeetingLocalChanges> changes;
    try {
        if (keepLocal) {
            MeetingDocumentMutation mutation;
            mutation.operationID = QUuid::createUuid();
            mutation.baseRevision = conflict.revision;
            mutation.body = local;
            entry.pending = std::move(mutation);
        } else {
            // This computer's version is never lost: it is kept before the cloud's replaces it.
            if (local)
                keepConflictCopy(entry.documentID, *local);
            changes = apply(conflict, entry.kind);
            entry.pending.reset();
        }
        entry.revision = conflict.revision;
        entry.acknowledgedHash = hash(conflict.body);
        entry.deleted = conflict.deleted;
        entry.conflict.reset();
        storeEntry(entry);
        held.reset();
    } catch (...) {
        held.reset();
        if (changes)
            m_didApplyRemote(*changes);
        throw;
    }
    std::exception_ptr failure;
    try {
        co_await persist();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (changes)
            m_didApplyRemote(*changes);
        std::rethrow_exception(failure);
    }
    // Keeping this computer's side changes no file; the program is shown what it holds anyway.
    m_didApplyRemote(changes.value_or(MeetingLocalChanges{}));
}

QCoro::Task<QPair<int, int>> MeetingCloudSync::countLegacy(QString root)
{
    auto job = [root] {
        const QDir folder(root);
        const int notes = static_cast<int>(MeetingRepository(folder.filePath(QLatin1String(kMeetingsFolder))).load().size());
        const QString guidesPath = folder.filePath(QLatin1String(kGuidesFileName));
        const int guides = fileExists(guidesPath)
                             ? static_cast<int>(MeetingGuideLibrary::decodeAll(readFile(guidesPath)).size())
                             : 0;
        return QPair<int, int>(notes, guides);
    };
    co_return co_await runInBackground(m_pool.get(), std::move(job));
}

QCoro::Task<void> MeetingCloudSync::importLegacy(QString root)
{
    if (!m_loaded || m_isSyncing || m_listings > 0)
        refused();
    QPointer<MeetingCloudSync> self(this);
    const FlushLocal flush = m_flushLocal;
    const bool flushed = co_await flush();
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    if (!flushed || m_isSyncing || m_listings > 0)
        refused();
    const QDir source(root);
    const QDir target(m_directory);

    // The notes are copied on the engine's thread; the controller writes only notes of other ids.
    auto copy = [from = source.filePath(QLatin1String(kMeetingsFolder)),
                 to = target.filePath(QLatin1String(kMeetingsFolder))] { return copyNotes(from, to); };
    ++m_listings;
    bool copied = false;
    std::exception_ptr failure;
    try {
        copied = co_await runInBackground(m_pool.get(), std::move(copy));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    --m_listings;
    // A failure part way through may still have copied notes; they show at once either way.
    MeetingLocalChanges copiedNotes;
    copiedNotes.everything = true;
    if (failure) {
        m_didApplyRemote(copiedNotes);
        std::rethrow_exception(failure);
    }

    try {
        const QString olderGuides = source.filePath(QLatin1String(kGuidesFileName));
        if (fileExists(olderGuides)) {
            // The guides here, on this thread: the guide library writes the same file.
            const QString path = target.filePath(QLatin1String(kGuidesFileName));
            QList<MeetingGuide> guides = readGuides(path);
            QSet<QUuid> held;
            for (const MeetingGuide &guide : std::as_const(guides))
                held.insert(guide.id);
            // The account's guides stay as they are; of repeated older ids the first one counts.
            for (const MeetingGuide &guide : MeetingGuideLibrary::decodeAll(readFile(olderGuides))) {
                if (held.contains(guide.id))
                    continue;
                held.insert(guide.id);
                guides.append(guide);
            }
            writePrivately(m_directory, path, MeetingGuideLibrary::encode(guides));
            copied = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (copied)
            m_didApplyRemote(copiedNotes);
        std::rethrow_exception(failure);
    }

    try {
        co_await enqueueLocalChanges();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_didApplyRemote(copiedNotes);
    if (failure)
        std::rethrow_exception(failure);
}
