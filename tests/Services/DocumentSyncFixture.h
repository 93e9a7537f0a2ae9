/*
 * Shared helpers for the document sync tests. Free functions build numbered meeting notes, their
 * sync keys and cloud paths, and turn document bodies into JSON and back. Machine wraps one
 * computer's temporary folder, client and MeetingCloudSync engine. DocumentSyncTest configures a
 * FakeCloudServer and points ServiceHosts at it before it builds two Machines, a and b, which
 * connect with the same owner key and so share the server's documents. Tests change files through
 * save, remove and writeGuides, drive each engine with enqueue, runSync and resolve, and TearDown
 * destroys both machines before it resets ServiceHosts.
 */
#pragma once

#include "FakeCloudServer.h"
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "AI/RIRavedStore.h"
#include "Models/MeetingGuideLibrary.h"
#include "Models/MeetingRecord.h"
#include "Platform/InMemorySecretStore.h"
#include "Platform/ServiceHosts.h"
#include "Services/MeetingCloudSync.h"
#include "Services/MeetingRepository.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace DocumentSync {

// The server is given this key as its owner and each Machine connects with it, so both machines
// act as the same user.
inline constexpr auto kOwnerKey = "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk";

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so callers cannot tell a missing file
    // from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file or folder.
inline int fileMode(const QString &path)
{
    struct stat info {};
    // -1 marks a path that stat cannot read, such as one that does not exist.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Masking with octal 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file type bits, so a regular file with mode 0600 gives 0600 (384 decimal).
    return static_cast<int>(info.st_mode & 07777);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, so a file can be written into a workspace folder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE in a void helper only returns from this function; the calling test keeps running
    // unless it checks for a fatal failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A meeting note with the given number (id uuid(n)) and title.
inline MeetingRecord note(int n, const QString &title = QStringLiteral("週次定例"))
{
    MeetingRecord record = MeetingFixtures::record(false);
    record.id = MeetingFixtures::uuid(n);
    // The event id is offset by 1000 to keep it apart from the note ids uuid(n).
    record.eventID = MeetingFixtures::uuid(1000 + n);
    record.title = title;
    // The times are derived from n: note 2 starts at 700007200 and ends at 700009000, half an hour
    // later, and each further number moves the note by one hour.
    record.start = Date(700000000 + n * 3600);
    record.end = Date(700001800 + n * 3600);
    record.notes = QStringLiteral("議事メモ %1").arg(n);
    return record;
}

inline QString meetingKey(int n)
{
    // This is the engine's entry key for the note, the key that Machine::entry and
    // Machine::resolve take.
    return MeetingCloudSync::key(MeetingDocumentKind::meetings, MeetingFixtures::uuid(n));
}

// The cloud path of a note's document.
inline QString notePath(int n)
{
    // The uuid is upper case, the same form that Machine::notePath uses for the local file name.
    return QStringLiteral("/v1/documents/meetings/") + UuidText::upper(MeetingFixtures::uuid(n));
}

inline QString guideKey(int n)
{
    // Guide keys use the id of MeetingFixtures::guide(n), not uuid(n).
    return MeetingCloudSync::key(MeetingDocumentKind::guides, MeetingFixtures::guide(n).id);
}

inline MeetingDocumentJSON bodyOf(const QByteArray &json)
{
    const JsonDocument document = JsonDocument::parse(json);
    // This is the inverse of jsonOf, so a body can be read from and written to the fake cloud's
    // raw bytes.
    return MeetingDocumentJSON::fromJson(document.root());
}

inline QByteArray jsonOf(const MeetingDocumentJSON &body)
{
    JsonWriter writer;
    body.writeJson(writer);
    return writer.take();
}

// One computer of the user: its own application folder, cloud client and document sync engine,
// signed in as the dedicated server's owner of the shared fake cloud. Counts the after-apply hook
// and refuses the flush when told to.
class Machine {
public:
    explicit Machine(FakeCloudServer &server)
        : m_server(server)
    {
        // Each Machine keeps its settings file and application folder in its own temporary folder,
        // and its secrets stay in memory.
        RIRavedStore::Dependencies deps;
        deps.secrets = std::make_shared<InMemorySecretStore>();
        deps.defaults = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("defaults.ini")),
                                                    QSettings::IniFormat);
        deps.cacheDirectory = applicationFolder();
        client = std::make_unique<RIRavedStore>(std::move(deps));
        // The client connects and the call is awaited before rebuild runs, because rebuild reads
        // the client's workspace and connection IDs.
        TestSupport::run(client->connect(server.endpoint(), QString::fromLatin1(kOwnerKey)));
        rebuild();
    }

    // A new engine on the same folder, as after a restart of the program. The cloud calls go
    // through the client, changed by adjust when given.
    void rebuild(const std::function<void(MeetingCloudSync::Operations &)> &adjust = {})
    {
        // The old engine is destroyed before the new one is built, so only one engine works on the
        // folder at a time.
        sync.reset();
        MeetingCloudSync::Operations operations = MeetingCloudSync::Operations::of(*client);
        // adjust can change the operations before the engine takes ownership of them.
        if (adjust)
            adjust(operations);
        sync = std::make_unique<MeetingCloudSync>(workspaceFolder(), client->workspaceID(), client->connectionID(),
                                                  std::move(operations));
        // The flush hook counts each call and answers with flushAllowed, so a test can make the
        // engine see a refused local flush.
        sync->setFlushLocal([this]() -> QCoro::Task<bool> {
            ++flushes;
            co_return flushAllowed;
        });
        // applied counts each time the engine reports that it applied remote changes.
        sync->setDidApplyRemote([this](const MeetingLocalChanges &) { ++applied; });
    }

    QString applicationFolder() const { return m_dir.filePath(QStringLiteral("app")); }
    QString workspaceFolder() const
    {
        // workspaceID is dereferenced, so this needs a connected client; the folder is
        // users/<workspace id> under the application folder.
        return QDir(applicationFolder()).filePath(QStringLiteral("users/") + *client->workspaceID());
    }
    QString meetingsFolder() const { return QDir(workspaceFolder()).filePath(QStringLiteral("meetings")); }
    QString notePath(int n) const
    {
        // This uses the same upper-case uuid as the free notePath, with .json appended.
        return QDir(meetingsFolder()).filePath(UuidText::upper(MeetingFixtures::uuid(n)) + QStringLiteral(".json"));
    }
    QString guidesPath() const { return QDir(workspaceFolder()).filePath(QStringLiteral("meeting-guides.json")); }
    QString statePath() const { return QDir(workspaceFolder()).filePath(QStringLiteral("document-sync.json")); }

    void save(const MeetingRecord &record) const { MeetingRepository(meetingsFolder()).save(record); }
    void remove(int n) const { QFile::remove(notePath(n)); }
    QList<MeetingRecord> notes() const { return MeetingRepository(meetingsFolder()).load(); }
    std::optional<MeetingRecord> noteOf(int n) const
    {
        // The folder is loaded from disk on each lookup; nullopt means no stored note has id
        // uuid(n).
        for (const MeetingRecord &record : notes())
            if (record.id == MeetingFixtures::uuid(n))
                return record;
        return std::nullopt;
    }
    void writeGuides(const QList<MeetingGuide> &guides) const
    {
        QDir().mkpath(workspaceFolder());
        writeBytes(guidesPath(), MeetingGuideLibrary::encode(guides));
    }
    QList<MeetingGuide> guides() const
    {
        // A missing guides file reads as an empty library and is never passed to decode.
        if (!QFileInfo::exists(guidesPath()))
            return {};
        return MeetingGuideLibrary::decode(readBytes(guidesPath()));
    }

    void runSync() { TestSupport::run(sync->sync()); }
    void enqueue() { TestSupport::run(sync->enqueueLocalChanges()); }
    void resolve(const QString &key, bool keepLocal) { TestSupport::run(sync->resolve(key, keepLocal)); }
    // An unknown key gives a default Entry, because value() returns one for an absent key.
    MeetingCloudSync::Entry entry(const QString &key) const { return sync->entries().value(key); }

    std::unique_ptr<RIRavedStore> client;
    std::unique_ptr<MeetingCloudSync> sync;
    bool flushAllowed = true;
    int flushes = 0;
    int applied = 0;

private:
    FakeCloudServer &m_server;
    // The temporary folder and everything in it is removed when the Machine is destroyed.
    QTemporaryDir m_dir;
};

// The shared fake cloud with its documents and two computers of one user.
class DocumentSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setOwnerKey(QString::fromLatin1(kOwnerKey));
        server.setPageSize(3);
        // ServiceHosts is set before the machines are built, because each Machine connects in its
        // constructor.
        ServiceHosts::setCurrent(server.hosts());
        a = std::make_unique<Machine>(server);
        b = std::make_unique<Machine>(server);
    }

    void TearDown() override
    {
        // The machines are destroyed before ServiceHosts is reset.
        a.reset();
        b.reset();
        ServiceHosts::reset();
    }

    // Requests of one method on the document API, in order.
    QList<FakeHttpServer::Request> documentRequests(const QByteArray &method)
    {
        QList<FakeHttpServer::Request> found;
        // Requests are matched by exact method and the /v1/documents/ path prefix, and they keep
        // the order the server recorded them in.
        for (const FakeHttpServer::Request &request : server.http().requests())
            if (request.method == method && request.path.startsWith(QStringLiteral("/v1/documents/")))
                found.append(request);
        return found;
    }

    FakeCloudServer server;
    std::unique_ptr<Machine> a;
    std::unique_ptr<Machine> b;
};

} // namespace DocumentSync
