#pragma once

#include "AI/MeetingDocumentJSON.h"
#include "AI/MeetingDocumentKind.h"
#include "Platform/FileStamps.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Every local document of a workspace folder with its body and hash: the meeting notes of
// "meetings/" (each in its portable form) and the guides of "meeting-guides.json".
//
// A read gives exactly what reading every file afresh would give, failures included, but it
// reads only the files that are new or changed since an earlier read and reuses the bodies of the
// others: a file counts as unchanged while its size, modification time and status-change time are
// the same, and only once its last change lies more than two seconds before the read that saw it
// (a file changed within the same clock tick as a read is read again next time). Not thread-safe:
// one read at a time, on any one thread.
class MeetingDocumentListing {
public:
    struct Document {
        MeetingDocumentKind kind = MeetingDocumentKind::meetings;
        QUuid id;
        // Shared: a listing hands out the same bodies read after read without copying the trees.
        std::shared_ptr<const MeetingDocumentJSON> body;
        QString hash;
    };
    // By document key.
    using Documents = QHash<QString, Document>;

    // Milliseconds since 1970 by the clock file times are written with.
    using Clock = std::function<qint64()>;

    // clock is the system's when empty.
    MeetingDocumentListing(QString directory, std::optional<QString> workspaceID, std::optional<QString> connectionID,
                           Clock clock = {});

    // Throws what the meeting repository throws for the notes, and JsonDecodeError or
    // MeetingCloudSyncError for the guide file.
    Documents read();

private:
    using Stamp = FileStamp;
    template <typename T>
    struct Cached {
        Stamp stamp;
        T value;
    };

    static bool settled(const Stamp &stamp, qint64 now);

    QString m_directory;
    std::optional<QString> m_workspaceID;
    std::optional<QString> m_connectionID;
    Clock m_clock;
    // Note documents by file name, and the guide documents of the library file.
    QHash<QString, Cached<Document>> m_notes;
    std::optional<Cached<QList<Document>>> m_guides;
};
