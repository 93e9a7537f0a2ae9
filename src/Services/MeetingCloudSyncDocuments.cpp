// What a document is on this computer's side: the local notes and guides, their bodies and hashes.
#include "Services/MeetingCloudSync.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSyncError.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void makePortable(MeetingSummaryRequest &request, const QString &workspaceID, const QString &connectionID)
{
    if (!request.belongsTo(workspaceID, connectionID))
        return;
    request.workspaceID = workspaceID;
    request.connectionID.reset();
}

} // namespace

QByteArray MeetingCloudSync::readFile(const QString &path)
{
    QFile file;
    if (!RegularFile::openForReading(file, path))
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
                                    QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
                                    QStringLiteral("The file “%1” couldn’t be read.").arg(QFileInfo(path).fileName()));
    return bytes;
}

bool MeetingCloudSync::fileExists(const QString &path)
{
    // A dangling link counts: it is not a missing file that may be written anew.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QList<MeetingGuide> MeetingCloudSync::readGuides(const QString &path)
{
    if (!fileExists(path))
        return {};
    return MeetingGuideLibrary::decode(readFile(path));
}

std::optional<QString> MeetingCloudSync::hash(const std::optional<MeetingDocumentJSON> &body)
{
    if (!body)
        return std::nullopt;
    // Object members are kept sorted by name, so the compact encoding is already the sorted-keys
    // form: equal content in any member order gives the same bytes.
    return QString::fromLatin1(QCryptographicHash::hash(encodeJson(*body), QCryptographicHash::Sha256).toHex());
}

MeetingRecord MeetingCloudSync::portable(const MeetingRecord &record) const
{
    return portable(record, m_workspaceID, m_connectionID);
}

MeetingRecord MeetingCloudSync::portable(const MeetingRecord &record, const std::optional<QString> &workspaceID,
                                         const std::optional<QString> &connectionID)
{
    if (!workspaceID || !connectionID)
        return record;
    MeetingRecord copy = record;
    if (copy.summaryRequest)
        makePortable(*copy.summaryRequest, *workspaceID, *connectionID);
    if (copy.summary)
        makePortable(copy.summary->source, *workspaceID, *connectionID);
    if (copy.chat)
        for (MeetingChatTurn &turn : *copy.chat)
            makePortable(turn.request, *workspaceID, *connectionID);
    return copy;
}

QMap<QString, MeetingDocumentJSON> MeetingCloudSync::localDocuments() const
{
    const MeetingDocumentListing::Documents documents
        = MeetingDocumentListing(m_directory, m_workspaceID, m_connectionID).read();
    QMap<QString, MeetingDocumentJSON> bodies;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        bodies.insert(it.key(), *it->body);
    return bodies;
}

std::optional<MeetingDocumentJSON> MeetingCloudSync::noteBody(const QString &path, const QUuid &id,
                                                              const std::optional<QString> &workspaceID,
                                                              const std::optional<QString> &connectionID)
{
    // Read the way the repository reads it: a file that holds another note is damaged.
    if (!fileExists(path))
        return std::nullopt;
    const MeetingRecord record = MeetingRepository::decode(readFile(path));
    if (record.id != id)
        throw MeetingCloudSyncError(MeetingCloudSyncError::Kind::fileSystem,
            QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                .arg(QFileInfo(path).fileName()));
    return decodeJson<MeetingDocumentJSON>(MeetingRepository::encode(portable(record, workspaceID, connectionID)));
}

QString MeetingCloudSync::notePath(const QString &directory, const QUuid &id)
{
    // Named by the id, a UUID: whatever the cloud sent, the file stays inside the folder.
    return MeetingRepository(QDir(directory).filePath(QLatin1String(kMeetingsFolder))).filePath(id);
}

std::optional<MeetingDocumentJSON> MeetingCloudSync::localBody(MeetingDocumentKind kind, const QUuid &id) const
{
    const QDir folder(m_directory);
    if (kind == MeetingDocumentKind::meetings)
        return noteBody(notePath(m_directory, id), id, m_workspaceID, m_connectionID);
    for (const MeetingGuide &guide : readGuides(folder.filePath(QLatin1String(kGuidesFileName))))
        if (guide.id == id)
            return decodeJson<MeetingDocumentJSON>(encodeJson(guide));
    return std::nullopt;
}
