/*
 * Seeds the meeting document sync when the document-conflicts option is given, so addOptions must
 * register it before seed runs. seed writes two notes and a guide into the workspace. It then
 * writes a sync state file that marks each of them as conflicted, and stores their changed copies
 * on the fake cloud server. Finally it places two older notes and a guide directly under the root
 * folder, outside the workspace, for the import.
 */
#include "DevShellDocuments.h"

#include "FakeCloudServer.h"
#include "MeetingFixtures.h"

#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/PrivateFiles.h"
#include "Support/UuidText.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString kOption = QStringLiteral("document-conflicts");

// n picks fixed ids (record 500 + n, event 600 + n) and a one-hour slot that moves one day per
// step. For n = 1, the slot starts at 787086400 and ends 3600 later.
MeetingRecord note(int n, const QString &title, const QString &notes)
{
    MeetingRecord record = MeetingFixtures::record(false);
    record.id = MeetingFixtures::uuid(500 + n);
    record.eventID = MeetingFixtures::uuid(600 + n);
    record.occurrenceKey = UuidText::upper(record.eventID);
    record.title = title;
    record.start = Date(787000000 + n * 86400);
    record.end = Date(787003600 + n * 86400);
    record.notes = notes;
    return record;
}

MeetingDocumentJSON bodyOf(const QByteArray &json)
{
    return MeetingDocumentJSON::fromJson(JsonDocument::parse(json).root());
}

QByteArray guideJson(const MeetingGuide &guide)
{
    // One element of the library file, as the sync reads it.
    const QByteArray library = MeetingGuideLibrary::encode({guide});
    // Cutting the first and last byte of a one-guide library leaves the bare guide object,
    // provided the encoding is a JSON array with nothing around the brackets.
    return library.mid(1, library.size() - 2);
}

// A document changed on both sides: the local change waits, the cloud's copy is held for the user.
MeetingCloudSync::Entry conflicted(MeetingDocumentKind kind, const QUuid &id, const QByteArray &local,
                                   const QByteArray &cloud, FakeCloudServer &server)
{
    MeetingCloudSync::Entry entry;
    entry.kind = kind;
    entry.documentID = id;
    // Revision 2 was acknowledged with an empty body's hash, a local edit waits at revision 2, and
    // the cloud already holds revision 3, so both sides changed.
    entry.revision = 2;
    entry.acknowledgedHash = MeetingCloudSync::hash(bodyOf("{}"));
    entry.pending = MeetingDocumentMutation{QUuid::createUuid(), 2, bodyOf(local)};
    entry.conflict = MeetingCloudDocument{id, 3, false, 1765500000.0, bodyOf(cloud)};
    // The server gets the same revision, timestamp and body as the stored conflict, under the
    // upper-case id and in the collection that matches kind.
    server.putDocument(kind == MeetingDocumentKind::meetings ? QStringLiteral("meetings") : QStringLiteral("guides"),
                       FakeCloudServer::Document{UuidText::upper(id), 3, false, 1765500000.0, cloud});
    return entry;
}

} // namespace

namespace DevShellDocuments {

void addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        kOption, QStringLiteral("Seed the meeting document sync: two notes and a guide changed both here and on the "
                                "fake cloud (conflicts with their changes waiting), and two notes and a guide made "
                                "before sign-in in the application folder, for the import.")));
}

void seed(const QCommandLineParser &parser, FakeCloudServer &cloud, const QString &root, const QString &workspaceID)
{
    if (!parser.isSet(kOption))
        return;
    const QDir workspace(QDir(root).filePath(QStringLiteral("users/") + workspaceID));
    const QString statePath = workspace.filePath(QLatin1String(MeetingCloudSync::kStateFileName));
    // An existing state file means this workspace was seeded or synced before; seeding again would
    // overwrite its state.
    if (QFileInfo::exists(statePath))
        return;

    // Each local and cloud pair differs in one field: the weekly note in its notes, the customer
    // note in its title, and the guide in its name.
    const MeetingRecord weekly = note(1, QStringLiteral("週次定例"), QStringLiteral("リリース日を確認する"));
    MeetingRecord weeklyCloud = weekly;
    weeklyCloud.notes = QStringLiteral("リリース日は来週金曜に決定");
    const MeetingRecord customer = note(2, QStringLiteral("顧客ヒアリング（株式会社サンプル）"), QStringLiteral("予算の上限を聞く"));
    MeetingRecord customerCloud = customer;
    customerCloud.title = QStringLiteral("顧客ヒアリング");
    MeetingGuide interview = MeetingFixtures::guide(7, QStringLiteral("採用面接"));
    MeetingGuide interviewCloud = interview;
    interviewCloud.name = QStringLiteral("採用面接（改訂）");

    // The files on disk hold the local originals, which match the pending bodies.
    const MeetingRepository notes(workspace.filePath(QLatin1String(MeetingCloudSync::kMeetingsFolder)));
    notes.save(weekly);
    notes.save(customer);
    PrivateFiles::writeAtomically(workspace.filePath(QLatin1String(MeetingCloudSync::kGuidesFileName)),
                                  MeetingGuideLibrary::encode({interview}));

    const QList<MeetingCloudSync::Entry> entries = {
        conflicted(MeetingDocumentKind::meetings, weekly.id, MeetingRepository::encode(weekly),
                   MeetingRepository::encode(weeklyCloud), cloud),
        conflicted(MeetingDocumentKind::meetings, customer.id, MeetingRepository::encode(customer),
                   MeetingRepository::encode(customerCloud), cloud),
        conflicted(MeetingDocumentKind::guides, interview.id, guideJson(interview), guideJson(interviewCloud), cloud),
    };
    JsonWriter writer;
    writer.beginObject();
    for (const MeetingCloudSync::Entry &entry : entries) {
        // The state file is one JSON object keyed by each entry's id.
        const QByteArray name = entry.id().toUtf8();
        writer.key(std::string_view(name.constData(), static_cast<size_t>(name.size())));
        entry.writeJson(writer);
    }
    writer.endObject();
    PrivateFiles::writeAtomically(statePath, writer.bytes());

    // Made before sign-in: two notes and a guide in the application folder itself.
    const MeetingRepository older(QDir(root).filePath(QStringLiteral("meetings")));
    older.save(note(11, QStringLiteral("ログイン前の打ち合わせ"), QStringLiteral("旧メモ")));
    // This note has empty notes.
    older.save(note(12, QStringLiteral("ログイン前の1on1"), QString()));
    PrivateFiles::writeAtomically(QDir(root).filePath(QStringLiteral("meeting-guides.json")),
                                  MeetingGuideLibrary::encode({MeetingFixtures::guide(8, QStringLiteral("旧ガイド"))}));
    std::fprintf(stderr, "sorvel_devshell: seeded three document conflicts and older meeting data into %s\n",
                 qPrintable(root));
}

} // namespace DevShellDocuments
