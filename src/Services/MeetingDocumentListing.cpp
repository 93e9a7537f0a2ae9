#include "Services/MeetingDocumentListing.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

// A file whose last change is this close to a read may change again within the same clock tick.
constexpr qint64 kSettledMilliseconds = 2000;

MeetingDocumentListing::Document documentOf(MeetingDocumentKind kind, const QUuid &id, const QByteArray &json)
{
    auto body = std::make_shared<const MeetingDocumentJSON>(decodeJson<MeetingDocumentJSON>(json));
    QString digest = *MeetingCloudSync::hash(*body);
    return {kind, id, std::move(body), std::move(digest)};
}

} // namespace

MeetingDocumentListing::MeetingDocumentListing(QString directory, std::optional<QString> workspaceID,
                                               std::optional<QString> connectionID, Clock clock)
    : m_directory(std::move(directory))
    , m_workspaceID(std::move(workspaceID))
    , m_connectionID(std::move(connectionID))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

bool MeetingDocumentListing::settled(const Stamp &stamp, qint64 now)
{
    return stamp.modified < now - kSettledMilliseconds && stamp.changed < now - kSettledMilliseconds;
}

MeetingDocumentListing::Documents MeetingDocumentListing::read()
{
    // The clock is read before the files are looked at, and every file is looked at before it is
    // read: a file that changes in between is read newer than its stamp and so read again later.
    const qint64 now = m_clock();
    const QDir folder(m_directory);
    const QString notesFolder = folder.filePath(QLatin1String(MeetingCloudSync::kMeetingsFolder));

    // The files the repository reads, in its order, each looked at once; only those that are new or
    // changed since they were last read are read (on all cores), and a failure among them fails the
    // listing as it fails the repository's load. The others cannot fail: they are as they were read.
    const MeetingRepository repository(notesFolder);
    const QStringList names = repository.noteFiles();
    const QHash<QString, Stamp> stamps = FileStamps::inFolder(notesFolder, QStringLiteral(".json"));
    QHash<QString, Cached<Document>> notes;
    Documents documents;
    documents.reserve(names.size());
    QStringList unread;
    for (const QString &name : names) {
        const auto stamp = stamps.constFind(name);
        const auto cached = m_notes.constFind(name);
        if (stamp == stamps.cend() || cached == m_notes.cend() || cached->stamp != *stamp) {
            unread.append(name);
            continue;
        }
        documents.insert(MeetingCloudSync::key(cached->value.kind, cached->value.id), cached->value);
        notes.insert(name, *cached);
    }
    std::vector<Document> fresh(static_cast<size_t>(unread.size()));
    repository.read(unread, [&](qsizetype i, const MeetingRecord &record) {
        fresh[i] = documentOf(MeetingDocumentKind::meetings, record.id,
            MeetingRepository::encode(MeetingCloudSync::portable(record, m_workspaceID, m_connectionID)));
    });
    for (qsizetype i = 0; i < unread.size(); ++i) {
        const auto stamp = stamps.constFind(unread[i]);
        if (stamp != stamps.cend() && settled(*stamp, now))
            notes.insert(unread[i], {*stamp, fresh[i]});
        documents.insert(MeetingCloudSync::key(MeetingDocumentKind::meetings, fresh[i].id), std::move(fresh[i]));
    }
    m_notes = std::move(notes);

    const QString guidesPath = folder.filePath(QLatin1String(MeetingCloudSync::kGuidesFileName));
    const std::optional<Stamp> guidesStamp = FileStamps::of(guidesPath);
    if (!guidesStamp && !QFileInfo(guidesPath).isSymLink()) {
        m_guides.reset();
        return documents;
    }
    QList<Document> guides;
    if (guidesStamp && m_guides && m_guides->stamp == *guidesStamp) {
        guides = m_guides->value;
    } else {
        m_guides.reset();
        for (const MeetingGuide &guide : MeetingGuideLibrary::decode(MeetingCloudSync::readFile(guidesPath)))
            guides.append(documentOf(MeetingDocumentKind::guides, guide.id, encodeJson(guide)));
        if (guidesStamp && settled(*guidesStamp, now))
            m_guides = Cached<QList<Document>>{*guidesStamp, guides};
    }
    for (Document &guide : guides)
        documents.insert(MeetingCloudSync::key(MeetingDocumentKind::guides, guide.id), std::move(guide));
    return documents;
}
