#include "Services/LocalCalendarStore.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"
#include "Support/UuidText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kReadFlags = SQLITE_OPEN_READONLY;
constexpr int kWriteFlags = SQLITE_OPEN_READWRITE;
constexpr int kCreateFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;

constexpr char kReadMetadata[] = "SELECT payload FROM metadata WHERE id = 1";
constexpr char kReadEvents[] = "SELECT id, payload FROM events";
constexpr char kUpsertMetadata[] =
    "INSERT INTO metadata(id, payload) VALUES(1, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";
constexpr char kUpsertEvent[] =
    "INSERT INTO events(id, payload) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";
constexpr char kDeleteEvent[] = "DELETE FROM events WHERE id = ?";
constexpr char kDeleteAllEvents[] = "DELETE FROM events";

// Each "eventOrder" element is a quoted 36-character id followed by a comma (none after the last).
constexpr qsizetype kOrderStride = 39;

// A connection's side files travel with the database when it is moved aside, so that a journal is
// never played back into a different database later.
constexpr const char *kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};

const QString kLoadFailure = QStringLiteral("保存済みのカレンダーを読み込めませんでした。");

using Kind = SQLitePersistenceError::Kind;

[[noreturn]] void fail(Kind kind, int code = 0)
{
    throw SQLitePersistenceError(kind, code);
}

// Only damage counts as corruption. A busy, locked, read-only or failing file is an operation
// error: the data in it may be fine and must never be sent to a backup for it.
Kind classify(int code)
{
    switch (SqliteDatabase::primaryCode(code)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR: // our fixed statements fail this way only on a missing table or column
        return Kind::corrupt;
    default:
        return Kind::operation;
    }
}

std::string_view view(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), static_cast<size_t>(bytes.size()));
}

// Stored rows are decoded in batches on several threads: decoding their JSON is most of a load,
// reading them from the file a small part.
constexpr qsizetype kDecodeBatchRows = 256;

// Rows copied out of the statement: their keys (36 characters each; a key of another length is
// kept as 36 zero bytes, which no event's key equals) and their payloads one after another.
struct StoredRowBatch {
    QByteArray keys;
    QByteArray payloads;
    QList<qsizetype> payloadEnds;
};

struct DecodedRowBatch {
    QList<CalendarEvent> events;
    bool undecodable = false;
    // Some row is filed under a key other than its event's id: the next upsert or delete would not
    // find it.
    bool keysDiffer = false;
};

DecodedRowBatch decodeRowBatch(const StoredRowBatch &batch)
{
    DecodedRowBatch decoded;
    decoded.events.reserve(batch.payloadEnds.size());
    JsonReusableParser parser;
    char expectedKey[36];
    qsizetype start = 0;
    for (qsizetype i = 0; i < batch.payloadEnds.size(); ++i) {
        const qsizetype end = batch.payloadEnds[i];
        try {
            decoded.events.append(CalendarEvent::fromJson(
                parser.parse(std::string_view(batch.payloads.constData() + start, static_cast<size_t>(end - start)))));
        } catch (const JsonDecodeError &) {
            decoded.undecodable = true;
            return decoded;
        }
        start = end;
        UuidText::writeUpperUtf8(decoded.events.constLast().id, expectedKey);
        if (std::string_view(batch.keys.constData() + 36 * i, 36) != std::string_view(expectedKey, sizeof expectedKey))
            decoded.keysDiffer = true;
    }
    return decoded;
}

// The metadata payload is {"snapshot":<snapshot without events>,"eventOrder":[<ids>]}. It is built
// by direct appends: at 100k events the order alone is about 4 MB.
constexpr std::string_view kMetadataHead = "{\"snapshot\":";
constexpr std::string_view kMetadataOrderKey = ",\"eventOrder\":";

// Appends the ids of events [from, to) to the order array that starts at orderStart in out.
void appendOrderIds(QByteArray &out, qsizetype orderStart, const QList<CalendarEvent> &events, qsizetype from,
                    qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (out.size() > orderStart + 1)
            out.append(',');
        const qsizetype at = out.size();
        out.resize(at + 38);
        char *p = out.data() + at;
        p[0] = '"';
        UuidText::writeUpperUtf8(events[i].id, p + 1);
        p[37] = '"';
    }
}

// Copies elements [from, to) of an encoded order.
void appendOrderSlice(QByteArray &out, qsizetype orderStart, QByteArrayView order, qsizetype from, qsizetype to)
{
    if (from >= to)
        return;
    if (out.size() > orderStart + 1)
        out.append(',');
    out.append(order.data() + 1 + kOrderStride * from, kOrderStride * (to - from) - 1);
}

// Walks the order of an edited list: runs of stored rows that stay (appendStored(from, to), stored
// positions) and the inserted rows at their places (appendInserted(k)).
template <typename AppendStored, typename AppendInserted>
void walkEditedOrder(qsizetype storedCount, const EventListEdit &edit, AppendStored &&appendStored,
                     AppendInserted &&appendInserted)
{
    const QList<qsizetype> &removed = edit.removed;
    const QList<qsizetype> &placed = edit.placed;
    qsizetype read = 0;
    qsizetype written = 0;
    qsizetype nextRemoved = 0;
    qsizetype nextPlaced = 0;
    for (;;) {
        if (nextPlaced < placed.size() && placed[nextPlaced] == written) {
            appendInserted(nextPlaced++);
            ++written;
            continue;
        }
        while (nextRemoved < removed.size() && removed[nextRemoved] == read) {
            ++nextRemoved;
            ++read;
        }
        if (read >= storedCount)
            break;
        qsizetype end = nextRemoved < removed.size() ? removed[nextRemoved] : storedCount;
        if (nextPlaced < placed.size())
            end = std::min(end, read + placed[nextPlaced] - written);
        appendStored(read, end);
        written += end - read;
        read = end;
    }
    while (nextPlaced < placed.size())
        appendInserted(nextPlaced++);
}

QByteArray encodeSnapshotPart(const AppSnapshot &snapshot)
{
    AppSnapshot withoutEvents = snapshot;
    withoutEvents.events = {};
    return encodeJson(withoutEvents);
}

// Builds the metadata payload; appendOrder appends the whole order array, "[" to "]".
template <typename AppendOrder>
QByteArray buildMetadata(const QByteArray &snapshotPart, qsizetype eventCount, qsizetype &orderOffset,
                         AppendOrder &&appendOrder)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(kMetadataHead.size() + kMetadataOrderKey.size()) + snapshotPart.size() + 3
                + kOrderStride * eventCount);
    out.append(kMetadataHead.data(), static_cast<qsizetype>(kMetadataHead.size()));
    out.append(snapshotPart);
    out.append(kMetadataOrderKey.data(), static_cast<qsizetype>(kMetadataOrderKey.size()));
    orderOffset = out.size();
    appendOrder(out, orderOffset);
    out.append('}');
    return out;
}

QByteArray encodeMetadata(const QByteArray &snapshotPart, const QList<CalendarEvent> &events, qsizetype &orderOffset)
{
    return buildMetadata(snapshotPart, events.size(), orderOffset, [&](QByteArray &out, qsizetype start) {
        out.append('[');
        appendOrderIds(out, start, events, 0, events.size());
        out.append(']');
    });
}

// Equality of two events that first looks at storage: copies of one event share their texts,
// lists and links, and those need no reading. A save compares every event with its stored
// version, and the implicitly shared parts are most of an event's bytes.
bool same(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

template <typename T>
bool same(const QList<T> &a, const QList<T> &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool same(const QUrl &a, const QUrl &b)
{
    return const_cast<QUrl &>(a).data_ptr() == const_cast<QUrl &>(b).data_ptr() || a == b;
}

template <typename T>
bool same(const T &a, const T &b)
{
    return a == b;
}

template <typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

auto fieldsOf(const CalendarEvent &e)
{
    // Names every field: one added to the record stops this from compiling until it is listed.
    const auto &[id, groupID, sourceEventID, kind, title, start, end, isAllDay, recurrence, calendarID, tagID,
                 location, notes, guests, notifications, meetURL, availability, visibility, isCompleted,
                 isGeneratedBusyBlock, externalUID, googleEventID, googleETag, googleUpdatedAt] = e;
    return std::tie(id, groupID, sourceEventID, kind, title, start, end, isAllDay, recurrence, calendarID, tagID,
                    location, notes, guests, notifications, meetURL, availability, visibility, isCompleted,
                    isGeneratedBusyBlock, externalUID, googleEventID, googleETag, googleUpdatedAt);
}

bool sameEvent(const CalendarEvent &a, const CalendarEvent &b)
{
    const auto left = fieldsOf(a);
    const auto right = fieldsOf(b);
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return (same(std::get<I>(left), std::get<I>(right)) && ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(left)>>());
}

QString fileErrorText(const std::error_code &error)
{
    return QString::fromStdString(error.message());
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

void renameFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        throw LocalCalendarFileError(QStringLiteral("move"), from, fileErrorText(error));
}

} // namespace

QString SQLitePersistenceError::localizedDescription() const
{
    return kLoadFailure;
}

QString SQLitePersistenceError::technicalDescription() const
{
    static const char *const names[] = {"cannotOpen", "corrupt", "operation", "repeatedEventID"};
    QString text = QString::fromLatin1(names[static_cast<int>(m_kind)]);
    if (m_sqliteCode != 0)
        text += QStringLiteral(" (%1: %2)").arg(m_sqliteCode).arg(SqliteDatabase::describe(m_sqliteCode));
    return text;
}

QString LocalCalendarFileError::localizedDescription() const
{
    return kLoadFailure;
}

QString LocalCalendarFileError::technicalDescription() const
{
    return QStringLiteral("%1 %2: %3").arg(m_operation, m_path, m_reason);
}

// A set of event ids (the values are not used by writes).
using IdIndex = QHash<QUuid, qsizetype>;

struct LocalCalendarStore::Written {
    QList<CalendarEvent> events;
    bool rewriteAllRows = false;
    // The ids of events, so that a new id is checked against them without a pass over the list.
    IdIndex ids;
    // The metadata payload last written and where its order array starts; empty after a read,
    // whose payload may be in another form.
    QByteArray metadata;
    qsizetype orderOffset = -1;

    bool knowsMetadata() const { return orderOffset >= 0; }
    QByteArrayView snapshotPart() const
    {
        const qsizetype start = static_cast<qsizetype>(kMetadataHead.size());
        return QByteArrayView(metadata).sliced(start, orderOffset - start - static_cast<qsizetype>(kMetadataOrderKey.size()));
    }
    QByteArrayView order() const { return QByteArrayView(metadata).sliced(orderOffset, metadata.size() - orderOffset - 1); }
};

struct LocalCalendarStore::WritePlan {
    QByteArray metadata;
    qsizetype orderOffset = -1;
    // Positions in the snapshot's events, in stored order.
    QList<qsizetype> upserts;
    QList<QUuid> deletes;
    bool deleteAllRows = false;
    // Either every id of the snapshot, or (when incremental) the ids added to the stored ones.
    std::optional<IdIndex> ids;
    QList<QUuid> added;
    // How the record's events become the written ones, when that is known without a comparison.
    std::optional<EventListEdit> recordEdit;

    // The stored ids, as an incremental write of this plan leaves them.
    void updateStoredIds(IdIndex &stored) const
    {
        for (const QUuid &id : deletes)
            stored.remove(id);
        for (const QUuid &id : added)
            stored.insert(id, 0);
    }
};

LocalCalendarStore::LocalCalendarStore(QString statePath) : m_statePath(std::move(statePath)) {}

LocalCalendarStore::~LocalCalendarStore() = default;

void LocalCalendarStore::setStatementObserver(SqliteDatabase::StatementObserver observer)
{
    m_observer = std::move(observer);
}

bool LocalCalendarStore::stateFileExists() const
{
    return QFileInfo::exists(m_statePath);
}

bool LocalCalendarStore::isSQLiteDatabase() const
{
    QFile file;
    if (QString reason; !RegularFile::openForReading(file, m_statePath, &reason))
        throw LocalCalendarFileError(QStringLiteral("open"), m_statePath, reason);
    const QByteArray head = file.read(static_cast<qint64>(sqliteHeader.size()));
    return view(head) == sqliteHeader;
}

QByteArray LocalCalendarStore::readStateFile() const
{
    QFile file;
    if (QString reason; !RegularFile::openForReading(file, m_statePath, &reason))
        throw LocalCalendarFileError(QStringLiteral("open"), m_statePath, reason);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LocalCalendarFileError(QStringLiteral("read"), m_statePath, file.errorString());
    return bytes;
}

qint64 LocalCalendarStore::decodeSnapshotVersion(const QByteArray &json)
{
    const JsonDocument document = JsonDocument::parse(json);
    return document.root().toObject().integer("version");
}

AppSnapshot LocalCalendarStore::decodeLegacySnapshot(const QByteArray &json)
{
    return decodeJson<AppSnapshot>(json);
}

int LocalCalendarStore::openDatabase(SqliteDatabase &database, const QString &path, int flags) const
{
    if (m_observer)
        database.setStatementObserver(m_observer);
    return database.open(path, flags);
}

AppSnapshot LocalCalendarStore::readDatabase()
{
    try {
        return readDatabase(kReadFlags);
    } catch (const SQLitePersistenceError &error) {
        if (error.sqliteCode() != SQLITE_READONLY_ROLLBACK)
            throw;
    }
    // A writer stopped inside a transaction and left its journal behind. Only a writable
    // connection plays it back; after that the file holds the last committed snapshot.
    return readDatabase(kWriteFlags);
}

AppSnapshot LocalCalendarStore::readDatabase(int flags)
{
    SqliteDatabase database;
    if (const int rc = openDatabase(database, m_statePath, flags); rc != SQLITE_OK)
        fail(Kind::cannotOpen, rc);

    AppSnapshot snapshot;
    QList<QUuid> order;
    {
        SqliteStatement statement;
        if (const int rc = database.prepare(kReadMetadata, statement); rc != SQLITE_OK)
            fail(classify(rc), rc);
        const int rc = statement.step();
        if (rc == SQLITE_DONE)
            fail(Kind::corrupt);
        if (rc != SQLITE_ROW)
            fail(classify(rc), rc);
        const QByteArrayView payload = statement.columnBlob(0);
        if (payload.isEmpty())
            fail(Kind::corrupt);
        try {
            const JsonDocument document = JsonDocument::parse(view(payload));
            const JsonObject metadata = document.root().toObject();
            snapshot = AppSnapshot::fromJson(metadata.required("snapshot"));
            order = metadata.array("eventOrder").map([](const JsonValue &value) { return value.toUuid(); });
        } catch (const JsonDecodeError &) {
            fail(Kind::corrupt);
        }
    }

    SqliteStatement statement;
    if (const int rc = database.prepare(kReadEvents, statement); rc != SQLITE_OK)
        fail(classify(rc), rc);
    // This thread reads the rows and hands them out in batches; at most a few batches per thread
    // wait for decoding, so the copies of their payloads stay small next to the decoded events.
    QThreadPool decoders;
    decoders.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    const qsizetype maxWaitingBatches = 4 * decoders.maxThreadCount();
    QList<QFuture<DecodedRowBatch>> batches;
    qsizetype oldestRunning = 0;
    StoredRowBatch batch;
    const auto handOut = [&] {
        batches.append(QtConcurrent::run(&decoders, decodeRowBatch, std::move(batch)));
        batch = {};
        while (batches.size() - oldestRunning > maxWaitingBatches)
            batches[oldestRunning++].waitForFinished();
    };
    for (;;) {
        const int rc = statement.step();
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(classify(rc), rc);
        const QByteArrayView payload = statement.columnBlob(1);
        if (payload.isEmpty())
            fail(Kind::corrupt);
        const std::string_view key = statement.columnText(0);
        if (key.size() == 36)
            batch.keys.append(key.data(), 36);
        else
            batch.keys.append(36, '\0');
        batch.payloads.append(payload);
        batch.payloadEnds.append(batch.payloads.size());
        if (batch.payloadEnds.size() == kDecodeBatchRows)
            handOut();
    }
    if (!batch.payloadEnds.isEmpty())
        handOut();
    statement.finalize();
    database.close();

    QList<CalendarEvent> decoded;
    decoded.reserve(EventListEdit::capacityWithRoom(order.size()));
    QHash<QUuid, qsizetype> positions;
    positions.reserve(order.size());
    bool keysDiffer = false;
    for (QFuture<DecodedRowBatch> &future : batches) {
        DecodedRowBatch rows = future.takeResult();
        if (rows.undecodable)
            fail(Kind::corrupt);
        keysDiffer = keysDiffer || rows.keysDiffer;
        for (CalendarEvent &event : rows.events) {
            const qsizetype before = positions.size();
            positions.emplace(event.id, decoded.size());
            if (positions.size() == before)
                fail(Kind::corrupt);
            decoded.append(std::move(event));
        }
    }

    if (decoded.size() != order.size())
        fail(Kind::corrupt);
    bool inOrder = true;
    for (qsizetype i = 0; i < order.size() && inOrder; ++i)
        inOrder = decoded[i].id == order[i];
    QList<CalendarEvent> events;
    if (inOrder) {
        events = std::move(decoded);
    } else {
        events.reserve(EventListEdit::capacityWithRoom(decoded.size()));
        std::vector<bool> taken(static_cast<size_t>(decoded.size()), false);
        for (const QUuid &id : order) {
            const auto it = positions.constFind(id);
            // A repeated id in the order would hide another row, which the next save would delete.
            if (it == positions.cend() || taken[static_cast<size_t>(*it)])
                fail(Kind::corrupt);
            taken[static_cast<size_t>(*it)] = true;
            events.append(std::move(decoded[*it]));
        }
    }

    snapshot.events = events;
    m_written = std::make_unique<Written>(Written{std::move(events), keysDiffer, std::move(positions), {}, -1});
    return snapshot;
}

const QList<CalendarEvent> &LocalCalendarStore::recordedEvents() const
{
    static const QList<CalendarEvent> none;
    return m_written ? m_written->events : none;
}

void LocalCalendarStore::separateRecord()
{
    if (m_written && !m_written->events.isDetached())
        m_written->events = EventListEdit::separateCopy(m_written->events);
}

bool LocalCalendarStore::canWriteIncrementally()
{
    const QString folder = QFileInfo(m_statePath).absolutePath();
    if (!PrivateFiles::ensureFolder(folder))
        throw LocalCalendarFileError(QStringLiteral("create folder"), folder, QStringLiteral("cannot create"));
    return stateFileExists() && isSQLiteDatabase();
}

void LocalCalendarStore::write(const AppSnapshot &snapshot, const AppSnapshot *previous)
{
    if (!canWriteIncrementally()) {
        replaceWithDatabase(snapshot);
        return;
    }
    AppSnapshot stored;
    if (!previous) {
        stored = readDatabase();
        previous = &stored;
    }
    const bool isRecord = m_written && m_written->events.size() == previous->events.size()
        && m_written->events.constData() == previous->events.constData();
    writeIncrementally(snapshot, previous->events, isRecord);
}

void LocalCalendarStore::writeOverRecord(const AppSnapshot &snapshot)
{
    if (!m_written) {
        write(snapshot, nullptr);
        return;
    }
    if (!canWriteIncrementally()) {
        replaceWithDatabase(snapshot);
        return;
    }
    writeIncrementally(snapshot, m_written->events, true);
}

void LocalCalendarStore::writeEdit(const AppSnapshot &fields, const EventListEdit &edit)
{
    if (!m_written) // a caller's mistake: the edit's positions refer to a list the store does not know
        fail(Kind::operation);
    if (m_written->rewriteAllRows || !canWriteIncrementally()) {
        // Rare: every row is rewritten anyway, or the file is gone or not a database.
        AppSnapshot next = fields;
        next.events = recordedEvents();
        edit.apply(next.events);
        writeOverRecord(next);
        return;
    }
    WritePlan plan = planEdit(fields, edit);
    commitPlan(edit.inserted, plan);
    // The record follows the edit in place; a copy is made only when someone else holds it.
    plan.updateStoredIds(m_written->ids);
    edit.apply(m_written->events);
    m_written->metadata = std::move(plan.metadata);
    m_written->orderOffset = plan.orderOffset;
}

void LocalCalendarStore::writeIncrementally(const AppSnapshot &snapshot, const QList<CalendarEvent> &previous,
                                            bool previousIsRecord)
{
    WritePlan plan = planWrite(snapshot, previous, previousIsRecord);
    commitPlan(snapshot.events, plan);
    remember(snapshot, std::move(plan));
}

void LocalCalendarStore::commitPlan(const QList<CalendarEvent> &rows, const WritePlan &plan)
{
    SqliteDatabase database;
    if (const int rc = openDatabase(database, m_statePath, kWriteFlags); rc != SQLITE_OK)
        fail(Kind::cannotOpen, rc);
    // Files of early versions may have been created with the default mode.
    PrivateFiles::restrictFile(m_statePath);
    writeDatabase(rows, plan, database);
    database.close();
}

void LocalCalendarStore::remember(const AppSnapshot &snapshot, WritePlan &&plan)
{
    IdIndex ids;
    if (plan.ids) {
        ids = std::move(*plan.ids);
    } else {
        ids = std::move(m_written->ids);
        plan.updateStoredIds(ids);
    }
    // The record takes the written events: by changing its own list in place when the plan says
    // how and nobody else holds that list, else by sharing the caller's.
    QList<CalendarEvent> events;
    if (plan.recordEdit && m_written && m_written->events.isDetached()) {
        events = std::move(m_written->events);
        plan.recordEdit->apply(events);
    } else {
        events = snapshot.events;
    }
    m_written = std::make_unique<Written>(
        Written{std::move(events), false, std::move(ids), std::move(plan.metadata), plan.orderOffset});
}

LocalCalendarStore::WritePlan LocalCalendarStore::planFullWrite(const AppSnapshot &snapshot, bool deleteAllRows) const
{
    const QList<CalendarEvent> &events = snapshot.events;
    WritePlan plan;
    plan.deleteAllRows = deleteAllRows;
    IdIndex &seen = plan.ids.emplace();
    seen.reserve(events.size());
    plan.upserts.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const qsizetype before = seen.size();
        seen.insert(events[i].id, i);
        if (seen.size() == before)
            fail(Kind::repeatedEventID);
        plan.upserts.append(i);
    }
    plan.metadata = encodeMetadata(encodeSnapshotPart(snapshot), events, plan.orderOffset);
    return plan;
}

LocalCalendarStore::WritePlan LocalCalendarStore::planEdit(const AppSnapshot &fields, const EventListEdit &edit)
{
    const QList<CalendarEvent> &stored = m_written->events;
    const QList<CalendarEvent> &inserted = edit.inserted;
    WritePlan plan;

    // The rows that leave, by id: one that comes back unchanged is not written again.
    QHash<QUuid, qsizetype> leaving;
    leaving.reserve(edit.removed.size());
    for (const qsizetype j : edit.removed)
        leaving.insert(stored[j].id, j);
    QSet<QUuid> seen;
    seen.reserve(inserted.size());
    bool sameIds = edit.keepsPositions();
    for (qsizetype k = 0; k < inserted.size(); ++k) {
        const QUuid &id = inserted[k].id;
        const qsizetype before = seen.size();
        seen.insert(id);
        if (seen.size() == before)
            fail(Kind::repeatedEventID);
        const auto it = leaving.constFind(id);
        if (it == leaving.cend()) {
            // A new id must not repeat one of the rows that stay.
            if (m_written->ids.contains(id))
                fail(Kind::repeatedEventID);
            plan.added.append(id);
            plan.upserts.append(k);
        } else if (!sameEvent(inserted[k], stored[*it])) {
            plan.upserts.append(k);
        }
        sameIds = sameIds && stored[edit.removed[k]].id == id;
    }
    for (const qsizetype j : edit.removed)
        if (!seen.contains(stored[j].id))
            plan.deletes.append(stored[j].id);

    const QByteArray snapshotPart = encodeSnapshotPart(fields);
    const qsizetype count = stored.size() - edit.removed.size() + inserted.size();
    if (sameIds && m_written->knowsMetadata() && m_written->snapshotPart() == QByteArrayView(snapshotPart)) {
        // Nothing of the metadata changed: write the very same bytes again.
        plan.metadata = m_written->metadata;
        plan.orderOffset = m_written->orderOffset;
        return plan;
    }
    plan.metadata = buildMetadata(snapshotPart, count, plan.orderOffset, [&](QByteArray &out, qsizetype start) {
        out.append('[');
        const auto appendInserted = [&](qsizetype k) { appendOrderIds(out, start, inserted, k, k + 1); };
        if (m_written->knowsMetadata()) {
            const QByteArrayView storedOrder = m_written->order();
            walkEditedOrder(stored.size(), edit,
                            [&](qsizetype from, qsizetype to) { appendOrderSlice(out, start, storedOrder, from, to); },
                            appendInserted);
        } else {
            walkEditedOrder(stored.size(), edit,
                            [&](qsizetype from, qsizetype to) { appendOrderIds(out, start, stored, from, to); },
                            appendInserted);
        }
        out.append(']');
    });
    return plan;
}

LocalCalendarStore::WritePlan LocalCalendarStore::planWrite(const AppSnapshot &snapshot,
                                                            const QList<CalendarEvent> &previous, bool previousIsRecord)
{
    if (m_written && m_written->rewriteAllRows)
        return planFullWrite(snapshot, true);

    const QList<CalendarEvent> &next = snapshot.events;
    WritePlan plan;

    if (!previousIsRecord) {
        // Nothing known about the previous list beyond its content: compare by id throughout. When
        // an id occurs twice in it, the later event counts.
        QHash<QUuid, qsizetype> index;
        index.reserve(previous.size());
        for (qsizetype j = 0; j < previous.size(); ++j)
            index.insert(previous[j].id, j);
        IdIndex &seen = plan.ids.emplace();
        seen.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i) {
            const qsizetype before = seen.size();
            seen.insert(next[i].id, i);
            if (seen.size() == before)
                fail(Kind::repeatedEventID);
            const auto it = index.constFind(next[i].id);
            if (it == index.cend() || !sameEvent(previous[*it], next[i]))
                plan.upserts.append(i);
        }
        for (auto it = index.cbegin(); it != index.cend(); ++it)
            if (!seen.contains(it.key()))
                plan.deletes.append(it.key());
        plan.metadata = encodeMetadata(encodeSnapshotPart(snapshot), next, plan.orderOffset);
        return plan;
    }

    // The previous list is what the database holds (ids unique). Edits touch a short stretch of a
    // long list: walk the common prefix and suffix by position and compare only the middle by id,
    // so a save of one changed event costs no hashing of the whole calendar.
    const QList<CalendarEvent> &stored = m_written->events;
    const qsizetype n = next.size();
    const qsizetype p = stored.size();
    const qsizetype common = std::min(n, p);
    qsizetype prefix = 0;
    if (next.constData() == stored.constData()) {
        prefix = common; // the very same list: nothing to compare
    } else {
        for (; prefix < common && next[prefix].id == stored[prefix].id; ++prefix)
            if (!sameEvent(next[prefix], stored[prefix]))
                plan.upserts.append(prefix);
    }
    qsizetype suffix = 0;
    QList<qsizetype> suffixUpserts;
    for (; suffix < common - prefix && next[n - 1 - suffix].id == stored[p - 1 - suffix].id; ++suffix)
        if (!sameEvent(next[n - 1 - suffix], stored[p - 1 - suffix]))
            suffixUpserts.prepend(n - 1 - suffix);

    if (prefix < n - suffix || prefix < p - suffix) {
        QHash<QUuid, qsizetype> storedMiddle;
        storedMiddle.reserve(p - suffix - prefix);
        for (qsizetype j = prefix; j < p - suffix; ++j)
            storedMiddle.insert(stored[j].id, j);
        QSet<QUuid> seen;
        seen.reserve(n - suffix - prefix);
        QList<QUuid> &added = plan.added;
        for (qsizetype i = prefix; i < n - suffix; ++i) {
            const QUuid &id = next[i].id;
            const qsizetype before = seen.size();
            seen.insert(id);
            if (seen.size() == before)
                fail(Kind::repeatedEventID);
            const auto it = storedMiddle.constFind(id);
            if (it == storedMiddle.cend()) {
                added.append(id);
                plan.upserts.append(i);
            } else if (!sameEvent(next[i], stored[*it])) {
                plan.upserts.append(i);
            }
        }
        // A new id must not repeat one of the unchanged stretches, which hold the stored ids
        // outside the middle.
        for (const QUuid &id : std::as_const(added))
            if (m_written->ids.contains(id))
                fail(Kind::repeatedEventID);
        for (qsizetype j = prefix; j < p - suffix; ++j)
            if (!seen.contains(stored[j].id))
                plan.deletes.append(stored[j].id);
    }

    // The record can become the new list in place: the changed rows of both stretches are
    // assigned and the middle is replaced. Not worth it when the middle is most of the list.
    if (n - suffix - prefix <= n / 2) {
        EventListEdit &edit = plan.recordEdit.emplace();
        const auto take = [&](qsizetype storedAt, qsizetype nextAt) {
            edit.removed.append(storedAt);
            edit.placed.append(nextAt);
            edit.inserted.append(next[nextAt]);
        };
        for (const qsizetype i : std::as_const(plan.upserts))
            if (i < prefix)
                take(i, i);
        for (qsizetype j = prefix; j < p - suffix; ++j)
            edit.removed.append(j);
        for (qsizetype i = prefix; i < n - suffix; ++i) {
            edit.placed.append(i);
            edit.inserted.append(next[i]);
        }
        for (const qsizetype i : std::as_const(suffixUpserts))
            take(i - n + p, i);
    }
    plan.upserts.append(suffixUpserts);

    const QByteArray snapshotPart = encodeSnapshotPart(snapshot);
    const bool sameOrder = prefix == n && n == p;
    if (!m_written->knowsMetadata()) {
        plan.metadata = encodeMetadata(snapshotPart, next, plan.orderOffset);
    } else if (sameOrder && m_written->snapshotPart() == QByteArrayView(snapshotPart)) {
        // Nothing of the metadata changed: write the very same bytes again.
        plan.metadata = m_written->metadata;
        plan.orderOffset = m_written->orderOffset;
    } else {
        const QByteArrayView storedOrder = m_written->order();
        plan.metadata = buildMetadata(snapshotPart, n, plan.orderOffset, [&](QByteArray &out, qsizetype start) {
            if (sameOrder) {
                out.append(storedOrder);
                return;
            }
            out.append('[');
            appendOrderSlice(out, start, storedOrder, 0, prefix);
            appendOrderIds(out, start, next, prefix, n - suffix);
            appendOrderSlice(out, start, storedOrder, p - suffix, p);
            out.append(']');
        });
    }
    return plan;
}

void LocalCalendarStore::writeDatabase(const QList<CalendarEvent> &rows, const WritePlan &plan, SqliteDatabase &database)
{
    if (const int rc = database.execute("BEGIN IMMEDIATE"); rc != SQLITE_OK)
        fail(Kind::operation, rc);
    try {
        {
            SqliteStatement statement;
            if (const int rc = database.prepare(kUpsertMetadata, statement); rc != SQLITE_OK)
                fail(classify(rc), rc);
            if (const int rc = statement.bindBlob(1, plan.metadata, false); rc != SQLITE_OK)
                fail(Kind::operation, rc);
            if (const int rc = statement.step(); rc != SQLITE_DONE)
                fail(Kind::operation, rc);
        }
        if (plan.deleteAllRows) {
            if (const int rc = database.execute(kDeleteAllEvents); rc != SQLITE_OK)
                fail(Kind::operation, rc);
        }
        if (!plan.upserts.isEmpty()) {
            // One prepared statement serves every row of the write.
            SqliteStatement statement;
            if (const int rc = database.prepare(kUpsertEvent, statement); rc != SQLITE_OK)
                fail(classify(rc), rc);
            char key[36];
            for (const qsizetype position : plan.upserts) {
                const CalendarEvent &event = rows[position];
                UuidText::writeUpperUtf8(event.id, key);
                const QByteArray payload = encodeJson(event);
                if (const int rc = statement.bindText(1, std::string_view(key, sizeof key), false); rc != SQLITE_OK)
                    fail(Kind::operation, rc);
                if (const int rc = statement.bindBlob(2, payload, false); rc != SQLITE_OK)
                    fail(Kind::operation, rc);
                if (const int rc = statement.step(); rc != SQLITE_DONE)
                    fail(Kind::operation, rc);
                statement.reset();
            }
        }
        if (!plan.deletes.isEmpty()) {
            SqliteStatement statement;
            if (const int rc = database.prepare(kDeleteEvent, statement); rc != SQLITE_OK)
                fail(classify(rc), rc);
            char key[36];
            for (const QUuid &id : plan.deletes) {
                UuidText::writeUpperUtf8(id, key);
                if (const int rc = statement.bindText(1, std::string_view(key, sizeof key), false); rc != SQLITE_OK)
                    fail(Kind::operation, rc);
                if (const int rc = statement.step(); rc != SQLITE_DONE)
                    fail(Kind::operation, rc);
                statement.reset();
            }
        }
        if (const int rc = database.execute("COMMIT"); rc != SQLITE_OK)
            fail(Kind::operation, rc);
    } catch (...) {
        database.execute("ROLLBACK");
        throw;
    }
}

QString LocalCalendarStore::temporaryPath() const
{
    const QFileInfo state(m_statePath);
    return state.absolutePath() + QStringLiteral("/.") + state.fileName() + QLatin1Char('.')
        + UuidText::upper(QUuid::createUuid()) + QStringLiteral(".tmp");
}

void LocalCalendarStore::removeStaleTemporaries() const
{
    // The names temporaryPath() gives, with the journal the library keeps beside each.
    const QFileInfo state(m_statePath);
    PrivateFiles::removeStaleFiles(state.absolutePath(),
        QStringLiteral("\\.%1\\.%2\\.tmp(?:-journal)?")
            .arg(QRegularExpression::escape(state.fileName()), QLatin1String(PrivateFiles::kIdNames)));
}

void LocalCalendarStore::replaceWithDatabase(const AppSnapshot &snapshot)
{
    const QFileInfo state(m_statePath);
    const PrivateFiles::WriteUnderWay replacing(state.absolutePath());
    const bool existed = state.exists();
    const QString temporary = temporaryPath();

    WritePlan plan;
    SqliteDatabase database;
    try {
        // The library would create the file with the default mode and does not refuse an existing
        // one, so the file is made here: new, and private from the start (its journal takes the
        // database's mode). An empty file is an empty database.
        {
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
                throw LocalCalendarFileError(QStringLiteral("create"), temporary, file.errorString());
        }
        if (const int rc = openDatabase(database, temporary, kCreateFlags); rc != SQLITE_OK)
            fail(Kind::cannotOpen, rc);
        if (const int rc = database.execute(std::string(schema).c_str()); rc != SQLITE_OK)
            fail(Kind::operation, rc);
        plan = planFullWrite(snapshot, false);
        writeDatabase(snapshot.events, plan, database);
        database.close();

        if (existed) {
            const QString backup = backupPath(QStringLiteral("legacy"));
            QFile source;
            if (QString reason; !RegularFile::openForReading(source, m_statePath, &reason))
                throw LocalCalendarFileError(QStringLiteral("open"), m_statePath, reason);
            const QByteArray bytes = source.readAll();
            if (source.error() != QFileDevice::NoError)
                throw LocalCalendarFileError(QStringLiteral("read"), m_statePath, source.errorString());
            QFile copy(backup);
            if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
                || copy.write(bytes) != bytes.size() || !copy.flush()) {
                const QString reason = copy.errorString();
                copy.close();
                QFile::remove(backup);
                throw LocalCalendarFileError(QStringLiteral("copy"), backup, reason);
            }
            copy.close();
        }
        // rename() replaces the state file in one step: readers see the old file or the new one.
        renameFile(temporary, m_statePath);
    } catch (...) {
        database.close();
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
    remember(snapshot, std::move(plan));
}

QString LocalCalendarStore::backupPath(QStringView label) const
{
    const QFileInfo state(m_statePath);
    return state.absolutePath() + QLatin1Char('/') + state.completeBaseName() + QLatin1Char('.')
        + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('.') + UuidText::upper(QUuid::createUuid())
        + QLatin1Char('.') + label.toString() + QStringLiteral(".json");
}

QString LocalCalendarStore::moveStateToBackup(QStringView label)
{
    const QString backup = backupPath(label);
    QStringList movedSideFiles;
    try {
        for (const char *suffix : kSideFileSuffixes) {
            const QString side = m_statePath + QLatin1String(suffix);
            if (QFileInfo::exists(side)) {
                renameFile(side, backup + QLatin1String(suffix));
                movedSideFiles.append(QLatin1String(suffix));
            }
        }
        renameFile(m_statePath, backup);
    } catch (...) {
        for (const QString &suffix : std::as_const(movedSideFiles)) {
            std::error_code ignored;
            std::filesystem::rename(fsPath(backup + suffix), fsPath(m_statePath + suffix), ignored);
        }
        throw;
    }
    PrivateFiles::restrictFile(backup);
    m_written.reset();
    return backup;
}
