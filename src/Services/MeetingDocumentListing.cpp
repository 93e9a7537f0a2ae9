#include "Services/MeetingDocumentListing.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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

    // The files the repository reads: every entry whose name ends in ".json".
    const QHash<QString, Stamp> stamps = FileStamps::inFolder(notesFolder, QStringLiteral(".json"));
    bool unchanged = stamps.size() == m_notes.size();
    for (auto it = stamps.cbegin(); unchanged && it != stamps.cend(); ++it) {
        const auto cached = m_notes.constFind(it.key());
        unchanged = cached != m_notes.cend() && cached->stamp == it.value();
    }

    Documents documents;
    if (unchanged) {
        documents.reserve(m_notes.size());
        for (const Cached<Document> &note : std::as_const(m_notes))
            documents.insert(MeetingCloudSync::key(note.value.kind, note.value.id), note.value);
    } else {
        // Something changed: the repository reads the folder as a whole (and fails as a whole).
        QHash<QString, Cached<Document>> notes;
        const QList<MeetingRecord> records = MeetingRepository(notesFolder).load();
        documents.reserve(records.size());
        for (const MeetingRecord &record : records) {
            const QString name = UuidText::upper(record.id) + QStringLiteral(".json");
            const std::optional<Stamp> stamp = stamps.contains(name) ? std::optional<Stamp>(stamps.value(name))
                                                                     : std::nullopt;
            const auto cached = m_notes.constFind(name);
            Document document = stamp && cached != m_notes.cend() && cached->stamp == *stamp
                                  ? cached->value
                                  : documentOf(MeetingDocumentKind::meetings, record.id,
                                               MeetingRepository::encode(MeetingCloudSync::portable(
                                                   record, m_workspaceID, m_connectionID)));
            if (stamp && settled(*stamp, now))
                notes.insert(name, {*stamp, document});
            documents.insert(MeetingCloudSync::key(MeetingDocumentKind::meetings, record.id), std::move(document));
        }
        m_notes = std::move(notes);
    }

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
