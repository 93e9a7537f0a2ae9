// Taking cloud copies over into the local files, or keeping them as conflicts.
#include "Services/MeetingCloudSync.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSyncError.h"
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
    const std::optional<QString> localHash = hash(localBody(kind, document.id));

    if (entry.pending || localHash != entry.acknowledgedHash) {
        // This computer has its own change: both versions stay until the user keeps one.
        entry.conflict = std::move(document);
        storeEntry(entry);
        persist();
        co_return;
    }

    apply(document, kind);
    // The file changed: whatever follows, the program shows the files as they are now.
    try {
        entry.revision = document.revision;
        entry.acknowledgedHash = hash(document.body);
        entry.deleted = document.deleted;
        storeEntry(entry);
        persist();
    } catch (...) {
        m_didApplyRemote();
        throw;
    }
    m_didApplyRemote();
}

void MeetingCloudSync::apply(const MeetingCloudDocument &document, MeetingDocumentKind kind)
{
    if (kind == MeetingDocumentKind::meetings)
        applyMeeting(document);
    else
        applyGuide(document);
}

void MeetingCloudSync::applyMeeting(const MeetingCloudDocument &document)
{
    // The file is named by the id, a UUID: whatever the cloud sent, it stays inside the folder.
    const MeetingRepository repository(QDir(m_directory).filePath(QLatin1String(kMeetingsFolder)));
    const QString path = repository.filePath(document.id);
    if (document.deleted) {
        if (fileExists(path) && !QFile::remove(path))
            throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
                                        QStringLiteral("The file “%1” couldn’t be removed.").arg(QFileInfo(path).fileName()));
        return;
    }
    const MeetingRecord record = decodeBody(document.body, MeetingRepository::decode);
    if (record.id != document.id)
        unusable();
    repository.save(record);
}

void MeetingCloudSync::applyGuide(const MeetingCloudDocument &document)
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
}

void MeetingCloudSync::keepConflictCopy(const QUuid &documentID, const MeetingDocumentJSON &body)
{
    // A new name each time: an earlier copy is never overwritten.
    const QString folder = QDir(m_directory).filePath(QLatin1String(kConflictsFolder));
    const QString name = UuidText::upper(documentID) + QLatin1Char('-') + UuidText::upper(QUuid::createUuid())
                       + QStringLiteral(".json");
    writePrivately(folder, QDir(folder).filePath(name), encodeJson(body));
}
