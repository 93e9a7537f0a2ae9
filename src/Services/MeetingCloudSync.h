#pragma once

#include "AI/MeetingCloudDocument.h"
#include "AI/MeetingDocumentKind.h"
#include "Services/MeetingDocumentListing.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class JsonValue;
class JsonWriter;
class QThreadPool;
class RIRavedStore;
struct MeetingGuide;
struct MeetingLocalChanges;
struct MeetingRecord;

// What the document sync asks of the cloud: one page of a kind's listing (after the cursor), one
// document, and one write (PUT with a body, DELETE without). A refused write fails with the cloud
// client's CloudError and its HTTP status.
struct MeetingCloudSyncOperations {
    using List = std::function<QCoro::Task<MeetingCloudDocumentPage>(MeetingDocumentKind, std::optional<QString>,
                                                                     std::stop_token)>;
    using Get = std::function<QCoro::Task<MeetingCloudDocument>(MeetingDocumentKind, QUuid, std::stop_token)>;
    using Write = std::function<QCoro::Task<MeetingCloudDocument>(MeetingDocumentKind, QUuid, MeetingDocumentMutation,
                                                                  std::stop_token)>;
    List list;
    Get get;
    Write write;

    // The three calls through the cloud client's document API and its one request routine.
    static MeetingCloudSyncOperations of(RIRavedStore &cloud);
};

// Keeps the meeting notes and meeting guides of one workspace in step with the cloud's document
// store, both ways, on the main thread.
//
// Every document has a sync record (Entry) under its key: the kind, "/" and its id in upper case.
// A local change is queued as a mutation on the cloud revision it was based on; a cloud copy
// replaces the local one only while the local one is the content last agreed on (its hash is the
// acknowledged one) and nothing waits to be sent; every other case is kept as a conflict until the
// user keeps one side. The records live in "document-sync.json" of the workspace folder (0600).
//
// Local documents are the files "meetings/<ID>.json" and the guide library "meeting-guides.json" of
// the workspace folder. Their bodies are the JSON the files hold (a meeting note in its portable
// form: minutes and chat requests of this account name the workspace, not this computer), and a
// body's hash is the SHA-256 of its JSON with sorted keys, in lower-case hex.
//
// The engine works on files on the calling thread except for the listing of all local documents,
// the taking over of a cloud copy of a note and the writing of the state file, which run on its own
// thread, one at a time, in the order they were asked for.
// Operations that change local files (taking a cloud copy, resolving, importing) never run while a
// listing for someone else is under way, so a listing never decides on files that changed beneath
// it. The hooks: flushLocal saves the meeting notes held in memory and refuses while they cannot
// be read safely; didApplyRemote shows what the program holds after local files were changed here,
// told what changed. A cloud copy of a note is taken only while its file is the one agreed on, and
// is agreed on only if, once the notes in memory are flushed after it was written, its file is
// still the one written: a note changed here meanwhile makes the cloud copy a conflict instead.
class MeetingCloudSync final : public QObject {
    Q_OBJECT

public:
    struct Entry {
        MeetingDocumentKind kind = MeetingDocumentKind::meetings;
        QUuid documentID;
        // The latest cloud revision taken over here; 0 for a document the cloud never confirmed.
        qint64 revision = 0;
        // Hash of the content this computer and the cloud last agreed on.
        std::optional<QString> acknowledgedHash;
        // The document stood deleted at revision.
        bool deleted = false;
        // The local change waiting to be written.
        std::optional<MeetingDocumentMutation> pending;
        // A cloud copy not taken over because of a local change; held until the user decides.
        std::optional<MeetingCloudDocument> conflict;

        // The document key.
        QString id() const;

        bool operator==(const Entry &) const = default;

        void writeJson(JsonWriter &writer) const;
        static Entry fromJson(const JsonValue &value);
    };

    using Entries = QMap<QString, Entry>;
    using Operations = MeetingCloudSyncOperations;
    // Saves the notes held in memory; false while they cannot be read from the files safely. It may
    // wait (the notes are written on a writer thread); it must give true only when, on return,
    // nothing in memory is newer than the files.
    using FlushLocal = std::function<QCoro::Task<bool>()>;
    using DidApplyRemote = std::function<void(const MeetingLocalChanges &)>;

    static constexpr auto kStateFileName = "document-sync.json";
    static constexpr auto kMeetingsFolder = "meetings";
    static constexpr auto kGuidesFileName = "meeting-guides.json";
    static constexpr auto kConflictsFolder = "conflicts";
    static constexpr int kConflictStatus = 409;

    // directory is the workspace folder "users/<workspace id>"; the identifiers are the cloud
    // client's at this moment and never follow it (a new session builds a new engine). Reads the
    // state file at once: a bad one leaves the engine unusable (loaded false) with its message.
    MeetingCloudSync(QString directory, RIRavedStore &cloud, QObject *parent = nullptr);
    MeetingCloudSync(QString directory, std::optional<QString> workspaceID, std::optional<QString> connectionID,
                     Operations operations, QObject *parent = nullptr);
    ~MeetingCloudSync() override;

    // Observed fields.
    const Entries &entries() const { return m_entries; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool isSyncing() const { return m_isSyncing; }
    bool loaded() const { return m_loaded; }

    const QString &directory() const { return m_directory; }
    const std::optional<QString> &workspaceID() const { return m_workspaceID; }
    const std::optional<QString> &connectionID() const { return m_connectionID; }

    // Set while the account is signed out: a running pass ends at its next check, silently.
    bool isStopped() const { return m_isStopped; }
    void setStopped(bool stopped) { m_isStopped = stopped; }

    void setFlushLocal(FlushLocal hook);
    void setDidApplyRemote(DidApplyRemote hook);
    // Runs on the engine's thread while the cloud copy of a note is taken, once the note's file was
    // compared and before the copy is written, with the note's lock held: a test's way to save the
    // note at the worst moment.
    using NoteIntakeProbe = std::function<void(const QUuid &)>;
    void setNoteIntakeProbe(NoteIntakeProbe probe) { m_noteIntakeProbe = std::move(probe); }

    // The entries holding a cloud copy in conflict, by key; and the number of waiting changes.
    QList<Entry> conflicts() const;
    int pendingCount() const;

    // "meetings/<ID>" or "guides/<ID>".
    static QString key(MeetingDocumentKind kind, const QUuid &id);
    // Lower-case hex SHA-256 of the body's sorted-keys JSON; none for no body.
    static std::optional<QString> hash(const std::optional<MeetingDocumentJSON> &body);
    // The note as it is uploaded: minutes and chat requests of this account (by workspace, or by
    // this computer's connection when they name no workspace) name the workspace and no connection.
    // Unchanged when the engine was built without both identifiers.
    MeetingRecord portable(const MeetingRecord &record) const;
    // Every local document by key. Throws when a note or the guide file cannot be read.
    QMap<QString, MeetingDocumentJSON> localDocuments() const;

    // One pass: queue local changes, send what waits, take newer cloud documents of both kinds, queue
    // again. Ends at once while another pass runs, before the state file loaded, while stopped, or
    // when the stop token was triggered. Its outcome shows in isSyncing, errorMessage and entries.
    QCoro::Task<void> sync(std::stop_token stop = {});
    // Gives every local document created, changed or removed since the cloud acknowledged it a
    // pending mutation, and writes the state file. Throws MeetingCloudSyncError (refused) before the
    // state file loaded or when flushLocal refuses; listing and file errors pass through.
    QCoro::Task<void> enqueueLocalChanges();
    // Keeps one side of the conflict under the key: this computer's (queued on top of the cloud
    // revision) or the cloud's (applied; the local body is first kept in the conflicts folder).
    // Does nothing, without failing, when there is nothing it may resolve now; fails when the notes
    // in memory cannot be saved first.
    QCoro::Task<void> resolve(QString key, bool keepLocal);
    // Copies the notes and guides of the application folder made before sign-in into this
    // workspace, never over what it holds, and queues them. The sources stay untouched.
    QCoro::Task<void> importLegacy(QString root);
    // How many notes and guides the application folder holds from before sign-in (ids the account
    // already has included). Throws when the notes or the guide file cannot be read.
    QCoro::Task<QPair<int, int>> countLegacy(QString root);

    // The engine's sentences: the state file could not be read; a pass failed.
    static QString loadFailedText();
    static QString syncFailedText();

signals:
    void entriesChanged();
    void errorMessageChanged();
    void isSyncingChanged();
    void loadedChanged();

private:
    friend class MeetingDocumentListing;

    // Ends a pass without a failure (stopped, or its task cancelled).
    struct Stopped { };

    void load();
    // Writes the state file as the entries stand at the call, on the engine's thread after every
    // job handed to it before: a later state is never overwritten by an earlier one. The engine's
    // end waits for it.
    QCoro::Task<void> persist();
    static QByteArray encodeState(const Entries &entries);

    static MeetingRecord portable(const MeetingRecord &record, const std::optional<QString> &workspaceID,
                                  const std::optional<QString> &connectionID);
    // A whole local file; a file system failure as MeetingCloudSyncError.
    static QByteArray readFile(const QString &path);
    static bool fileExists(const QString &path);
    // The guides of a library file; none when it does not exist.
    static QList<MeetingGuide> readGuides(const QString &path);
    // Writes a whole file 0600 in its 0700 folder, made when needed; a failure as MeetingCloudSyncError.
    static void writePrivately(const QString &folder, const QString &path, const QByteArray &bytes);
    // The local body of one document, read now; none when it does not exist.
    std::optional<MeetingDocumentJSON> localBody(MeetingDocumentKind kind, const QUuid &id) const;
    // The file of a note in the workspace folder.
    static QString notePath(const QString &directory, const QUuid &id);
    // The body of the note in the file, read now; none when there is no file. On any thread.
    static std::optional<MeetingDocumentJSON> noteBody(const QString &path, const QUuid &id,
                                                       const std::optional<QString> &workspaceID,
                                                       const std::optional<QString> &connectionID);

    void queueChanges(const MeetingDocumentListing::Documents &documents);

    QCoro::Task<void> push(const std::stop_token &stop);
    QCoro::Task<void> pull(MeetingDocumentKind kind, const std::stop_token &stop);
    void checkStop(const std::stop_token &stop) const;

    // What taking over the cloud copy of a note did (MeetingCloudSyncApply.cpp).
    struct NoteIntake;

    // Takes the cloud copy or keeps it as the entry's conflict; writes the state file.
    QCoro::Task<void> receive(MeetingCloudDocument document, MeetingDocumentKind kind, std::stop_token stop);
    // Writes a cloud copy into the local files; refuses unusable data before any write.
    MeetingLocalChanges apply(const MeetingCloudDocument &document, MeetingDocumentKind kind);
    MeetingLocalChanges applyGuide(const MeetingCloudDocument &document);
    // The note a cloud copy holds (none for a deletion); unusable data is refused.
    static std::optional<MeetingRecord> cloudNote(const MeetingCloudDocument &document);
    // Writes the note's file, or removes it for none.
    static void writeNote(const QString &directory, const QUuid &id, const std::optional<MeetingRecord> &note);
    // Takes the cloud copy of a note over into its file if the file holds the body agreed on and
    // no change waits to be sent; on any thread, from copies. Saves of the note wait meanwhile.
    static NoteIntake takeNote(const QString &directory, const MeetingCloudDocument &document,
                               const std::optional<QString> &acknowledged, bool pending,
                               const std::optional<QString> &workspaceID, const std::optional<QString> &connectionID,
                               const NoteIntakeProbe &probe);
    // A cloud copy taken over: the entry agrees on it (bodyHash) and the state file is written;
    // meanwhile the program is shown the changes, which stand even when writing the state fails.
    QCoro::Task<void> acknowledgeTaken(Entry entry, const MeetingCloudDocument &document,
                                       std::optional<QString> bodyHash, const MeetingLocalChanges &changes);
    // A cloud copy not taken over: kept in the entry until the user decides; writes the state file.
    QCoro::Task<void> keepConflict(Entry entry, MeetingCloudDocument document);
    void keepConflictCopy(const QUuid &documentID, const MeetingDocumentJSON &body);

    void storeEntry(const Entry &entry);
    void setErrorMessage(std::optional<QString> message);
    void setIsSyncing(bool value);
    void setLoaded(bool value);

    Entries m_entries;
    std::optional<QString> m_errorMessage;
    bool m_isSyncing = false;
    bool m_loaded = false;
    QString m_directory;
    std::optional<QString> m_workspaceID;
    std::optional<QString> m_connectionID;
    FlushLocal m_flushLocal;
    DidApplyRemote m_didApplyRemote;
    NoteIntakeProbe m_noteIntakeProbe;
    bool m_isStopped = false;
    Operations m_operations;
    // Listings of all local documents under way; file-changing operations wait for none.
    int m_listings = 0;
    // Used on the pool's one thread only.
    std::shared_ptr<MeetingDocumentListing> m_listing;
    std::unique_ptr<QThreadPool> m_pool;
};
