// One synchronisation pass: queue, push what waits, pull what is newer, queue again.
#include "Services/MeetingCloudSync.h"

#include "AI/CloudError.h"
#include "Services/MeetingCloudSyncError.h"
#include "Support/SorvelError.h"

#include <QPointer>
#include <QSet>

namespace {

constexpr MeetingDocumentKind kPulledKinds[] = {MeetingDocumentKind::meetings, MeetingDocumentKind::guides};

[[noreturn]] void unusable()
{
    throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::unusableCloudData);
}

// The cloud copy already holds what the mutation wanted: the same deletion, or the same content.
bool holdsMutation(const MeetingCloudDocument &copy, const MeetingDocumentMutation &mutation)
{
    if (!mutation.body)
        return !copy.body && copy.deleted;
    return copy.body && *copy.body == *mutation.body && !copy.deleted;
}

} // namespace

void MeetingCloudSync::checkStop(const std::stop_token &stop) const
{
    if (m_isStopped || stop.stop_requested())
        throw Stopped{};
}

QCoro::Task<void> MeetingCloudSync::sync(std::stop_token stop)
{
    // A listing of another caller under way would decide on files this pass may change.
    if (!m_loaded || m_isStopped || m_isSyncing || stop.stop_requested() || m_listings > 0)
        co_return;
    QPointer<MeetingCloudSync> self(this);
    setIsSyncing(true);
    std::exception_ptr failure;
    bool stopped = false;
    try {
        co_await enqueueLocalChanges();
        if (!self)
            co_return;
        co_await push(stop);
        for (const MeetingDocumentKind kind : kPulledKinds) {
            if (!self)
                co_return;
            co_await pull(kind, stop);
        }
        if (!self)
            co_return;
        co_await enqueueLocalChanges();
    } catch (const Stopped &) {
        stopped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (!m_isStopped && !stop.stop_requested())
            setErrorMessage(syncFailedText());
    } else if (!stopped) {
        setErrorMessage(std::nullopt);
    }
    setIsSyncing(false);
}

QCoro::Task<void> MeetingCloudSync::push(const std::stop_token &stop)
{
    QPointer<MeetingCloudSync> self(this);
    // The map is ordered by key: guides before meetings, then by id text. Only records with a
    // change waiting can be sent; nothing in this pass gives a record a change before the pull.
    QList<QString> keys;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->pending && !it->conflict)
            keys.append(it.key());
    for (const QString &name : keys) {
        checkStop(stop);
        const auto found = m_entries.constFind(name);
        if (found == m_entries.cend() || !found->pending || found->conflict)
            continue;
        Entry entry = *found;
        const MeetingDocumentMutation mutation = *entry.pending;

        std::optional<MeetingCloudDocument> answer;
        bool refused = false;
        try {
            answer = co_await m_operations.write(entry.kind, entry.documentID, mutation, stop);
        } catch (const CloudError &error) {
            if (error.httpStatus() != kConflictStatus)
                throw;
            refused = true;
        }
        if (!self)
            throw Stopped{};

        if (!refused) {
            checkStop(stop);
            if (answer->id != entry.documentID || answer->revision <= entry.revision)
                unusable();
            // The entry as it was read before the request: a change made to it meanwhile gives way.
            entry.revision = answer->revision;
            entry.acknowledgedHash = hash(mutation.body);
            entry.deleted = answer->deleted;
            entry.pending.reset();
            storeEntry(entry);
            co_await persist();
            if (!self)
                throw Stopped{};
            continue;
        }

        // Refused: the cloud has moved on. Its copy decides whether the change got there anyway.
        MeetingCloudDocument copy = co_await m_operations.get(entry.kind, entry.documentID, stop);
        if (!self)
            throw Stopped{};
        checkStop(stop);
        if (copy.id != entry.documentID || copy.revision < 1)
            unusable();
        if (holdsMutation(copy, mutation)) {
            entry.revision = copy.revision;
            entry.acknowledgedHash = hash(copy.body);
            entry.deleted = copy.deleted;
            entry.pending.reset();
            storeEntry(entry);
        } else if (const auto current = m_entries.constFind(name); current != m_entries.cend()) {
            // Kept for the user beside the change that is still pending.
            Entry held = *current;
            held.conflict = std::move(copy);
            storeEntry(held);
        }
        co_await persist();
        if (!self)
            throw Stopped{};
    }
}

QCoro::Task<void> MeetingCloudSync::pull(MeetingDocumentKind kind, const std::stop_token &stop)
{
    QPointer<MeetingCloudSync> self(this);
    std::optional<QString> cursor;
    // A listing that hands out a cursor twice would never end.
    QSet<QString> cursors;
    while (true) {
        checkStop(stop);
        const MeetingCloudDocumentPage page = co_await m_operations.list(kind, cursor, stop);
        if (!self)
            throw Stopped{};
        checkStop(stop);
        for (const MeetingCloudDocument &item : page.items) {
            const QString name = key(kind, item.id);
            const auto found = m_entries.constFind(name);
            const qint64 held = found == m_entries.cend() ? 0 : found->revision;
            if (item.revision <= held || (found != m_entries.cend() && found->conflict))
                continue;
            MeetingCloudDocument document = co_await m_operations.get(kind, item.id, stop);
            if (!self)
                throw Stopped{};
            checkStop(stop);
            // The document must be the one listed, and still newer than what is held now.
            const auto now = m_entries.constFind(name);
            const qint64 heldNow = now == m_entries.cend() ? 0 : now->revision;
            if (document.id != item.id || document.revision <= heldNow)
                unusable();
            // Handed on, not copied: a note's body may be large.
            co_await receive(std::move(document), kind, stop);
            if (!self)
                throw Stopped{};
        }
        if (!page.nextCursor)
            co_return;
        if (cursors.contains(*page.nextCursor) || (cursor && *page.nextCursor == *cursor))
            unusable();
        cursors.insert(*page.nextCursor);
        cursor = page.nextCursor;
    }
}
