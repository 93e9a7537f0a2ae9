// Turning what changed on this computer into pending cloud writes.
#include "Services/MeetingCloudSync.h"

#include "Services/BackgroundJob.h"
#include "Services/MeetingCloudSyncError.h"
#include "Support/SorvelError.h"

#include <QPointer>

QCoro::Task<void> MeetingCloudSync::enqueueLocalChanges()
{
    if (!m_loaded)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);
    QPointer<MeetingCloudSync> self(this);
    const FlushLocal flush = m_flushLocal;
    const bool flushed = co_await flush();
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    if (!flushed)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::refused);

    // Reading and hashing every note can take long: it runs on the engine's thread, from copies.
    auto job = [listing = m_listing] { return listing->read(); };
    ++m_listings;
    std::optional<MeetingDocumentListing::Documents> documents;
    std::exception_ptr failure;
    try {
        documents.emplace(co_await runInBackground(m_pool.get(), std::move(job)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
    --m_listings;
    if (failure)
        std::rethrow_exception(failure);

    queueChanges(*documents);
    // Bodies read afresh are held by nothing else: they are freed on the engine's thread.
    releaseInBackground(m_pool.get(), std::move(*documents));
    co_await persist();
    if (!self)
        throw CancellationError(CancellationError::Reason::taskCancelled);
}

void MeetingCloudSync::queueChanges(const MeetingDocumentListing::Documents &documents)
{
    bool changed = false;
    // Documents without a record get a new one first. Counted by the one lookup per record below,
    // so that the usual case (every document has its record) costs no search of the records.
    qsizetype recorded = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        recorded += documents.contains(it.key());
    if (recorded < documents.size()) {
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            if (m_entries.contains(it.key()))
                continue;
            Entry entry;
            entry.kind = it->kind;
            entry.documentID = it->id;
            m_entries.insert(it.key(), entry);
            changed = true;
        }
    }

    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry &entry = *it;
        // A queued change is never refreshed here: the newer one follows once the first is
        // acknowledged. A document in conflict waits for the user.
        if (entry.pending || entry.conflict)
            continue;
        const auto local = documents.constFind(it.key());
        const bool present = local != documents.cend();
        bool queue = false;
        if (present)
            queue = local->hash != entry.acknowledgedHash;
        else if (entry.acknowledgedHash)
            queue = true;
        else
            // Gone here, never agreed on: only a cloud copy that still stands needs removing.
            queue = !entry.deleted && entry.revision > 0;
        if (!queue)
            continue;
        MeetingDocumentMutation mutation;
        mutation.operationID = QUuid::createUuid();
        mutation.baseRevision = entry.revision;
        if (present)
            mutation.body = *local->body;
        entry.pending = std::move(mutation);
        changed = true;
    }
    if (changed)
        emit entriesChanged();
}
