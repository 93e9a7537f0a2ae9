/*
 * Builds the three cloud calls the sync engine uses, and keeps the engine's per-document sync
 * records. The records are read from the state file when the engine is built, encoded back to
 * JSON, and written by a job on the engine's one-thread pool. Each record sits in the map under
 * its key: the kind text, a slash and the upper-case id. Loading refuses a file whose keys do not
 * match their records or whose revisions are negative. The records, error text, syncing flag and
 * loaded flag change only through setters that emit their signal when the value actually changed.
 */
#include "Services/MeetingCloudSync.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingRecord.h"
#include "Services/BackgroundJob.h"
#include "Services/MeetingCloudSyncError.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/ObservedValue.h"
#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"
#include "Support/SorvelError.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

MeetingCloudSyncOperations MeetingCloudSyncOperations::of(RIRavedStore &cloud)
{
    // A QPointer becomes null once the store is destroyed, so each call then throws a
    // sessionChanged cancellation instead of reaching a destroyed client.
    QPointer<RIRavedStore> client(&cloud);
    MeetingCloudSyncOperations operations;
    operations.list = [client](MeetingDocumentKind kind, std::optional<QString> after,
                               std::stop_token stop) -> QCoro::Task<MeetingCloudDocumentPage> {
        if (!client)
            throw CancellationError(CancellationError::Reason::sessionChanged);
        co_return co_await client->documentPage(kind, std::move(after), std::move(stop));
    };
    operations.get = [client](MeetingDocumentKind kind, QUuid id,
                              std::stop_token stop) -> QCoro::Task<MeetingCloudDocument> {
        if (!client)
            throw CancellationError(CancellationError::Reason::sessionChanged);
        co_return co_await client->document(kind, id, std::move(stop));
    };
    operations.write = [client](MeetingDocumentKind kind, QUuid id, MeetingDocumentMutation mutation,
                                std::stop_token stop) -> QCoro::Task<MeetingCloudDocument> {
        if (!client)
            throw CancellationError(CancellationError::Reason::sessionChanged);
        // The whole mutation travels as the body, a deletion's too: the cloud checks the base
        // revision of both.
        co_return co_await client->send<MeetingCloudDocument>(mutation.method(), RIRavedStore::documentPath(kind, id),
                                                              encodeJson(mutation), std::nullopt, std::nullopt,
                                                              std::move(stop));
    };
    return operations;
}

QString MeetingCloudSync::Entry::id() const
{
    // The same key the entries map uses, so an entry can be checked against the name it is stored
    // under.
    return MeetingCloudSync::key(kind, documentID);
}

void MeetingCloudSync::Entry::writeJson(JsonWriter &writer) const
{
    // Optional fields go through optionalField, and fromJson reads them back with optional
    // lookups, so an absent pending or conflict returns as none.
    writer.beginObject();
    writer.field("kind", enumText(kind));
    writer.field("documentID", documentID);
    writer.field("revision", revision);
    writer.optionalField("acknowledgedHash", acknowledgedHash);
    writer.field("deleted", deleted);
    writer.optionalField("pending", pending);
    writer.optionalField("conflict", conflict);
    writer.endObject();
}

MeetingCloudSync::Entry MeetingCloudSync::Entry::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    Entry entry;
    // load catches JsonDecodeError around this decoding, so a record that does not decode fails
    // the whole file rather than dropping one record.
    entry.kind = decodeEnumField<MeetingDocumentKind>(object, "kind");
    entry.documentID = object.uuid("documentID");
    entry.revision = object.integer("revision");
    entry.acknowledgedHash = object.optionalString("acknowledgedHash");
    entry.deleted = object.boolean("deleted");
    if (const auto pending = object.optional("pending"))
        entry.pending = MeetingDocumentMutation::fromJson(*pending);
    if (const auto conflict = object.optional("conflict"))
        entry.conflict = MeetingCloudDocument::fromJson(*conflict);
    return entry;
}

MeetingCloudSync::MeetingCloudSync(QString directory, RIRavedStore &cloud, QObject *parent)
    : MeetingCloudSync(std::move(directory), cloud.workspaceID(), cloud.connectionID(),
                       MeetingCloudSyncOperations::of(cloud), parent)
{
}

MeetingCloudSync::MeetingCloudSync(QString directory, std::optional<QString> workspaceID,
                                   std::optional<QString> connectionID, Operations operations, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_workspaceID(std::move(workspaceID))
    , m_connectionID(std::move(connectionID))
    , m_flushLocal([]() -> QCoro::Task<bool> { co_return true; })
    , m_didApplyRemote([](const MeetingLocalChanges &) { })
    , m_operations(std::move(operations))
    , m_listing(std::make_shared<MeetingDocumentListing>(m_directory, m_workspaceID, m_connectionID))
    , m_pool(std::make_unique<QThreadPool>())
{
    // With one thread, jobs run one at a time in the order they were handed over. persist relies
    // on this so that a later state file is never overwritten by an earlier one.
    m_pool->setMaxThreadCount(1);
    // Runs last, once the pool and the listing exist.
    load();
}

MeetingCloudSync::~MeetingCloudSync()
{
    // A listing still reading files holds only its own copies; let it end before the pool goes.
    m_pool->waitForDone();
}

void MeetingCloudSync::setFlushLocal(FlushLocal hook)
{
    // An empty hook falls back to the default, so m_flushLocal always stays callable.
    if (!hook)
        hook = []() -> QCoro::Task<bool> { co_return true; };
    m_flushLocal = std::move(hook);
}

void MeetingCloudSync::setDidApplyRemote(DidApplyRemote hook)
{
    // Same rule as setFlushLocal: an empty hook becomes a no-op.
    m_didApplyRemote = hook ? std::move(hook) : DidApplyRemote([](const MeetingLocalChanges &) { });
}

QString MeetingCloudSync::loadFailedText()
{
    return QStringLiteral("同期状態を読み込めませんでした。保存フォルダを確認してください。");
}

QString MeetingCloudSync::syncFailedText()
{
    return QStringLiteral("同期できませんでした。端末の変更を保持しています。接続・保存先を確認して再試行してください。");
}

QString MeetingCloudSync::key(MeetingDocumentKind kind, const QUuid &id)
{
    // enumText gives a string_view that need not end in a null byte, so the length is passed
    // explicitly. For the meetings kind, the result is "meetings/" followed by the id in upper
    // case.
    const std::string_view kindText = enumText(kind);
    return QLatin1String(kindText.data(), static_cast<qsizetype>(kindText.size())) + QLatin1Char('/')
         + UuidText::upper(id);
}

QList<MeetingCloudSync::Entry> MeetingCloudSync::conflicts() const
{
    // The map is ordered by key, and keys are plain ASCII: every guide before every meeting, and
    // within a kind by the upper-case id text.
    QList<Entry> result;
    for (const Entry &entry : m_entries)
        if (entry.conflict)
            result.append(entry);
    return result;
}

int MeetingCloudSync::pendingCount() const
{
    int count = 0;
    // Counts only entries with a queued mutation; an entry holding just a conflict is not counted.
    for (const Entry &entry : m_entries)
        if (entry.pending)
            ++count;
    return count;
}

void MeetingCloudSync::load()
{
    const QString path = QDir(m_directory).filePath(QLatin1String(kStateFileName));
    // What writes cut short by the end of the program left: of the state file and of conflict copies.
    PrivateFiles::removeStaleTemporaries(path);
    // Removes leftovers in the conflicts folder whose names follow the id-dash-id pattern
    // keepConflictCopy uses for its copies.
    PrivateFiles::removeStaleFiles(QDir(m_directory).filePath(QLatin1String(kConflictsFolder)),
                                   PrivateFiles::temporaryNames(QLatin1String(PrivateFiles::kIdNames) + u'-'
                                                                + QLatin1String(PrivateFiles::kIdNames)
                                                                + QStringLiteral("\\.json")));
    // No state file means nothing was ever synced here: the engine is loaded with an empty map.
    if (!fileExists(path)) {
        setLoaded(true);
        return;
    }
    // Any open, read, parse or check failure leaves valid false. The engine then stays unloaded
    // and shows loadFailedText.
    bool valid = false;
    QFile file;
    if (RegularFile::openForReading(file, path)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            try {
                const JsonDocument document = JsonDocument::parse(bytes);
                Entries entries;
                // Each top-level member pairs a document key with its record.
                for (const auto member : document.root().toObject()) {
                    const QString name = QString::fromUtf8(member.key.data(), static_cast<qsizetype>(member.key.size()));
                    entries.insert(name, Entry::fromJson(JsonValue(member.value)));
                }
                // The entries are installed and announced before the key check below. When that
                // check fails, loaded stays false and the error message is set.
                m_entries = std::move(entries);
                emit entriesChanged();
                valid = true;
                // Every record must stand under its own key, with a revision the cloud can have given.
                for (auto it = m_entries.cbegin(); it != m_entries.cend() && valid; ++it)
                    valid = it.key() == it->id() && it->revision >= 0;
            } catch (const JsonDecodeError &) {
                valid = false;
            }
        }
    }
    if (valid)
        setLoaded(true);
    else
        setErrorMessage(loadFailedText());
}

QByteArray MeetingCloudSync::encodeState(const Entries &entries)
{
    JsonWriter writer;
    writer.beginObject();
    // Members are written in map order, which is key order, in the same object-of-records form
    // that load reads.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        writer.key(std::string_view(name.constData(), static_cast<size_t>(name.size())));
        it->writeJson(writer);
    }
    writer.endObject();
    return writer.take();
}

QCoro::Task<void> MeetingCloudSync::persist()
{
    // The copy shares the map with the engine: taking it costs nothing, and the job lets go of it
    // before it reports back, so a change made here after the wait never has to copy the map.
    // Written every time, also when nothing changed: the file may have been replaced, damaged or
    // opened to others behind the program's back, and each write puts it right again.
    auto job = [directory = m_directory, entries = m_entries]() mutable {
        const Entries state = std::move(entries);
        writePrivately(directory, QDir(directory).filePath(QLatin1String(kStateFileName)), encodeState(state));
    };
    // The returned task completes only after the write job has run on the pool, behind any job
    // queued before it.
    return runInBackground(m_pool.get(), std::move(job));
}

void MeetingCloudSync::storeEntry(const Entry &entry)
{
    const QString name = entry.id();
    const auto it = m_entries.constFind(name);
    // The defaulted equality compares every field, pending and conflict included. Only a real
    // change replaces the entry and emits entriesChanged.
    if (it != m_entries.cend() && *it == entry)
        return;
    m_entries.insert(name, entry);
    emit entriesChanged();
}

void MeetingCloudSync::setErrorMessage(std::optional<QString> message)
{
    // Assigns only a different value and emits just then, so repeating the same message fires no
    // signal.
    if (assignIfChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void MeetingCloudSync::setIsSyncing(bool value)
{
    if (assignIfChanged(m_isSyncing, value))
        emit isSyncingChanged();
}

void MeetingCloudSync::setLoaded(bool value)
{
    if (assignIfChanged(m_loaded, value))
        emit loadedChanged();
}
